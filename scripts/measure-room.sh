#!/usr/bin/env bash
# scripts/measure-room.sh [options]: what the program costs while it sits in
# the demo room (or the hall) and little happens.
#
# Builds what the run needs, starts a virtual screen of its own (Xvfb,
# 1280x800, 24 bits, a free display number) unless --display is given, the
# demo service on tests/peer/demo/demo-autoenter.json (whose hall page enters
# room 7001), and `chamberly` with settings, data, config and cache folders
# of this run's own (build/measure/run), logged in by itself through the
# remembered login of account 1001. Once the room's first chat line went
# out (in the hall: once the program started) it lets the program settle,
# then samples for the given seconds:
#   - CPU of the program's main thread and of the whole process tree (the
#     program and the browser processes it started), from /proc per process
#     and per thread, as a share of one core;
#   - the tree's proportional set size (PSS, smaps_rollup), every 10 s (and
#     how flat the second half of those samples is: the range as a share of
#     its smallest), and at the end its private (unshared) size: PSS shares a library's pages
#     among every process on the machine that maps it, so other programs
#     running lower it;
#   - each mic's share: the CPU of the threads of each receive engine
#     ("rx<n>:<role>", n counting the engines the program made) and send
#     engine ("tx<n>:..."), as a share of one core (the main thread's
#     painting of their pictures is in the main thread's figure);
#   - window compositions a second: Qt 6.4 does not report them, so the
#     program runs with a small preload (build/bin/libcompositioncount.so)
#     that counts, on the main thread, the GL compositions of top-level
#     windows (a window holding browser views is drawn whole with GL on
#     each flush), those of native child windows (their own area only),
#     and the X image puts of raster flushes (n/a when the preload is
#     missing);
# It prints one line "room-idle: ..." with the figures and the git
# revision, writes the figures as JSON (build/measure/<mode>-<time>.json)
# and keeps each process's smaps of the end in the run folder. It ends only
# the processes it started, by their pids. It installs nothing: what it
# needs comes with scripts/install-deps.sh.
#
# Options:
#   --members N      the room lists N members (demo service)
#   --lines-per-s R  R chat lines a second (demo service; default 1)
#   --seconds S      sample for S seconds (default 60)
#   --settle S       wait S seconds before sampling (default 20)
#   --hall           stay in the hall instead of entering the room
#   --four-mics      four mics receiving: mic 1, the two private mics and
#                    the one-to-one mic the demo opens a few seconds after
#                    the member list (tests/peer/demo/demo-fourmics.json);
#                    the one-to-one mic also sends the program's own
#                    picture (the test card)
#   --zoom           mic 1's zoom window open (a click on its 缩 button,
#                    with xdotool; on the script's own virtual screen only,
#                    where the room window keeps its first place and size)
#   --minimised      the room window minimised once the room's first line
#                    went out: a small window manager (openbox) runs on
#                    the script's own virtual screen and xdotool asks it to
#                    minimise the window (openbox is not installed by
#                    install-deps.sh: a tour tool, apt-get install openbox)
#   --covered        the room window wholly covered by another window once
#                    the room's first line went out (xmessage, as large as
#                    the script's own virtual screen, which has no window
#                    manager; xmessage comes with x11-utils, a tour tool
#                    that install-deps.sh does not install)
#   --display        use $DISPLAY instead of a virtual screen of its own
#   --no-build       use what is built
#   --bin DIR        run the program folder DIR (a copy of build/bin kept
#                    to compare with; implies --no-build)
# Environment: PRESET, JOBS (as for `make run`); QTWEBENGINE_CHROMIUM_FLAGS
# passes to the program as it stands (for example --disable-gpu).
set -euo pipefail

# shellcheck source=scripts/demo-service.sh
. "$(dirname "$0")/demo-service.sh"
cd "$root"

