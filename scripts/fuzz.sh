#!/usr/bin/env bash
# The libFuzzer targets of fuzz, in a tree of their own (build/fuzz, clang with AddressSanitizer
# and UndefinedBehaviorSanitizer):
#   scripts/fuzz.sh build            configure and build the targets
#   scripts/fuzz.sh replay           run every input of each corpus once (what CI runs)
#   scripts/fuzz.sh TARGET SECONDS [OPTION...]
#                                    fuzz one target (dtaus_load, dtazv_load, dtaus_putxml,
#                                    dtazv_putxml) for that long, with more libFuzzer options if
#                                    given (e.g. -fork=2 -ignore_crashes=1); new inputs land in
#                                    build/fuzz/work/TARGET, breaking ones in build/fuzz/artifacts
# VQ_FUZZ_CRASHES_ONLY=1 lets unequal round-trip bytes pass, to look for crashes past known faults.
# An input that breaks an invariant goes into fuzz/corpus/TARGET, and while it still breaks
# one its file name stands in fuzz/known_failing.txt: the replay reports it without failing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VQ_FUZZ_BUILD:-$root/build/fuzz}
corpus=$root/fuzz/corpus
known=$root/fuzz/known_failing.txt
targets=(dtaus_load dtazv_load dtaus_putxml dtazv_putxml)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

build_targets() {
  # The warnings are checked by the g++ builds of scripts/test.sh; clang's own extra ones
  # (override on some methods only, hidden overloads) are not the project's rules.
  CC=clang-16 CXX=clang++-16 "$root/scripts/build.sh" "$build" -DVQ_FUZZ=ON -DVQ_SANITIZE=ON \
    -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCHMARKS=OFF -DVQ_WERROR=OFF -DCMAKE_CXX_FLAGS=-w
}

is_known_failing() {
  grep -qxF "$1" <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' "$known")
}

replay() {
  local failed=0 passed_inputs=0 failed_inputs=0 known_inputs=0
  for target in "${targets[@]}"; do
    local passing=() failing=()
    for input in "$corpus/$target"/*; do
      if is_known_failing "$(basename "$input")"; then failing+=("$input"); else passing+=("$input"); fi
    done
    echo "== $target: ${#passing[@]} inputs"
    # Without inputs the target would start fuzzing instead.
    if [ ${#passing[@]} -gt 0 ] && ! "$build/bin/fuzz_$target" "${passing[@]}" >"$build/replay_$target.log" 2>&1; then
      tail -n 40 "$build/replay_$target.log"
      echo "FAILED: $target (log: $build/replay_$target.log)"
      failed=1
      failed_inputs=$((failed_inputs + ${#passing[@]}))
    else
      passed_inputs=$((passed_inputs + ${#passing[@]}))
    fi
    known_inputs=$((known_inputs + ${#failing[@]}))
    for input in "${failing[@]}"; do
      if "$build/bin/fuzz_$target" "$input" >/dev/null 2>&1; then
        echo "known failing, now passes (take it off fuzz/known_failing.txt): $(basename "$input")"
      else
        echo "known failing: $(basename "$input")"
      fi
    done
  done
  # The closing line counts the inputs; known failing ones count as skipped.
  echo "replay: $passed_inputs passed, $failed_inputs failed, $known_inputs skipped"
  return $failed
}

case "${1:-}" in
  build) build_targets ;;
  replay) build_targets && replay ;;
  *)
    target=${1:?usage: scripts/fuzz.sh build | replay | TARGET SECONDS}
    seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
    shift 2
    build_targets
    mkdir -p "$build/work/$target" "$build/artifacts"
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -dict="$root/fuzz/fuzz.dict" \
      -artifact_prefix="$build/artifacts/$target-" "$@" "$build/work/$target" "$corpus/$target"
    ;;
esac
