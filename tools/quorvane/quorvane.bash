# bash completion for quorvane                                   -*- shell-script -*-

_quorvane() {
  local cur prev words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
  cur=${words[cword]}
  prev=${words[cword - 1]}
  if [[ $prev == --key-file || $prev == --out ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi

  # The command is the first one or two words that are not options.
  local command="" i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} == -* ]] && continue
    case "$command" in
      "") command=${words[i]} ;;
      otp | seed | token) command="$command ${words[i]}" ;;
    esac
  done

  local choices
  case "$command" in
    "") choices="key salt client-hash otp seed token inspect demo --json --no-newline --version --help" ;;
    otp) choices="encode decode" ;;
    seed) choices="encode decode verify" ;;
    token) choices="make open" ;;
    key) choices="--out --force --json --help" ;;
    salt | demo | "otp encode" | "otp decode" | "seed decode") choices="--json --help" ;;
    client-hash) choices="--email --salt --allow-empty-password --json --help" ;;
    "seed encode") choices="--email --key-file --no-confirm --allow-empty-password --json --help" ;;
    "seed verify") choices="--key-file --quiet --json --help" ;;
    "token make") choices="--user-id --json --help" ;;
    "token open") choices="--reveal --json --help" ;;
    inspect) choices="--key-file --json --help" ;;
  esac
  COMPREPLY=($(compgen -W "$choices" -- "$cur"))
}
complete -F _quorvane quorvane