members=""
lines_per_s=""
seconds=60
settle=20
mode=room
four_mics=0
zoom=0
minimised=0
covered=0
own_display=1
build=1
bin_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --members) members="${2:?--members needs a number}"; shift 2 ;;
    --lines-per-s) lines_per_s="${2:?--lines-per-s needs a rate}"; shift 2 ;;
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --settle) settle="${2:?--settle needs a number}"; shift 2 ;;
    --hall) mode=hall; shift ;;
    --four-mics) four_mics=1; shift ;;
    --zoom) zoom=1; shift ;;
    --minimised) minimised=1; shift ;;
    --covered) covered=1; shift ;;
    --display) own_display=0; shift ;;
    --no-build) build=0; shift ;;
    --bin) bin_dir="$(cd "${2:?--bin needs a folder}" && pwd)"; build=0; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "measure-room: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
for value in "$seconds" "$settle"; do
  case "$value" in ''|*[!0-9]*) echo "measure-room: seconds must be whole numbers" >&2; exit 2 ;; esac
done
if [ "$seconds" -lt 10 ]; then echo "measure-room: sample at least 10 seconds" >&2; exit 2; fi
if [ "$own_display" = 0 ] && [ -z "${DISPLAY:-}" ]; then
  echo "measure-room: --display, but DISPLAY is not set" >&2
  exit 2
fi
if [ "$zoom" = 1 ] && { [ "$own_display" = 0 ] || [ "$mode" = hall ]; }; then
  echo "measure-room: --zoom goes with the room on the script's own virtual screen" >&2
  exit 2
fi
if [ "$minimised" = 1 ] && { [ "$own_display" = 0 ] || [ "$mode" = hall ] || [ "$zoom" = 1 ]; }; then
  echo "measure-room: --minimised goes with the room on the script's own virtual screen, without --zoom" >&2
  exit 2
fi
if [ "$covered" = 1 ] && { [ "$own_display" = 0 ] || [ "$mode" = hall ] || [ "$zoom" = 1 ] || [ "$minimised" = 1 ]; }; then
  echo "measure-room: --covered goes with the room on the script's own virtual screen, without --zoom or --minimised" >&2
  exit 2
fi
if [ "$covered" = 1 ] && ! command -v xmessage >/dev/null; then
  echo "measure-room: --covered needs xmessage (apt-get install x11-utils)" >&2
  exit 1
fi
if [ "$minimised" = 1 ] && ! command -v openbox >/dev/null; then
  echo "measure-room: --minimised needs openbox (apt-get install openbox)" >&2
  exit 1
fi
if { [ "$zoom" = 1 ] || [ "$minimised" = 1 ]; } && ! command -v xdotool >/dev/null; then
  echo "measure-room: xdotool is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ "$own_display" = 1 ] && ! command -v Xvfb >/dev/null; then
  echo "measure-room: Xvfb is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

if [ "$build" = 1 ]; then demo_build remember_demo_login compositioncount; fi
bin_dir="${bin_dir:-$build_dir/bin}"
for program in "$bin_dir/chamberly" "$build_dir/bin/fakeservice" "$build_dir/bin/remember_demo_login"; do
  if [ ! -x "$program" ]; then
    echo "measure-room: $program is not built" >&2
    exit 1
  fi
done

stamp="$(date -u +%Y%m%dT%H%M%SZ)-$$"
run_dir="$build_dir/measure/$mode-$stamp"
json="$run_dir.json"
mkdir -p "$run_dir"/{config,cache,share,documents,runtime}
chmod 0700 "$run_dir/runtime"

xvfb_pid=""
wm_pid=""
cover_pid=""
client_pid=""
stop_all() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -TERM "$client_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  demo_stop_service
  if [ -n "${registry_block:-}" ]; then rm -f "$registry_block"; fi
  local p
  for p in "$cover_pid" "$wm_pid"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

if [ "$own_display" = 1 ]; then
  # Xvfb picks a free display number itself and writes it to fd 3.
  "${ends_with_script[@]}" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$run_dir/xvfb.display" 2>"$run_dir/xvfb.err" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$run_dir/xvfb.display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "measure-room: Xvfb did not start:" >&2
      cat "$run_dir/xvfb.err" >&2
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '[:space:]' <"$run_dir/xvfb.display")"
fi
if [ "$minimised" = 1 ]; then
  "${ends_with_script[@]}" openbox >"$run_dir/openbox.log" 2>&1 &
  wm_pid=$!
