#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# in a build folder of their own (build-fuzz/, or PLUMARK_FUZZ_BUILD_DIR) and runs each one for a
# short time (PLUMARK_FUZZ_SECONDS, 20 by default) from its seed corpus in fuzz/corpus/. A crash, a
# property that does not hold, a leak or a sanitizer report fails the script; the input that did
# it is left in the build folder as crash-*, leak-* or timeout-*. The committed seeds are only read.
# Run scripts/setup.sh (or scripts/test.sh) first: it installs clang and libFuzzer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"
build="${PLUMARK_FUZZ_BUILD_DIR:-$top/build-fuzz}"
seconds="${PLUMARK_FUZZ_SECONDS:-20}"
jobs="${PLUMARK_JOBS:-$(nproc)}"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPLUMARK_FUZZ=ON -DPLUMARK_BUILD_TESTS=OFF -DPLUMARK_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target fuzzers -j"$jobs"

status=0
for seeds in "$top"/fuzz/corpus/*/; do
    name="$(basename "$seeds")"
    found="$(mktemp -d)" # what the run adds to the corpus; the seeds stay as committed
    log="$build/fuzz_$name.log"
    if (cd "$build" && "./fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        "$found" "$seeds") > "$log" 2>&1; then
        result="ok"
    else
        result="FAILED (see $log)"
        status=1
        tail -40 "$log"
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    echo "fuzz_$name: ${runs:-?} runs in ${seconds} s (${rate:-?}/s), $(find "$found" -type f | wc -l) inputs found: $result"
    rm -rf "$found"
done
exit "$status"
