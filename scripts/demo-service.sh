# Sourced by the scripts that run the program against the demo service.
#
# Sets `root` (the checkout), `preset` (PRESET, default "default"), `jobs`
# (JOBS, default every processor) and `build_dir` (build, or build-PRESET).
# demo_build TARGET...: configures and builds those targets, what the
# program loads and the demo's pictures (the gift pictures into
# build/demo-gifts, which the demo serves for the client to download), and
# puts the demo's program files (tests/peer/demo/program) into the program
# folder where it has none.
# demo_start_service DATA DIR [ARG...]: starts `fakeservice --demo DATA
# ARG...` (for example --members N) on ephemeral ports (its ports in DIR/service.ports, its error output, "demo: N lines
# sent" among it, in DIR/service.err), sets `service_pid` and the `port`
# array (balancer, im, room:<id>, media_centre, relay, https, http), and writes DIR/chamberly.ini
# naming them (login balancer host 1, the site hosts, the QQ pages, the data
# folder DIR/data, the sound output: DEMO_AUDIO_OUTPUT, default portaudio),
# and makes the run's program folder DIR/program (the build's files through
# links) with the web apps pointed at this service's pages. The service gets
# SIGKILL when the script that started it ends, however it ends.
# demo_stop_service: stops it by its pid, if it still runs.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${PRESET:-default}"
jobs="${JOBS:-$(nproc)}"
build_dir="$root/build"
if [ "$preset" != "default" ]; then build_dir="$root/build-$preset"; fi

demo_build() {
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" \
    --target chamberly Linkcore Packetferry Wavegate Picshow Tunedeck Codec Boxwriter Camtapx fakeservice demo_pictures "$@"
  demo_program_files
}

# The demo's files of the program folder (the location list, the avatar
# pages) where the program folder has none: a real installation's own files
# are never replaced. The gift list is not one of them: the client
# downloads it from the demo at login.
demo_program_files() {
  local from="$root/tests/peer/demo/program"
  (cd "$from" && find . -type f) | while read -r file; do
    if [ ! -e "$build_dir/bin/$file" ]; then
      mkdir -p "$(dirname "$build_dir/bin/$file")"
      cp "$from/$file" "$build_dir/bin/$file"
    fi
  done
}

declare -A port=()
service_pid=""

# Runs a program that must not outlive the script that starts it: it gets
# SIGKILL when that script ends, also when the script is killed and no trap
# runs. Put in front of the command.
ends_with_script=(setpriv --pdeathsig KILL)

# The program folder of one run, DIR/program: the program files of
# `demo_program_source` (default build/bin) through links, and real folders
# down to Res/app, where each run writes the web apps' list naming its own
# service. Files the client makes there (its daily log, snapshots) stay with
# the run.
demo_program_source=""
demo_program_folder() {
  local program="$1" source="${demo_program_source:-$build_dir/bin}" entry name
  mkdir -p "$program"
  for entry in "$source"/* "$source/Res"/* "$source/Res/app"/*; do
    [ -e "$entry" ] || continue
    name="${entry#"$source/"}"
    case "$name" in
      Res | Res/app | Res/app/AppList.xml) continue ;;
    esac
    # What the run made there itself stays.
    if [ -e "$program/$name" ] && [ ! -L "$program/$name" ]; then continue; fi
    ln -sfn "$entry" "$program/$name"
  done
  # Never a link: the list is written here, not into the build.
  rm -f "$program/Res/app/AppList.xml"
}

demo_start_service() {
  local data="$1" dir="$2"
  shift 2
  mkdir -p "$dir/data"
  local ports_file="$dir/service.ports"
  : >"$ports_file"
  port=()
  rm -f "$dir/demo-ca.pem"
  "${ends_with_script[@]}" "$build_dir/bin/fakeservice" --demo "$data" --tls-ca "$dir/demo-ca.pem" "$@" \
    >"$ports_file" 2>"$dir/service.err" &
  service_pid=$!

  # The service prints one "role port" line per listener, "http" last.
  for _ in $(seq 1 100); do
    while read -r role number; do
      [ -n "${role:-}" ] && port[$role]=$number
    done <"$ports_file"
    [ -n "${port[http]:-}" ] && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "demo: the demo service did not start:" >&2
      cat "$dir/service.err" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ -z "${port[http]:-}" ]; then
    echo "demo: the demo service printed no ports" >&2
    return 1
  fi

  local site="127.0.0.1:${port[http]}"
  # The web apps' addresses hold the service's port, known only now.
  mkdir -p "$dir/program/Res/app"
  demo_program_folder "$dir/program"
  "$build_dir/bin/make_demo_pictures" --apps "$dir/program" "http://$site" >/dev/null
  # The update site is the demo's TLS listener (the full installer of
  # account 1004 comes from there; the client trusts its certificate only).
  local update_site="$site" ca_file=""
  if [ -n "${port[https]:-}" ]; then
    update_site="127.0.0.1:${port[https]}"
    ca_file="$dir/demo-ca.pem"
  fi
  cat >"$dir/chamberly.ini" <<INI
; Written by scripts/demo-service.sh for one run against the demo service.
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
UpdateSiteHost=$update_site
ShareWidgetHost=$site

[Security]
CaFile=$ca_file

[Paths]
ProgramFolder=$dir/program
DataFolder=$dir/data

[Audio]
Output=${DEMO_AUDIO_OUTPUT:-portaudio}
; The own mic sends the capture library's test card and test tones.
Input=tone

[Camera]
Input=pattern
INI
}

demo_stop_service() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
