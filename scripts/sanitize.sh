#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer + UBSan (preset asan), then
# under ThreadSanitizer (preset tsan), one after the other, and prints one
# summary line for each. Each run's full output goes to build-<preset>/sanitize.log.
#
#   scripts/sanitize.sh            # both presets
#   scripts/sanitize.sh tsan       # only the named preset(s): asan, tsan
#   JOBS=4 scripts/sanitize.sh     # build and test parallelism (default: nproc)
#
# The exit status is 0 only when every run built and passed every test.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
status=0

presets=("$@")
if [[ ${#presets[@]} -eq 0 ]]; then
  presets=(asan tsan)
fi
for preset in "${presets[@]}"; do
  if [[ $preset != asan && $preset != tsan ]]; then
    echo "unknown preset '$preset' (asan or tsan)" >&2
    exit 2
  fi
done

for preset in "${presets[@]}"; do
  mkdir -p "build-$preset"
  log="build-$preset/sanitize.log"
  start=$(date +%s)
  make test PRESET="$preset" JOBS="$jobs" > "$log" 2>&1
  rc=$?
  elapsed=$(($(date +%s) - start))
  took="$((elapsed / 60))m$(printf '%02d' $((elapsed % 60)))s"
  # ctest's own line: "100% tests passed, 0 tests failed out of 1268".
  result=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  if [[ -z "$result" ]]; then
    result="did not reach the tests (make exited with $rc)"
  fi
  if [[ $rc -ne 0 ]]; then
    status=1
  fi
  echo "$preset: $result, $took (log $log)"
done

exit "$status"
