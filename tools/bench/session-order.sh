#!/bin/sh
# Writes the order the linker lays vortelix's code out in
# (cmake/modules/session.order), one input section a line: first the
# functions a session from start to Esc on the main menu runs, on the screen
# writer and on ncurses; then those that the sessions of term_bytes (menu
# moves, the picker, the SSM form, an e-mail) add. Together they take a few
# 64 KiB windows of the file instead of being spread over all of it, and the
# kernel maps in a whole window around each page a process touches (README,
# Benchmarks).
#
#   tools/bench/session-order.sh [BUILD_DIR] > cmake/modules/session.order
#
# Runs build/startup_cpu and build/term_bytes once each with vortelix under
# valgrind's callgrind and lists every function of the program's own file
# that ran. Names the code no longer has are ignored by the linker, so a
# stale list only costs memory; run it again when the start-up, the main
# menu or the forms change much.
set -eu
build=${1:-build}
build=$(cd "$build" && pwd)
program="$build/vortelix"
[ -x "$program" ] && [ -x "$build/startup_cpu" ] && [ -x "$build/term_bytes" ] || {
    echo "session-order.sh: build vortelix, startup_cpu and term_bytes in $build first" >&2
    exit 1
}
command -v valgrind >/dev/null || {
    echo "session-order.sh: needs valgrind" >&2
    exit 1
}
work=$(mktemp -d /tmp/vx-session-order-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/start" "$work/sessions"

# vortelix under callgrind, each run's profile in $VX_PROFILES.
cat >"$work/traced" <<EOF
#!/bin/sh
exec valgrind --tool=callgrind -q --demangle=no --compress-strings=no \\
    --callgrind-out-file=\$VX_PROFILES/run.%p.out "$program" "\$@"
EOF
chmod +x "$work/traced"
VX_PROFILES="$work/start" "$build/startup_cpu" --program "$work/traced" --runs 1 >/dev/null
VX_PROFILES="$work/sessions" "$build/term_bytes" --program "$work/traced" --dialog none >/dev/null
ls "$work"/start/run.*.out "$work"/sessions/run.*.out >/dev/null

# The input sections of the functions that ran in the profiles in $1. A
# constructor or destructor runs under its complete-object name (C1, D1),
# which shares the base-object one's section (C2, D2); main and the static
# initialisers sit in .text.startup.
sections() {
    awk -v program="$program" '
        /^ob=/ { ours = substr($0, 4) == program }
        /^fn=/ && ours {
            name = substr($0, 4)
            if (name !~ /^[_A-Za-z]/)
                next
            if (name == "main" || name ~ /^_GLOBAL__sub_I_/) {
                print ".text.startup." name
                next
            }
            print ".text." name
            base = name
            if (sub(/C1E/, "C2E", base) || sub(/C1I/, "C2I", base) || sub(/D1E/, "D2E", base))
                print ".text." base
        }' "$1"/run.*.out | sort -u
}
sections "$work/start" >"$work/start.list"
sections "$work/sessions" | comm -13 "$work/start.list" - >"$work/more.list"
cat "$work/start.list" "$work/more.list"
