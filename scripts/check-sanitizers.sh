#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own (build-sanitizers/, or PLUMARK_SANITIZER_BUILD_DIR) and runs every test there with leak
# detection on. Any sanitizer report fails the test that caused it, and so the script.
# Run scripts/setup.sh (or scripts/test.sh) first: it installs what the build needs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"
build="${PLUMARK_SANITIZER_BUILD_DIR:-$top/build-sanitizers}"
jobs="${PLUMARK_JOBS:-$(nproc)}"

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DPLUMARK_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs"

# Child processes (the program started by a test, stand-in tools) inherit these as well.
# No strict_string_checks: with it, strndup(s, n) is checked up to the terminator of s, and
# libxkbcommon-x11 (the real program on an X display) rightly hands it unterminated names.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 1800
