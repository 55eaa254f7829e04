#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test of each build. The plain build also compiles the benchmarks, which it does not run.
# Then the fuzz targets are built with clang and each corpus is replayed once. First of all, the
# formatting of every source is checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

echo "== formatting"
"$root/scripts/format.sh" --check

echo "== plain build"
"$root/scripts/build.sh" "$root/build/plain" -DVQ_BUILD_BENCHMARKS=ON
ctest --test-dir "$root/build/plain" -j "$jobs" --output-on-failure

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
"$root/scripts/build.sh" "$root/build/sanitize" -DVQ_SANITIZE=ON -DVQ_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build/sanitize" -j "$jobs" --output-on-failure

echo "== fuzz targets: every corpus input once"
"$root/scripts/fuzz.sh" replay
