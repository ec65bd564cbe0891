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
# DEMO_DATA (another demo data file), DEMO_ARGS (the service's options, e.g.
# "--managers 80000" for a long manager list in the owner's dialog).
set -euo pipefail

# shellcheck source=scripts/demo-service.sh
. "$(dirname "$0")/demo-service.sh"
cd "$root"

demo_data="${DEMO_DATA:-$root/tests/peer/demo/demo.json}"
demo_dir="$build_dir/demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run-demo: there is no display to show the client on." >&2
  echo "run-demo: run it from a desktop session, or inside a virtual screen: xvfb-run -a make run" >&2
  exit 1
fi

demo_build seed_demo_templates

trap demo_stop_service EXIT
trap 'exit 130' INT TERM
# shellcheck disable=SC2086 # the options are words
demo_start_service "$demo_data" "$demo_dir" ${DEMO_ARGS:-}
site="127.0.0.1:${port[http]}"
# 1001's message templates, when it has none yet (the administration
# dialogs list its reasons, welcomes and broadcasts).
"$build_dir/bin/seed_demo_templates" "$demo_dir/data"

# Two quick replies for 1001, unless the run's data folder has his templates.
templates="$demo_dir/data/Vantorel/Quillmar/Users/1001"
if [ ! -e "$templates/MsgEditList.xml" ]; then
  (umask 077 && mkdir -p "$templates" && cat >"$templates/MsgEditList.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <MsgEditIDQueue>3</MsgEditIDQueue>
  <MsgEditItem MsgEditType="5" MsgEditID="1" MsgEditName="好的" MsgEditContent="好的，收到" FontName="宋体" FontSize="12" FontColor="0" fsBold="false" fsItalic="false" fsUnderline="false"/>
  <MsgEditItem MsgEditType="5" MsgEditID="2" MsgEditName="讲得好" MsgEditContent="老师讲得好" FontName="宋体" FontSize="12" FontColor="0" fsBold="false" fsItalic="false" fsUnderline="false"/>
</Root>
XML
  )
fi

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

echo "run-demo: demo service on balancer ${port[balancer]}, IM ${port[im]}, pages http://$site/"
echo "run-demo: log in as 1001 / 123456"
set +e
CHAMBERLY_SETTINGS="$demo_dir/chamberly.ini" "${ends_with_script[@]}" "$build_dir/bin/chamberly"
status=$?
set -e
exit "$status"
