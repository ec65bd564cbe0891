#!/usr/bin/env bash
# The demo scripts' service start (scripts/demo-service.sh) against the
# build in $1: two runs side by side each write the web apps' list into a
# program folder of their own and leave the build's untouched, and a service
# ends with the script that started it, also when that script is killed.
set -uo pipefail

build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scripts="$here/../../scripts"
work="$(mktemp -d)"
failures=0
started=()

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Every service this test started, by its pid.
cleanup() {
  for pid in "${started[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits (bounded) for the process to end; true when it did.
ends() {
  timeout 30 tail --pid="$1" -f /dev/null
}

# shellcheck source=scripts/demo-service.sh
. "$scripts/demo-service.sh"
build_dir="$build"
data="$root/tests/peer/demo/demo.json"
shipped="$build_dir/bin/Res/app/AppList.xml"
before="$(md5sum "$shipped" 2>/dev/null || echo absent)"

# Two runs at once, each in its own folder.
for run in one two; do
  demo_start_service "$data" "$work/$run" >"$work/$run.out" 2>&1 || fail "run $run did not start: $(cat "$work/$run.out")"
  started+=("$service_pid")
  echo "${port[http]}" >"$work/$run.http"
done
for run in one two; do
  list="$work/$run/program/Res/app/AppList.xml"
  if [ ! -f "$list" ] || [ -L "$list" ]; then
    fail "run $run has no app list of its own at $list"
  fi
  grep -qx "ProgramFolder=$work/$run/program" "$work/$run/chamberly.ini" ||
    fail "run $run's settings do not name its own program folder"
done
if [ -f "$work/one/program/Res/app/AppList.xml" ] && cmp -s "$work/one/program/Res/app/AppList.xml" "$work/two/program/Res/app/AppList.xml"; then
  fail "the two runs' app lists are the same (each names its own service)"
fi
after="$(md5sum "$shipped" 2>/dev/null || echo absent)"
[ "$before" = "$after" ] || fail "a run wrote the build's app list $shipped"
for pid in "${started[@]}"; do
  kill -TERM "$pid"
  ends "$pid" || fail "service $pid did not end when asked"
done
started=()

# A script killed while its service runs: the service goes with it.
mkfifo "$work/killed.fifo"
exec 3<>"$work/killed.fifo"
bash -c '
  . "$1/demo-service.sh"
  build_dir="$2"
  if demo_start_service "$3" "$4" >/dev/null 2>&1; then echo "$service_pid" >"$4.fifo"; else echo failed >"$4.fifo"; fi
  wait
' script "$scripts" "$build_dir" "$data" "$work/killed" &
script_pid=$!
service=""
read -r -t 60 -u 3 service || true
if [[ "$service" =~ ^[0-9]+$ ]]; then
  started+=("$service")
  kill -KILL "$script_pid"
  wait "$script_pid" 2>/dev/null
  ends "$service" || fail "the service $service outlived the script that started it"
else
  kill -KILL "$script_pid" 2>/dev/null
  fail "the killed run's service did not start"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