fi

data_file="$root/tests/peer/demo/demo-autoenter.json"
if [ "$mode" = hall ]; then data_file="$root/tests/peer/demo/demo.json"; fi
if [ "$four_mics" = 1 ]; then
  if [ "$mode" = hall ]; then echo "measure-room: --four-mics goes with the room, not --hall" >&2; exit 2; fi
  data_file="$root/tests/peer/demo/demo-fourmics.json"
fi
service_args=()
if [ -n "$members" ]; then service_args+=(--members "$members"); fi
if [ -n "$lines_per_s" ]; then service_args+=(--lines-per-s "$lines_per_s"); fi
# The run's program folder is made from the folder it runs.
demo_program_source="$bin_dir"
demo_start_service "$data_file" "$run_dir" "${service_args[@]}"
"$build_dir/bin/remember_demo_login" "$run_dir/data"
# A registry block of this run's own, so that a measurement, another one
# beside it and a client the user (or a test) runs never see each other's
# slots (one block holds ten: the eleventh program of a shared block did not
# start). The block goes with the run.
registry="measure-room-$$"
registry_block="/dev/shm/Vantorel_${registry}_$(id -u)"
printf '\n[Instances]\nRegistryName=%s\n' "$registry" >>"$run_dir/chamberly.ini"

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
preload=""
counts_prefix="$run_dir/compositions"
if [ -f "$build_dir/bin/libcompositioncount.so" ]; then preload="$build_dir/bin/libcompositioncount.so"; fi
CHAMBERLY_SETTINGS="$run_dir/chamberly.ini" \
  XDG_CONFIG_HOME="$run_dir/config" XDG_CACHE_HOME="$run_dir/cache" XDG_DATA_HOME="$run_dir/share" \
  XDG_DOCUMENTS_DIR="$run_dir/documents" XDG_RUNTIME_DIR="$run_dir/runtime" \
  COMPOSITION_COUNT_FILE="$counts_prefix" LD_PRELOAD="$preload" \
  "${ends_with_script[@]}" "$bin_dir/chamberly" >"$run_dir/client.log" 2>&1 &
client_pid=$!

client_alive() {
  if ! kill -0 "$client_pid" 2>/dev/null; then
    echo "measure-room: the program ended early; its output:" >&2
    tail -n 40 "$run_dir/client.log" >&2
    exit 1
  fi
}

# Runs the command until it succeeds; after LIMIT seconds the run ends
# saying "measure-room: MESSAGE".
wait_until() {
  local limit="$1" message="$2"
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    client_alive
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "measure-room: $message" >&2
      exit 1
    fi
    sleep 0.5
  done
}
first_line_sent() { grep -q '^demo: [0-9]* lines sent$' "$run_dir/service.err"; }
zoom_window_open() {
  xdotool search --onlyvisible --pid "$client_pid" '' 2>/dev/null | while read -r w; do
    xdotool getwindowgeometry "$w"; done | grep -q 'Geometry: 264x216'
}
# The window that holds the room (the hall's, titled with the user): of the
# program's windows of that title, the one the window manager manages.
find_room_window() {
  local w
  for w in $(xdotool search --pid "$client_pid" --name '^Ovra直播-' 2>/dev/null); do
    if xprop -id "$w" WM_STATE 2>/dev/null | grep -q 'Normal'; then room_window="$w"; return 0; fi
  done
  return 1
}
# Minimised yet; else asks again.
room_window_minimised() {
  xprop -id "$room_window" WM_STATE 2>/dev/null | grep -q 'Iconic' && return 0
  xdotool windowminimize "$room_window" || true
  return 1
}

if [ "$mode" = room ]; then
  wait_until 120 "no chat line within 120 s (the room was not entered?)" first_line_sent
