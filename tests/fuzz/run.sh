#!/bin/sh
# Builds the script reader's fuzz target with clang under AddressSanitizer and UBSan and runs it
# for a bounded time, starting from the test fixtures and the dictionary of JSON words.
#   tests/fuzz/run.sh [seconds, default 60] [build folder, default build-fuzz]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or a broken round trip;
# the input that did it is left in the build folder (crash-*, leak-*, timeout-*).
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${2:-$root/build-fuzz}

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j1
mkdir -p "$build/corpus"
cp "$root"/tests/data/*.json "$build/corpus/"
cd "$build"
./script_reader_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$here/json.dict" -print_final_stats=1 corpus
