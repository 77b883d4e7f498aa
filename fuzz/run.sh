#!/bin/sh
# Builds the fuzzers (clang, libFuzzer, ASan, UBSan) in build-fuzz and runs
# every one for SECONDS (30 by default), JOBS of them at once (default: one
# per core):
#   sh fuzz/run.sh [SECONDS]
# Each starts from what fuzz/corpus/<name>/ holds, seeds and the findings of
# earlier runs, replaying all of it before it mutates anything, so a finding
# not yet mended fails the run at once. A new finding (crash, sanitizer
# report, broken invariant, hang, leak) is kept there as finding-<sha1>, to be
# committed with its mend as a regression input, and fails the run; the log
# also gives it in base64, for a run whose tree is thrown away. Inputs that
# only add coverage go to build-fuzz/corpus/<name>/, kept between local runs
# and never in the repository. A fuzzer is any build-fuzz/*_fuzz program.
set -eu
cd "$(dirname "$0")/.."
# Absolute: the fuzzers work in folders of their own.
source=$(pwd)
build="$source/build-fuzz"

if [ "${1-}" = "--one" ]; then
    # One fuzzer, run by the parallel loop below: its log and verdict go to
    # $work/<name>.log and $work/<name>.failed.
    name=$2
    fuzzer="$build/${name}_fuzz"
    seeds="$source/fuzz/corpus/$name"
    grown="$build/corpus/$name"
    mkdir -p "$grown" "$work/$name.scratch" "$work/$name.artifacts"
    set -- "$grown"
    [ -d "$seeds" ] && set -- "$@" "$seeds"
    if ! VX_FUZZ_SCRATCH="$work/$name.scratch" "$fuzzer" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name.artifacts/" "$@" >"$work/$name.log" 2>&1; then
        : >"$work/$name.failed"
    fi
    exit 0
fi

seconds=${1:-30}
jobs=${JOBS:-$(nproc)}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export seconds work

names=
for fuzzer in "$build"/*_fuzz; do
    names="$names $(basename "$fuzzer" _fuzz)"
done
count=$(echo $names | wc -w)
echo "$count fuzzers, $seconds s each, $jobs at once"
start=$(date +%s)
printf '%s\n' $names | xargs -P "$jobs" -I NAME sh "$source/fuzz/run.sh" --one NAME
echo "all done in $(($(date +%s) - start)) s"

failed=
for name in $names; do
    log="$work/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    replayed=$(sed -n 's/.*INFO: seed corpus: files: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    if [ ! -e "$work/$name.failed" ]; then
        printf '%-16s runs: %s, from %s inputs\n' "$name" "${runs:-?}" "${replayed:-0}"
        continue
    fi
    printf '%-16s FINDING\n' "$name"
    tail -n 40 "$log"
    failed="$failed $name"
    for artifact in "$work/$name.artifacts"/*; do
        [ -f "$artifact" ] || continue
        sum=$(sha1sum "$artifact" | cut -c1-40)
        kept=
        for known in "$source/fuzz/corpus/$name"/*; do
            if [ -f "$known" ] && cmp -s "$artifact" "$known"; then
                kept=$known
                break
            fi
        done
        if [ -n "$kept" ]; then
            echo "the input is ${kept#"$source"/}, already kept"
        else
            mkdir -p "$source/fuzz/corpus/$name"
            kept="$source/fuzz/corpus/$name/finding-$sum"
            cp "$artifact" "$kept"
            echo "kept as ${kept#"$source"/}; in base64:"
            base64 "$artifact" | head -n 200
        fi
    done
done
if [ -n "$failed" ]; then
    echo "fuzzers with findings:$failed" >&2
    exit 1
fi
