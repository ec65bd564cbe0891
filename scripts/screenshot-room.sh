#!/usr/bin/env bash
# scripts/screenshot-room.sh [OUT]: a picture of the room window as a user
# sees it, written to OUT (default build/demo/room.png).
#
# Inside a virtual screen (xvfb-run, 1280x800, 24 bits) it starts the demo
# service on tests/peer/demo/demo-autoenter.json, whose hall page enters room
# 7001, and the program logged in by itself (account 1001 remembered with
# auto-login in a data folder of this run's own, build/demo/screenshot);
# once the service reports ten chat lines sent it grabs the screen with
# `xshot`, then stops the program and the service by their pids.
#
# Environment: PRESET (default "default"), JOBS (parallel build jobs),
# WAIT (seconds to wait for the ten lines, default 120), DEMO_DATA (the demo
# file, default tests/peer/demo/demo-autoenter.json; demo-automic.json puts
# the user on mic 1, sending the capture library's test card, and the
# picture then waits for the service's "own mic" line to show the own
# media coming back through the relay to the loopback view), DEMO_USER (the
# account logged in, default 1001; 1002 is the demo's plain member).
set -euo pipefail

# shellcheck source=scripts/demo-service.sh
. "$(dirname "$0")/demo-service.sh"
cd "$root"

out="${1:-$build_dir/demo/room.png}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

if [ "${SCREENSHOT_INSIDE:-}" != "1" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "screenshot-room: xvfb-run is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  demo_build xshot remember_demo_login
  SCREENSHOT_INSIDE=1 DEMO_DATA="${DEMO_DATA:-}" exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$out"
fi

demo_dir="$build_dir/demo/screenshot"
rm -rf "$demo_dir"
mkdir -p "$demo_dir" "$(dirname "$out")"

client_pid=""
stop_all() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  demo_stop_service
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# A picture needs no sound: the mics' audio is dropped.
demo_data="${DEMO_DATA:-tests/peer/demo/demo-autoenter.json}"
case "$demo_data" in /*) ;; *) demo_data="$root/$demo_data" ;; esac
DEMO_AUDIO_OUTPUT=null demo_start_service "$demo_data" "$demo_dir"
"$build_dir/bin/remember_demo_login" "$demo_dir/data" "${DEMO_USER:-1001}"

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
CHAMBERLY_SETTINGS="$demo_dir/chamberly.ini" "${ends_with_script[@]}" "$build_dir/bin/chamberly" >"$demo_dir/client.log" 2>&1 &
client_pid=$!

lines_sent() {
  sed -n 's/^demo: \([0-9]*\) lines sent$/\1/p' "$demo_dir/service.err" | tail -n 1
}
deadline=$((SECONDS + ${WAIT:-120}))
# Waits until the command $1 succeeds; ends the run with the message $2 when
# the program ends first or the time is up.
wait_until() {
  until eval "$1"; do
    if ! kill -0 "$client_pid" 2>/dev/null; then
      echo "screenshot-room: the program ended early; its output:" >&2
      cat "$demo_dir/client.log" >&2
      exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "screenshot-room: $2" >&2
      exit 1
    fi
    sleep 0.5
  done
}
at_least() { [ -n "$1" ] && [ "$1" -ge "$2" ]; }
wait_until 'at_least "$(lines_sent)" 10' "no ten chat lines within ${WAIT:-120} s (the room was not entered?)"

# With the own mic the picture waits until the relay has sent the own media
# on to the loopback view for a few seconds.
if grep -q '"own_mic"' "$demo_data"; then
  relayed() {
    sed -n 's/^own mic: [0-9]* slices, [0-9]* audio; relay: \([0-9]*\) to [1-9][0-9]* receivers$/\1/p' \
      "$demo_dir/service.err" | tail -n 1
  }
  wait_until 'at_least "$(relayed)" 150' "the own mic did not come back through the relay within ${WAIT:-120} s"
fi

"$build_dir/bin/xshot" "$out"
echo "screenshot-room: wrote $out"
