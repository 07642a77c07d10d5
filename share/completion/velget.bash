# bash completion for velget
_velget()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --ca-file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
        --ftp-proxy-type)
            mapfile -t COMPREPLY < <(compgen -W '0 1 2 3 4 5 6' -- "$cur")
            return ;;
        --proxy|--proxy-user|--proxy-pass|--no-proxy|--user-agent|--timeout|--pause|--tries|--ftp-proxy)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-q --quiet --proxy --proxy-user --proxy-pass --no-proxy
            --user-agent --timeout --pause --tries --passive --ftp-proxy --ftp-proxy-type --recurse
            --ca-file -h --help -v --version' -- "$cur")
        return
    fi
    # the URL first, then the destination directory
    local i words=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --proxy|--proxy-user|--proxy-pass|--no-proxy|--user-agent|--timeout|--pause|--tries|--ftp-proxy|--ftp-proxy-type|--ca-file) ((i++)) ;;
            -*) ;;
            *) ((words++)) ;;
        esac
    done
    if ((words == 0)); then
        mapfile -t COMPREPLY < <(compgen -W 'http:// https:// ftp:// ftps:// ftpes://' -- "$cur")
        compopt -o nospace 2>/dev/null
    elif ((words == 1)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
}
complete -F _velget velget
