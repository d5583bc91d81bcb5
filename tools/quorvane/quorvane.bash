# bash completion for quorvane                                   -*- shell-script -*-

_quorvane() {
  local cur prev words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
  cur=${words[cword]}
  prev=${words[cword - 1]}
  case $prev in
    --key-file | --out | --password-file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --email | --salt | --user-id | --password-fd)
      COMPREPLY=()
      return
      ;;
  esac

  # The command is the first one or two words that are not options; the options given so far
  # are not offered again ("-n" is "--no-newline", "--out=FILE" is "--out").
  local command="" given=" " word i
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    if [[ $word == -* ]]; then
      [[ $word == -n ]] && word=--no-newline
      given+="${word%%=*} "
      continue
    fi
    case "$command" in
      "") command=$word ;;
      otp | seed | token) command="$command $word" ;;
    esac
  done

  local choices
  case "$command" in
    "")
      choices="key salt client-hash otp seed token inspect demo
        --json --no-newline --version --help"
      ;;
    otp) choices="encode decode" ;;
    seed) choices="encode decode verify" ;;
    token) choices="make open" ;;
    key) choices="--out --force --json --no-newline --help" ;;
    salt | "otp encode" | "otp decode" | "seed decode") choices="--json --no-newline --help" ;;
    demo) choices="--json --help" ;;
    client-hash)
      choices="--email --salt --password-file --password-fd --allow-empty-password --json
        --no-newline --help"
      ;;
    "seed encode")
      choices="--email --key-file --password-file --password-fd --no-confirm
        --allow-empty-password --json --no-newline --help"
      ;;
    "seed verify") choices="--key-file --quiet --json --help" ;;
    "token make") choices="--user-id --json --no-newline --help" ;;
    "token open") choices="--reveal --json --help" ;;
    inspect) choices="--key-file --json --help" ;;
  esac
  local offered=() choice
  for choice in $choices; do
    [[ $given == *" $choice "* ]] || offered+=("$choice")
  done
  mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$cur")
}
complete -F _quorvane quorvane
