#!/usr/bin/env bash
# scripts/fuzz.sh <target> [libFuzzer options...]
# Configures and builds the fuzz preset (clang, libFuzzer, ASan, UBSan), then
# runs build-fuzz/bin/<target> over its corpus. New inputs go to
# build-fuzz/corpus/<target>/; the committed seeds (the CORPUS folder the
# target's CMake names, wherever it lives) are only read. Findings (crash-*, leak-*, timeout-*) and the fuzz-<n>.log files
# of -jobs runs land in build-fuzz/findings/<target>/.
# Example: scripts/fuzz.sh fuzz_body_reader -runs=1000000 -jobs=1
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: $0 <target> [libFuzzer options...]" >&2
  exit 2
fi
target=$1
shift

cmake --preset fuzz >/dev/null
seeds_file=build-fuzz/fuzz-corpora/$target
if [ ! -f "$seeds_file" ]; then
  echo "fuzz.sh: no fuzz target named $target" >&2
  exit 2
fi
seeds=$(head -n 1 "$seeds_file")
if [ ! -d "$seeds" ]; then
  echo "fuzz.sh: no seed corpus $seeds" >&2
  exit 2
fi
cmake --build --preset fuzz -j "${JOBS:-4}" --target "$target"

root=$(pwd)
work=$root/build-fuzz/corpus/$target
findings=$root/build-fuzz/findings/$target
mkdir -p "$work" "$findings"
# libFuzzer writes its fuzz-<n>.log files (with -jobs) to the working folder.
cd "$findings"
exec "$root/build-fuzz/bin/$target" -artifact_prefix="$findings/" "$@" "$work" "$seeds"