fi
if [ "$zoom" = 1 ]; then
  # The room window at its first place and size on a screen without a window
  # manager; mic 1's 缩 button lies at this point of it.
  room_window="$(xdotool search --sync --pid "$client_pid" --name '^Ovra直播-' | head -n 1)"
  xdotool mousemove --window "$room_window" 508 338 click 1
  wait_until 20 "mic 1's zoom window did not open" zoom_window_open
fi
if [ "$minimised" = 1 ]; then
  room_window=""
  wait_until 10 "no managed room window to minimise" find_room_window
  wait_until 10 "the room window ($room_window) was not minimised" room_window_minimised
fi
if [ "$covered" = 1 ]; then
  # Mapped last and placed where it asks (no window manager here): on top of
  # everything, the whole screen.
  "${ends_with_script[@]}" xmessage -geometry 1280x800+0+0 "the room window is covered" >"$run_dir/xmessage.log" 2>&1 &
  cover_pid=$!
fi
echo "measure-room: $mode on $DISPLAY, settling ${settle} s, then sampling ${seconds} s"
sleep "$settle"
client_alive

# Every process as "pid ppid ticks name" (ticks: user + system time in clock
# ticks), from stat lines on standard input; names may hold blanks.
stat_fields() {
  awk '{
    close_paren = 0
    for (i = length($0); i > 0; i--) if (substr($0, i, 1) == ")") { close_paren = i; break }
    open_paren = index($0, "(")
    name = substr($0, open_paren + 1, close_paren - open_paren - 1)
    gsub(/[^A-Za-z0-9_.:-]/, "_", name)
    n = split(substr($0, close_paren + 2), f, " ")
    print $1, f[2], f[12] + f[13], name
  }'
}

# The program and every process below it.
tree_pids() {
  cat /proc/[0-9]*/stat 2>/dev/null | stat_fields | awk -v root="$client_pid" '
    { parent[$1] = $2 }
    END {
      for (p in parent) {
        q = p
        for (depth = 0; depth < 64 && q != "" && q != root && q > 1; depth++) q = parent[q]
        if (q == root) printf "%s ", p
      }
    }'
}

# What a process is: the program, or the browser's process type (children
# of the browser's zygote are its renderers).
process_kind() {
  local cmd parent
  cmd="$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null || true)"
  case "$cmd" in
    *--type=zygote*)
      parent="$(awk '{print $4}' "/proc/$1/stat" 2>/dev/null || true)"
      if tr '\0' ' ' <"/proc/$parent/cmdline" 2>/dev/null | grep -q -- '--type=zygote'; then
        echo renderer
      else
        echo zygote
      fi ;;
    *--type=*) echo "$cmd" | sed 's/.*--type=\([^ ]*\).*/\1/' ;;
    *) basename "$(echo "$cmd" | cut -d' ' -f1)" ;;
  esac
}

# One snapshot: "P pid kind ticks pss_kb uss_kb" per process, "T pid tid ticks name"
# per thread.
snapshot() {
  local pid pss fields
  for pid in $(tree_pids); do
    fields="$({ cat "/proc/$pid/stat"; } 2>/dev/null | stat_fields)" || continue
    [ -n "$fields" ] || continue
    pss="$({ awk '/^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {u += $2} END {print p + 0, u + 0}' \
      "/proc/$pid/smaps_rollup"; } 2>/dev/null || true)"
    echo "P $pid $(process_kind "$pid") $(echo "$fields" | cut -d' ' -f3) ${pss:-0 0}"
    { cat /proc/"$pid"/task/[0-9]*/stat; } 2>/dev/null | stat_fields | awk -v pid="$pid" '{print "T", pid, $1, $3, $4}'
  done
}

compositions() {
  # "top child swaps puts" of the program so far, or nothing.
  cat "$counts_prefix.$client_pid" 2>/dev/null || true
}

now() { date +%s.%N; }

