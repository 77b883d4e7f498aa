#!/bin/sh
# Makes a fresh demo BBS in ./demo and starts vortelix in it. Builds nothing:
# build the three programs it runs first (see the first command in README.md).
#   tools/demo.sh            make the demo and start vortelix in it
#   tools/demo.sh --prepare  only make the demo
# VORTELIX_BUILD_DIR and VORTELIX_DEMO_DIR override ./build and ./demo.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORTELIX_BUILD_DIR:-$root/build}
demo=${VORTELIX_DEMO_DIR:-$root/demo}
marker=.vortelix-demo

start=yes
case "${1-}" in
    "") ;;
    --prepare) start=no ;;
    *) echo "usage: $0 [--prepare]" >&2; exit 2 ;;
esac

for program in vortelix-mkdemo vxcfg vortelix; do
    if [ ! -x "$build/$program" ]; then
        echo "demo: $build/$program is missing; build first:" >&2
        echo "  cmake -S . -B build -DVORTELIX_TESTS=OFF &&" \
            "cmake --build build -j\"\$(nproc)\" --target vortelix vxcfg vortelix-mkdemo" >&2
        exit 1
    fi
done

# Only a tree this script made is thrown away.
if [ -e "$demo" ]; then
    if [ ! -f "$demo/$marker" ]; then
        echo "demo: $demo exists and was not made by this script; not touching it." >&2
        exit 1
    fi
    rm -rf -- "$demo"
fi
"$build/vortelix-mkdemo" "$demo"
: >"$demo/$marker"
(cd "$demo" && "$build/vxcfg")

# Stand-ins for WWIV's network processors (NETWORKC for the FTN network): they say what they would do with
# the network's files and leave every file where it is.
write_stand_in() {
    cat >"$demo/$1" <<'EOF'
#!/bin/sh
program=$(basename "$0")
number=$(printf '%s' "$*" | tr -d ' ')
# The network's ".N" ends the arguments (NETWORKC has --bindir= before it).
number=${number##*.}
echo
echo "$program (demo stand-in) started with: $*"
case $number in
    '' | *[!0-9]*)
        echo "  no network number given"
        number= ;;
esac
if [ -n "$number" ]; then
    field() { # offset length: a NUL-terminated field of record $number
        dd if=data/NETWORKS.DAT bs=1 skip=$((number * 100 + $1)) count="$2" 2>/dev/null |
            tr '\000' '\n' | head -n 1
    }
    name=$(field 1 16)
    directory=$(field 17 69)
    echo "  network $number: $name, directory \"$directory\""
    case $program in
        NETWORK1 | NETWORKC) pattern='p*.net'; what='packet files' ;;
        *) pattern='local.net'; what='LOCAL.NET' ;;
    esac
    found=$(find "./$directory" -maxdepth 1 -type f -iname "$pattern" 2>/dev/null | sort)
    if [ -z "$found" ]; then
        echo "  no $what there"
    else
        echo "  $what it would process:"
        for file in $found; do
            echo "    $(basename "$file")  $(wc -c <"$file") bytes"
        done
    fi
fi
echo "  (a stand-in: nothing is moved or deleted)"
printf 'Press Enter to return '
read -r reply || true
echo
EOF
    chmod +x "$demo/$1"
}
write_stand_in NETWORK1
write_stand_in NETWORK2
write_stand_in NETWORKC

cat >"$demo/NOTE.TXT" <<'EOF'
Hello from the demo BBS.

This text was sent from a file: type NOTE.TXT in the File field of the
e-mail form instead of writing the message in the editor.
EOF

# vortelix runs $EDITOR's first word as the program and its other words as
# its arguments before VORTX.TMP ("nano -w" is nano with -w).
set -f
# shellcheck disable=SC2086 # split into words as vortelix splits it
set -- ${EDITOR-}
set +f
program=${1-}
if [ -n "$program" ] && command -v -- "$program" >/dev/null 2>&1; then
    :
else
    if [ -n "${EDITOR+set}" ]; then
        echo "demo: EDITOR=\"$EDITOR\" is not a program on this machine; choosing another." >&2
    fi
    EDITOR=
    for candidate in editor nano vi; do
        if command -v "$candidate" >/dev/null 2>&1; then
            EDITOR=$candidate
            program=$candidate
            break
        fi
    done
    if [ -z "$EDITOR" ]; then
        echo "demo: no editor found (editor, nano, vi); e-mail needs a File name." >&2
        unset EDITOR
    fi
fi
if [ -n "${EDITOR-}" ]; then
    # vortelix runs in the demo folder, where a relative path names nothing.
    case $program in
        /*) ;;
        */*) EDITOR=$(pwd)/${EDITOR#"${EDITOR%%[! 	]*}"} ;;
    esac
    export EDITOR
fi

echo "Demo BBS ready in $demo (editor: ${EDITOR:-none})."
if [ "$start" = no ]; then
    exit 0
fi
cd "$demo"
exec "$build/vortelix"
