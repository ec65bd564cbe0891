#!/usr/bin/env bash
# `make run-game`: the game window program on the demo service's game page.
#
# Builds `game` and the demo service, starts `fakeservice --demo`, then
# `game http://127.0.0.1:PORT/game/index.html 546 341 游戏 DemoGame`, and
# stops the service when the window is closed. Run it a second time while
# the first window is open: the second start brings the first window
# forward and ends at once.
#
# Environment: PRESET (default "default"), JOBS (parallel build jobs).
set -euo pipefail

# shellcheck source=scripts/demo-service.sh
. "$(dirname "$0")/demo-service.sh"
cd "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run-game: there is no display to show the game on." >&2
  exit 1
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target game fakeservice

demo_dir="$build_dir/demo/game"
trap demo_stop_service EXIT
trap 'exit 130' INT TERM
demo_start_service "$root/tests/peer/demo/demo.json" "$demo_dir"

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

set +e
"$build_dir/bin/game" "http://127.0.0.1:${port[http]}/game/index.html" 546 341 "游戏" DemoGame
status=$?
set -e
exit "$status"