t0="$(now)"
snapshot >"$run_dir/snapshot.0"
comp0="$(compositions)"
: >"$run_dir/pss.series"
elapsed=0
mid_pss=""
while [ "$elapsed" -lt "$seconds" ]; do
  step=$((seconds - elapsed < 10 ? seconds - elapsed : 10))
  sleep "$step"
  elapsed=$((elapsed + step))
  client_alive
  pss_now="$(for pid in $(tree_pids); do { awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup"; } 2>/dev/null; done |
    awk '{s += $1} END {printf "%.1f", s / 1024}')"
  echo "$elapsed $pss_now" >>"$run_dir/pss.series"
  if [ -z "$mid_pss" ] && [ "$elapsed" -ge $((seconds / 2)) ]; then mid_pss="$pss_now"; fi
done
snapshot >"$run_dir/snapshot.1"
comp1="$(compositions)"
t1="$(now)"
for pid in $(tree_pids); do
  { cp "/proc/$pid/smaps" "$run_dir/smaps.$pid.$(process_kind "$pid")"; } 2>/dev/null || true
done

revision="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then revision="$revision+changes"; fi
gpu_flags="${QTWEBENGINE_CHROMIUM_FLAGS:-}"

awk -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" -v main="$client_pid" \
    -v comp0="$comp0" -v comp1="$comp1" -v mid_pss="$mid_pss" -v rev="$revision" -v mode="$mode" -v four="$four_mics" -v zoom="$zoom" -v minimised="$minimised" -v covered="$covered" \
    -v members="${members:-file}" -v rate="${lines_per_s:-file}" -v secs="$seconds" -v settle="$settle" \
    -v flags="$gpu_flags" -v program="$bin_dir/chamberly" -v display="$DISPLAY" -v json="$json" -v series="$run_dir/pss.series" '
  function pct(ticks) { return 100.0 * ticks / hz / (t1 - t0) }
  FNR == 1 { file++ }
  $1 == "P" { kind[$2] = $3; pticks[file, $2] = $4; if (file == 2) { pss[$2] = $5; uss[$2] = $6; alive[$2] = 1 } }
  $1 == "T" { key = $2 " " $3; tname[key] = $5; tpid[key] = $2; tticks[file, key] = $4; if (file == 2) talive[key] = 1 }
  END {
    tree = 0; total_pss = 0; total_uss = 0
    for (p in alive) { d[p] = pticks[2, p] - pticks[1, p]; tree += d[p]; total_pss += pss[p]; total_uss += uss[p] }
    main_key = main " " main
    main_cpu = pct(tticks[2, main_key] - tticks[1, main_key])
    split(comp0, c0, " "); split(comp1, c1, " ")
    comps = child_comps = puts = "n/a"
    if (comp0 != "" && comp1 != "") {
      comps = sprintf("%.1f", (c1[1] - c0[1]) / (t1 - t0))
      child_comps = sprintf("%.1f", (c1[2] - c0[2]) / (t1 - t0))
      puts = sprintf("%.1f", (c1[4] - c0[4]) / (t1 - t0))
    }
    pss_mb = total_pss / 1024
    # The threads of each media engine by their tag, in the order the engines were made.
    nmics = 0
    for (k in talive) {
      if (tpid[k] != main || tname[k] !~ /^[rt]x[0-9]+:/) continue
      tag = substr(tname[k], 1, index(tname[k], ":") - 1)
      if (!(tag in mic_cpu)) { mic_cpu[tag] = 0; nmics++ }
      mic_cpu[tag] += pct(tticks[2, k] - tticks[1, k])
    }
    mics = ""; media = 0; ordered = 0
    for (n = 1; ordered < nmics && n <= 10000; n++) {
      for (side = 1; side <= 2; side++) {
        tag = (side == 1 ? "rx" : "tx") n
        if (!(tag in mic_cpu)) continue
        order[++ordered] = tag
        mics = mics sprintf("%s%s:%.1f%%", (mics == "" ? "" : ","), tag, mic_cpu[tag])
        media += mic_cpu[tag]
      }
    }
    line = sprintf("room-idle: rev=%s mode=%s%s members=%s lines_per_s=%s seconds=%d main_cpu=%.1f%% tree_cpu=%.1f%% pss_mb=%.0f",
                   rev, mode, (four ? " four_mics=1" : "") (zoom ? " zoom=1" : "") (minimised ? " minimised=1" : "") (covered ? " covered=1" : ""), members, rate, secs, main_cpu, pct(tree), pss_mb)
    if (mid_pss != "") line = line sprintf(" pss_mid_mb=%.0f", mid_pss)
    # How flat the second half of the samples is: (largest - smallest) / smallest.
    late_min = late_max = ""
    while ((getline row < series) > 0) {
      split(row, f, " ")
      if (f[1] <= secs / 2) continue
      if (late_min == "" || f[2] < late_min) late_min = f[2]
      if (late_max == "" || f[2] > late_max) late_max = f[2]
    }
    close(series)
    late_range = (late_min != "" && late_min > 0) ? 100.0 * (late_max - late_min) / late_min : -1
    if (late_range >= 0) line = line sprintf(" pss_late_range=%.1f%%", late_range)
    line = line sprintf(" uss_mb=%.0f", total_uss / 1024)
    if (nmics > 0) line = line sprintf(" media_cpu=%.1f%% mics=%s", media, mics)
    line = line " compositions_per_s=" comps " child_compositions_per_s=" child_comps " image_puts_per_s=" puts
    line = line " chromium_flags=\"" flags "\""
    if (program !~ /\/build\/bin\/chamberly$/) line = line " program=" program
    print line

    printf "{\n  \"revision\": \"%s\", \"mode\": \"%s\", \"members\": \"%s\", \"lines_per_s\": \"%s\",\n", rev, mode, members, rate > json
    printf "  \"settle_s\": %d, \"seconds\": %.1f, \"display\": \"%s\", \"chromium_flags\": \"%s\",\n", settle, t1 - t0, display, flags > json
    printf "  \"program\": \"%s\", \"four_mics\": %s, \"zoom\": %s, \"minimised\": %s, \"covered\": %s,\n", program, (four ? "true" : "false"), (zoom ? "true" : "false"), (minimised ? "true" : "false"), (covered ? "true" : "false") > json
    printf "  \"media_cpu_pct\": %.2f, \"mic_shares\": [", media > json
    for (i = 1; i <= ordered; i++) printf "%s{\"engine\": \"%s\", \"cpu_pct\": %.2f}", (i > 1 ? ", " : ""), order[i], mic_cpu[order[i]] > json
    printf "],\n" > json
    printf "  \"main_thread_cpu_pct\": %.2f, \"tree_cpu_pct\": %.2f, \"tree_pss_mb\": %.1f, \"tree_uss_mb\": %.1f,\n", main_cpu, pct(tree), pss_mb, total_uss / 1024 > json
    printf "  \"compositions_per_s\": \"%s\", \"child_compositions_per_s\": \"%s\", \"image_puts_per_s\": \"%s\",\n", comps, child_comps, puts > json
    if (late_range >= 0) printf "  \"pss_second_half_range_pct\": %.2f,\n", late_range > json
    printf "  \"pss_series_mb\": [" > json
    n = 0
    while ((getline row < series) > 0) { split(row, f, " "); printf "%s[%d, %s]", (n++ ? ", " : ""), f[1], f[2] > json }
    printf "],\n  \"processes\": [\n" > json
    n = 0
    for (p in alive) {
      printf "%s    {\"pid\": %d, \"kind\": \"%s\", \"cpu_pct\": %.2f, \"pss_mb\": %.1f, \"uss_mb\": %.1f, \"threads\": [", (n++ ? ",\n" : ""), p, kind[p], pct(d[p]), pss[p] / 1024, uss[p] / 1024 > json
      m = 0
      for (k in talive) {
        if (tpid[k] != p) continue
        c = pct(tticks[2, k] - tticks[1, k])
        if (c < 0.5) continue
        split(k, ids, " ")
        printf "%s{\"tid\": %d, \"name\": \"%s\", \"cpu_pct\": %.2f}", (m++ ? ", " : ""), ids[2], tname[k], c > json
      }
      printf "]}" > json
    }
    printf "\n  ]\n}\n" > json
  }' "$run_dir/snapshot.0" "$run_dir/snapshot.1"
echo "measure-room: figures in $json, smaps and logs in $run_dir"
