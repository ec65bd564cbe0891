#!/usr/bin/env bash
# `make run`: the client program against the demo service on this machine.
#
# Builds what the run needs, starts `fakeservice --demo` on ephemeral ports,
# writes build/demo/chamberly.ini naming them (login balancer host 1, the
# site hosts, the QQ pages, a data folder of its own), starts `chamberly`
# with CHAMBERLY_SETTINGS pointing at it, and stops the service when the
# client ends. Log in as 1001 / 123456 (see the README).
#
# Environment: PRESET (default "default"), JOBS (parallel build jobs),
# DEMO_DATA (another demo data file).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

preset="${PRESET:-default}"
jobs="${JOBS:-$(nproc)}"
build_dir="$root/build"
if [ "$preset" != "default" ]; then build_dir="$root/build-$preset"; fi
demo_data="${DEMO_DATA:-$root/tests/peer/demo/demo.json}"
demo_dir="$build_dir/demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run-demo: there is no display to show the client on." >&2
  echo "run-demo: run it from a desktop session, or inside a virtual screen: xvfb-run -a make run" >&2
  exit 1
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" \
  --target chamberly Linkcore Packetferry Wavegate Picshow Tunedeck fakeservice

mkdir -p "$demo_dir/data"
ports_file="$demo_dir/service.ports"
: >"$ports_file"
"$build_dir/bin/fakeservice" --demo "$demo_data" >"$ports_file" 2>"$demo_dir/service.err" &
service_pid=$!

stop_service() {
  if kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT
trap 'exit 130' INT TERM

# The service prints one "role port" line per listener, "http" last.
declare -A port=()
for _ in $(seq 1 100); do
  while read -r role number; do
    [ -n "${role:-}" ] && port[$role]=$number
  done <"$ports_file"
  [ -n "${port[http]:-}" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run-demo: the demo service did not start:" >&2
    cat "$demo_dir/service.err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "${port[http]:-}" ]; then
  echo "run-demo: the demo service printed no ports" >&2
  exit 1
fi

site="127.0.0.1:${port[http]}"
cat >"$demo_dir/chamberly.ini" <<EOF
; Written by scripts/run-demo.sh for one run against the demo service.
[Login]
BalancerHost1=127.0.0.1
BalancerPort1=${port[balancer]}
BalancerHost2=
BalancerHost3=
QQAuthorizeUrl=http://$site/qq/authorize
QQAppId=demo
QQRedirectUrl=http://$site/qq/success.aspx

[Sites]
MainSiteHost=$site
RoomSiteHost=$site
WorkSiteHost=$site
LoginSiteHost=$site
PaySiteHost=$site
UpdateSiteHost=$site
ShareWidgetHost=$site

[Paths]
DataFolder=$demo_dir/data
EOF

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

echo "run-demo: demo service on balancer ${port[balancer]}, IM ${port[im]}, pages http://$site/"
echo "run-demo: log in as 1001 / 123456"
set +e
CHAMBERLY_SETTINGS="$demo_dir/chamberly.ini" "$build_dir/bin/chamberly"
status=$?
set -e
exit "$status"
