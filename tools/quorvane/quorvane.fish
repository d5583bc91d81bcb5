# fish completion for quorvane: the same commands and options as the bash completion.

# __quorvane_command prints the command the words typed so far chose: the first one or two
# words that are not options ("seed encode"), or nothing.
function __quorvane_command
    set -l command
    for word in (commandline -opc)[2..-1]
        string match -q -- '-*' $word; and continue
        if test (count $command) -eq 0
            set command $word
        else if contains -- $command otp seed token; and test (count $command) -eq 1
            set -a command $word
        end
    end
    echo $command
end

# __quorvane_is COMMAND... tells whether the command chosen so far is one of these.
function __quorvane_is
    contains -- (__quorvane_command) $argv
end

complete -c quorvane -f
complete -c quorvane -n '__quorvane_is ""' -a key -d 'Print a fresh key text'
complete -c quorvane -n '__quorvane_is ""' -a salt -d 'Print a fresh salt text'
complete -c quorvane -n '__quorvane_is ""' -a client-hash -d 'Print the client hash'
complete -c quorvane -n '__quorvane_is ""' -a otp -d 'One-time-pad envelopes'
complete -c quorvane -n '__quorvane_is ""' -a seed -d 'Plain and keyed seeds'
complete -c quorvane -n '__quorvane_is ""' -a token -d 'Login bearer tokens'
complete -c quorvane -n '__quorvane_is ""' -a inspect -d 'Say what a text is and open it'
complete -c quorvane -n '__quorvane_is ""' -a demo -d 'Make and open every kind of text'
complete -c quorvane -n '__quorvane_is ""' -l version -d 'Print the version and exit'
complete -c quorvane -l json -d 'Print the result as JSON'
# __quorvane_prints_a_value tells whether the command chosen so far prints a single value, the
# commands where -n matters.
function __quorvane_prints_a_value
    __quorvane_is "" key salt client-hash "otp encode" "otp decode" "seed encode" "seed decode" \
        "token make"
end

complete -c quorvane -n __quorvane_prints_a_value -s n -l no-newline \
    -d 'Print a single value without its line feed'
complete -c quorvane -s h -l help -d 'Print the help'

complete -c quorvane -n '__quorvane_is otp' -a encode -d 'Wrap a text in an envelope'
complete -c quorvane -n '__quorvane_is otp' -a decode -d 'Open an envelope'
complete -c quorvane -n '__quorvane_is seed' -a encode -d 'Make a plain or keyed seed'
complete -c quorvane -n '__quorvane_is seed' -a decode -d "Print a seed's second field"
complete -c quorvane -n '__quorvane_is seed' -a verify -d 'Check a keyed seed under a key'
complete -c quorvane -n '__quorvane_is token' -a make -d 'Make a login bearer token'
complete -c quorvane -n '__quorvane_is token' -a open -d 'Print the user id and client hash'

complete -c quorvane -n '__quorvane_is key' -l out -r -F -d 'Write the key to a new file'
complete -c quorvane -n '__quorvane_is key' -l force -d 'With --out, replace the file'
complete -c quorvane -n '__quorvane_is client-hash "seed encode"' -l email -x \
    -d "The account's e-mail"
complete -c quorvane -n '__quorvane_is client-hash' -l salt -x -d 'The salt text'
complete -c quorvane -n '__quorvane_is client-hash "seed encode"' -l allow-empty-password \
    -d 'Take an empty password at a prompt or from a file'
complete -c quorvane -n '__quorvane_is client-hash "seed encode"' -l password-file -r -F \
    -d 'Read the password from a file'
complete -c quorvane -n '__quorvane_is client-hash "seed encode"' -l password-fd -x \
    -d 'Read the password from descriptor N'
complete -c quorvane -n '__quorvane_is "seed encode"' -l no-confirm -d 'At a terminal, ask once'
complete -c quorvane -n '__quorvane_is "seed encode" "seed verify" inspect' -l key-file -r -F \
    -d 'A file holding the key text'
complete -c quorvane -n '__quorvane_is "seed verify"' -l quiet -d 'Print nothing'
complete -c quorvane -n '__quorvane_is "token make"' -l user-id -x -d 'The user id'
complete -c quorvane -n '__quorvane_is "token open"' -l reveal -d 'Show the client hash in full'
