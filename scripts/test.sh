#!/usr/bin/env bash
# Builds Vorlund and runs every test: once in a normal build, once built with
# AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzz target once
# over its seed corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

jobs=$(nproc)
"$top/scripts/build.sh" "$top/build"
ctest --test-dir "$top/build" --output-on-failure --parallel "$jobs"

"$top/scripts/build.sh" "$top/build-sanitize" -DVORLUND_SANITIZE=ON -DVORLUND_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-sanitize" --output-on-failure --parallel "$jobs"

# The fuzz targets (a clang build of only them and the libraries they link),
# each run once over its seeds: a fixed finding stays fixed.
FUZZ_BUILD="$top/build-fuzz" "$top/scripts/fuzz.sh" --seeds
