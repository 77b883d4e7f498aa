#!/bin/sh
# The layers include one way only: os <- wwiv <- video <- screen <- ui, with
# the command-line tools (vxnet's cli, vxcfg) beside the screens on wwiv and
# os alone. Inside wwiv its groups go one way too: text <- tree <- packets <-
# traffic, and every file of wwiv is in one of them. Only os and video reach
# the system and the terminal. Prints each offending include and fails when
# there is one.
src=${1:-src}
status=0
allowed() {
    case $1 in
    os) echo "os" ;;
    wwiv) echo "os wwiv" ;;
    video) echo "os wwiv video" ;;
    screen) echo "os wwiv video screen" ;;
    ui) echo "os wwiv video screen ui" ;;
    cli) echo "os wwiv cli" ;;
    vxcfg) echo "os wwiv vxcfg" ;;
    esac
}
# The groups of wwiv a group may include.
allowed_group() {
    case $1 in
    text) echo "text" ;;
    tree) echo "text tree" ;;
    packets) echo "text tree packets" ;;
    traffic) echo "text tree packets traffic" ;;
    esac
}
# Headers through which a program touches the system or the terminal.
system_headers='unistd\.h|fcntl\.h|dirent\.h|spawn\.h|poll\.h|termios\.h|curses\.h|ncurses[a-z]*\.h|term\.h|langinfo\.h|sys/[a-z/]+\.h|linux/[a-z/]+\.h|signal\.h|csignal'
includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1" | sort -u
}
for dir in "$src"/*/; do
    layer=$(basename "$dir")
    ok=$(allowed "$layer")
    if [ -z "$ok" ]; then
        echo "$dir: not a known layer"
        status=1
        continue
    fi
    for f in $(find "$dir" -name '*.cpp' -o -name '*.h' | sort); do
        group=
        if [ "$layer" = wwiv ]; then
            rest=${f#"$dir"}
            case $rest in
            */*) group=${rest%%/*} ;;
            esac
            groups=$(allowed_group "$group")
            if [ -z "$groups" ]; then
                echo "$f: not in a group of wwiv (text, tree, packets, traffic)"
                status=1
            fi
        fi
        for path in $(includes "$f"); do
            case $path in
            */*) ;;
            *) continue ;;
            esac
            inc=${path%%/*}
            case " $ok " in
            *" $inc "*) ;;
            *) echo "$f: includes $inc/, which $layer may not use"; status=1 ;;
            esac
            if [ -n "$group" ] && [ -n "$groups" ] && [ "$inc" = wwiv ]; then
                sub=${path#wwiv/}
                sub=${sub%%/*}
                case " $groups " in
                *" $sub "*) ;;
                *) echo "$f: includes wwiv/$sub/, which wwiv/$group may not use"; status=1 ;;
                esac
            fi
        done
        case $layer in
        os | video) ;;
        *)
            if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($system_headers)>" "$f" >/dev/null; then
                grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($system_headers)>" "$f" |
                    sed "s|^|$f:|; s|\$| (only os and video touch the system)|"
                status=1
            fi
            ;;
        esac
    done
done
exit $status
