#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer included) and runs them.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#       fuzzes each target for SECONDS (default 60), one after the other, on
#       a copy of its seed corpus fuzz/corpus/TARGET/, and prints a summary
#       line per target; findings stay in build-fuzz/runs/TARGET/.
#   scripts/fuzz.sh --seeds [TARGET...]
#       runs each target once over its seed corpus only (a few seconds in
#       all), so that a fixed finding stays fixed.
#
# The build goes to $FUZZ_BUILD (default build-fuzz/). Exit status 1 when a
# target found something.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$top/build-fuzz}

mode=fuzz
seconds=60
if [ $# -gt 0 ] && [ "$1" = --seeds ]; then
    mode=seeds
    shift
elif [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$top"/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

"$top/scripts/install-deps.sh"
# Only the targets and the libraries they link: no tests, no tools.
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLUND_FUZZ=ON -DVORLUND_TESTS=OFF -DVORLUND_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A value of libFuzzer's final statistics or last status line ("cov: 123").
stat() {
    grep -o "$1 [0-9]*" "$2" | tail -n 1 | grep -o '[0-9]*$' || echo '?'
}

failed=0
for target in "${targets[@]}"; do
    binary=$build/fuzz/fuzz_$target
    seeds=$top/fuzz/corpus/$target
    # The seed check keeps its files apart, so it never clears a fuzzing run's.
    work=$build/$([ "$mode" = seeds ] && echo seed-runs || echo runs)/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/tmp"
    log=$work/log
    status=0
    if [ "$mode" = seeds ]; then
        TMPDIR=$work/tmp "$binary" "$seeds"/* >"$log" 2>&1 || status=$?
        if [ $status -ne 0 ]; then
            echo "$target: a seed fails (exit $status); $log:"
            tail -n 40 "$log"
            failed=1
        else
            echo "$target: $(find "$seeds" -type f | wc -l) seeds pass"
        fi
        continue
    fi
    cp "$seeds"/* "$work/corpus/"
    # Inputs may grow to 4096 bytes, or to the largest seed's size.
    max_len=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -n 1)
    max_len=$((max_len > 4096 ? max_len : 4096))
    TMPDIR=$work/tmp "$binary" "$work/corpus" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
        >"$log" 2>&1 || status=$?
    findings=$(find "$work" -maxdepth 1 -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    printf '%-17s %10s runs  cov %6s  ft %7s  corpus %5s files %8s bytes  findings %s\n' \
        "$target" "$(stat 'stat::number_of_executed_units:' "$log")" "$(stat 'cov:' "$log")" \
        "$(stat 'ft:' "$log")" "$(find "$work/corpus" -type f | wc -l)" \
        "$(du -sb "$work/corpus" | cut -f1)" "$findings"
    if [ "$findings" -ne 0 ] || [ $status -ne 0 ]; then
        echo "  $target: exit $status; see $log and the files in $work/"
        failed=1
    fi
done
exit $failed
