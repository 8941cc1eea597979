#!/usr/bin/env bash
# Whole-app figures of a signed-in user, each beside a bare Qt window
# (bench/bare_qt_window) measured in the same run, as a ratio:
#   - process start to the first painted splash;
#   - process start to the home screen's first frame (the first frame of
#     its 500 ms fade-in), to the home visible (the fade-in ended) and to an
#     interactive one (a key posted then is answered), signed in against the
#     stand-in (zarvo-devserver), with MEMO_LINES memo lines on the current
#     page, the main thread's processor time until that posted key was
#     answered (much less swayed by a loaded machine than the wall-clock
#     figures) with how many tasks the board held by then (the page's
#     tasks, laid out before that key when they were read in time for the
#     first frame, or none yet), and the longest event-loop stall in the 3 s
#     after;
#   - process start to a key answered, seen from outside the program, the
#     app and the bare window measured alike by bench/outside_probe: it
#     starts the program, gives its first shown window the input focus and
#     types real keys into it through the X server (XTest: "x", then
#     Shift+Left) every 25 ms until the program's editor answers, which it
#     reads at the X server as well (the editor takes the primary selection
#     when it selects the typed "x"). Keys typed before the program can take
#     them are lost or wait, as a user's would. These runs are separate
#     (OUTSIDE_RUNS, default RUNS): the typed text would change the others;
#   - peak resident memory at that home screen 3 s after it answered, and
#     what was resident then, for each page length;
#   - typing TYPE_KEYS (default 100) letters into the page, one every 30 ms
#     from TYPE_FROM_MS (default 1000) after start, or from the moment the
#     home takes input if that is later (TYPE_FROM_MS=0: from that moment,
#     the home's first turns included), and a harmless key every 30 ms
#     for 5 s after: the longest any key waited until the program picked it
#     up (keys sent from a thread of their own, so a busy event loop delays
#     them as it delays a user's), the longest turn of the event loop
#     meanwhile in the main thread's processor time (what a loaded machine
#     sways much less; PROBE_KEY_LOG_MS=N makes the app's log name every
#     key and turn of N ms or more), and the peak memory (VmHWM) of the
#     process's first 20 s, beside the bare window's editor holding the same
#     page and typed into alike; TYPE_RUNS (default 3) runs, each size;
#   - pasting PASTE_LINES (default 10,000) new lines at the end of the memo
#     with Ctrl+V: time until the board shows their tasks, the longest stall
#     of the event loop meanwhile, peak memory, the processor time of every
#     thread in the 30 s after the board showed them (what the paste leaves
#     running: calendar, enrichment, alarms, the board's later rows), and
#     the memory 8 s after the
#     paste is taken out again (selected and deleted, the board back to the
#     page's tasks), against the memory just before the paste;
#   - the home at rest (default settings, 10 s after it settled): CPU share
#     and wakeups per second over IDLE_MS (default 20,000) milliseconds.
#     The home's periodic work runs every 10 s (exchange poll), 30 s (pulls)
#     and 60 s (expiry check): IDLE_MS=60000 holds each of them at least once.
# MEMO_LINES (default 1000) is the page's length; several lengths
# ("1000 10000") give the start-up rows for each, every one beside the bare
# window measured in the same run; paste and idle use the first length.
# (Not LINES: shells keep the terminal's height there.)
# RUNS (default 5) start-up runs, PASTE_RUNS (default 3) paste runs and
# IDLE_RUNS (default 1) idle runs; the median of each figure is printed. Runs
# on a virtual display when none is set.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZARVO_BUILD_DIR:-build}"
RUNS="${RUNS:-5}"
read -r -a SIZES <<<"${MEMO_LINES:-1000}"
OUTSIDE_RUNS="${OUTSIDE_RUNS:-$RUNS}"
PASTE_RUNS="${PASTE_RUNS:-3}"
IDLE_RUNS="${IDLE_RUNS:-1}"
TYPE_RUNS="${TYPE_RUNS:-3}"
TYPE_KEYS="${TYPE_KEYS:-100}"
TYPE_FROM_MS="${TYPE_FROM_MS:-1000}"
PASTE_LINES="${PASTE_LINES:-10000}"
IDLE_MS="${IDLE_MS:-20000}"
# A run's time limit leaves room for a long idle sample beside start-up.
RUN_LIMIT_S=$((180 + IDLE_MS / 1000))
BARE_LIMIT_S=$((60 + IDLE_MS / 1000))

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$@"
fi

cmake --build "$BUILD_DIR" --target zarvo zarvo-devserver bare_qt_window outside_probe >/dev/null
# ZARVO_APP measures another build of the app (an earlier one, say) the same way.
APP="${ZARVO_APP:-$PWD/$BUILD_DIR/src/zarvo}"
BARE="$PWD/$BUILD_DIR/bench/bare_qt_window"
OUTSIDE="$PWD/$BUILD_DIR/bench/outside_probe"
SERVER="$PWD/$BUILD_DIR/devserver/zarvo-devserver"

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  stop_server
  # KEEP_WORK=1 leaves the runs' logs (app.err: the probe's per-second
  # processor time after a paste, the app's own log) for a look afterwards.
  if [ "${KEEP_WORK:-0}" = 1 ]; then echo "[home] the runs' files stay in $WORK" >&2; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# Memo lines of the kinds the parser tells apart, each distinct.
memo_lines() {
  awk -v n="$1" -v off="$2" 'BEGIN {
    split("D-3 발표 준비 %d|meeting with team %d tomorrow|12/25 파티 준비 %d|buy groceries %d|오후 3시 회의 %d|- [ ] write report %d", k, "|");
    for (i = 0; i < n; i++) printf(k[i % 6 + 1] "\n", off + i);
  }'
}
memo_lines "$PASTE_LINES" 100000 >"$WORK/paste.txt"

# The stand-in, on a free loopback port, over the given database.
start_server() {
  stop_server
  rm -f "$WORK/port"
  "$SERVER" --port 0 --db "$1" --port-file "$WORK/port" >>"$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$WORK/port" ] && break
    sleep 0.05
  done
  [ -s "$WORK/port" ] || { echo "[home] the stand-in did not start" >&2; exit 1; }
  export ZARVO_DEV_SERVER="http://127.0.0.1:$(cat "$WORK/port")"
}
stop_server() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
  fi
}
export ZARVO_GOOGLE_CLIENT_ID="zarvo-dev-client"
export ZARVO_GOOGLE_CLIENT_SECRET="zarvo-dev-secret"
export ZARVO_BROWSER_OPENER="$PWD/tools/consent_browser"
export ZARVO_STARTUP_PROBE=1

# One signed-in profile for each page length, made once; every run starts
# from a fresh copy of it. The stand-in's state right after seeding goes
# with it: every run starts from a copy of both, so that what one run wrote
# (a cleared memo pushed to the cloud) never reaches the next.
make_profile() {
  local n="$1" profile="$WORK/profile-$1"
  memo_lines "$n" 0 >"$WORK/seed-$n.txt"
  rm -f "$WORK/devserver.sqlite"
  start_server "$WORK/devserver.sqlite"
  mkdir -p "$profile/.local/share/zarvo"
  # A returning user: a page of a thousand tasks is not a first run, so the
  # getting-started guide was seen and closed before.
  printf '{"zarvo_first_launch_done":true,"zarvo_onboarding_done":true}' >"$profile/.local/share/zarvo/preferences.json"
  if ! HOME="$profile" ZARVO_PROBE_SIGN_IN=1 ZARVO_PROBE_SEED_FILE="$WORK/seed-$n.txt" \
    timeout 120 "$APP" >"$WORK/seed.out" 2>"$WORK/seed.err" || ! grep -q '^seeded-lines' "$WORK/seed.out"; then
    echo "[home] could not sign in and seed the profile of $n lines; see below" >&2
    tail -20 "$WORK/seed.err" >&2
    exit 1
  fi
  stop_server
  cp "$WORK/devserver.sqlite" "$WORK/seeded-$n.sqlite"
}
for n in "${SIZES[@]}"; do make_profile "$n"; done
# The length the runs below use.
use_size() {
  PROFILE="$WORK/profile-$1"
  SEEDED="$WORK/seeded-$1.sqlite"
}

# Runs a program with the given environment and prints its figures, each
# line "name value", with "start-epoch-ms" first.
run_app() {
  local home="$WORK/run"
  rm -rf "$home"
  cp -a "$PROFILE" "$home"
  cp "$SEEDED" "$WORK/run.sqlite"
  start_server "$WORK/run.sqlite" >&2
  echo "start-epoch-ms $(date +%s%3N)"
  HOME="$home" timeout "$RUN_LIMIT_S" env "$@" ${WRAP:-} "$APP" 2>>"$WORK/app.err" || true
  # This runs in a subshell: its stand-in goes with it.
  stop_server
}
run_bare() {
  echo "start-epoch-ms $(date +%s%3N)"
  timeout "$BARE_LIMIT_S" env "$@" ${WRAP:-} "$BARE" 2>>"$WORK/bare.err" || true
}

# The value of a figure in one run's output.
fig() { awk -v k="$1" '$1 == k {print $2; exit}' <<<"$2"; }
# The median of the numbers on stdin.
median() { sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else print v[int((NR+1)/2)]}'; }

declare -A SAMPLES=()
# Adds a sample; a run that did not report the figure adds nothing.
add() { [ -n "$2" ] && SAMPLES[$1]+="$2"$'\n'; return 0; }
# Milliseconds between two epoch figures, empty when one is missing.
since() { [ -n "$1" ] && [ -n "$2" ] && echo $(( $1 - $2 )); return 0; }

for n in "${SIZES[@]}"; do
  use_size "$n"
  for _ in $(seq 1 "$RUNS"); do
    out="$(run_app)"
    start="$(fig start-epoch-ms "$out")"
    add app_splash_$n "$(since "$(fig first-paint-epoch-ms "$out")" "$start")"
    add app_home_paint_$n "$(since "$(fig home-paint-epoch-ms "$out")" "$start")"
    add app_home_visible_$n "$(since "$(fig home-visible-epoch-ms "$out")" "$start")"
    add app_home_$n "$(since "$(fig home-interactive-epoch-ms "$out")" "$start")"
    add app_home_cpu_$n "$(fig home-interactive-cpu-ms "$out")"
    add app_home_cpu_tasks_$n "$(fig home-interactive-task-count "$out")"
    add app_home_settle_$n "$(fig home-settle-max-stall-ms "$out")"
    add app_home_rss_$n "$(fig home-peak-rss-kb "$out")"
    add app_home_rss_now_$n "$(fig home-rss-kb "$out")"
    add app_home_tasks_$n "$(fig home-task-count "$out")"
    out="$(run_bare)"
    start="$(fig start-epoch-ms "$out")"
    add bare_paint_$n "$(since "$(fig first-paint-epoch-ms "$out")" "$start")"
    add bare_interactive_$n "$(since "$(fig interactive-epoch-ms "$out")" "$start")"
    add bare_cpu_$n "$(fig interactive-cpu-ms "$out")"
    add bare_settle_$n "$(fig settle-max-stall-ms "$out")"
    add bare_rss_$n "$(fig peak-rss-kb "$out")"
  done

  # The outside probe's own start figure is taken just before it starts the
  # program; the answer is the first key the program's editor answered.
  for _ in $(seq 1 "$OUTSIDE_RUNS"); do
    out="$(WRAP="$OUTSIDE" run_app)"
    add app_outside_window_$n "$(since "$(fig outside-window-epoch-ms "$out")" "$(fig outside-start-epoch-ms "$out")")"
    add app_outside_answer_$n "$(since "$(fig outside-key-answered-epoch-ms "$out")" "$(fig outside-start-epoch-ms "$out")")"
    out="$(WRAP="$OUTSIDE" run_bare)"
    add bare_outside_window_$n "$(since "$(fig outside-window-epoch-ms "$out")" "$(fig outside-start-epoch-ms "$out")")"
    add bare_outside_answer_$n "$(since "$(fig outside-key-answered-epoch-ms "$out")" "$(fig outside-start-epoch-ms "$out")")"
  done

  for _ in $(seq 1 "$TYPE_RUNS"); do
    out="$(run_app ZARVO_PROBE_TYPE_KEYS="$TYPE_KEYS" ZARVO_PROBE_TYPE_FROM_MS="$TYPE_FROM_MS")"
    add app_typing_wait_$n "$(fig typing-max-wait-ms "$out")"
    add app_typing_turn_$n "$(fig typing-longest-turn-cpu-tenths-ms "$out")"
    add app_peak20_$n "$(fig peak-20s-rss-kb "$out")"
    out="$(run_bare BARE_TYPE_KEYS="$TYPE_KEYS" BARE_TYPE_FROM_MS="$TYPE_FROM_MS" BARE_TEXT_FILE="$WORK/seed-$n.txt")"
    add bare_typing_wait_$n "$(fig typing-max-wait-ms "$out")"
    add bare_typing_turn_$n "$(fig typing-longest-turn-cpu-tenths-ms "$out")"
    add bare_peak20_$n "$(fig peak-20s-rss-kb "$out")"
  done
done

# Paste and idle runs start from the first length.
use_size "${SIZES[0]}"
for _ in $(seq 1 "$PASTE_RUNS"); do
  out="$(run_app ZARVO_PROBE_PASTE_FILE="$WORK/paste.txt")"
  for k in home-rss-kb before-paste-rss-kb paste-board-ms paste-analysis-start-ms paste-editor-ms paste-max-stall-ms paste-task-count paste-peak-rss-kb cleared-rss-kb paste-cpu-10s-ms paste-cpu-after-10s-permille paste-busy-s; do
    add "app_$k" "$(fig "$k" "$out")"
  done
  out="$(run_bare BARE_PASTE_FILE="$WORK/paste.txt")"
  for k in paste-ms paste-max-stall-ms paste-peak-rss-kb cleared-rss-kb paste-cpu-10s-ms paste-cpu-after-10s-permille paste-busy-s; do
    add "bare_$k" "$(fig "$k" "$out")"
  done
done

for _ in $(seq 1 "$IDLE_RUNS"); do
  out="$(run_app ZARVO_PROBE_IDLE_MS="$IDLE_MS")"
  for k in idle-cpu-permille idle-main-wakeups-per-10s idle-all-wakeups-per-10s; do
    add "app_$k" "$(fig "$k" "$out")"
  done
  out="$(run_bare BARE_IDLE_MS="$IDLE_MS")"
  for k in idle-cpu-permille idle-main-wakeups-per-10s idle-all-wakeups-per-10s; do
    add "bare_$k" "$(fig "$k" "$out")"
  done
done

m() { printf '%s' "${SAMPLES[$1]:-}" | { grep -v '^$' || true; } | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf("%.2f", a / b); else print "n/a" }'; }
mb() { awk -v k="$1" 'BEGIN { printf("%.1f", k / 1024) }'; }
row() { printf '%-58s %10s %10s %8s\n' "$1" "$2" "$3" "$4"; }
tenth() { awk -v v="$1" 'BEGIN { if (v == "nan" || v == "") print "nan"; else printf("%.1f", v / 10) }'; }

echo "Whole-app figures, medians of $RUNS start-up, $TYPE_RUNS typing and $PASTE_RUNS paste runs ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
echo "Each row beside the bare Qt window's figure of the same kind, measured in the same run."
row "figure" "zarvo" "bare Qt" "ratio"
for n in "${SIZES[@]}"; do
  echo "-- a page of $n lines"
  a=$(m app_splash_$n); b=$(m bare_paint_$n)
  row "start to first painted splash (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_home_paint_$n)
  row "start to home's 1st frame (fade-in), $(m app_home_tasks_$n) tasks (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_home_visible_$n)
  row "start to home visible: its fade-in ended (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_home_$n); b=$(m bare_interactive_$n)
  row "start to interactive home: a posted key answered (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_home_cpu_$n); b=$(m bare_cpu_$n)
  row "  main thread's processor time until then (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  # The board lays out the page's tasks before that key when they were read
  # in time for the first frame, after it otherwise: runs of both kinds
  # differ by that layout.
  row "  tasks on the board by then (runs: $(printf '%s' "${SAMPLES[app_home_cpu_tasks_$n]:-}" | tr '\n' ' ' | sed 's/ $//'))" "$(m app_home_cpu_tasks_$n)" "" ""
  a=$(m app_outside_window_$n); b=$(m bare_outside_window_$n)
  row "start to its window shown, seen from outside (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_outside_answer_$n); b=$(m bare_outside_answer_$n)
  row "start to a real X key answered, seen from outside (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_home_settle_$n); b=$(m bare_settle_$n)
  row "  longest stall in the 3 s after (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_home_rss_$n); b=$(m bare_rss_$n)
  row "peak memory at that home screen, 3 s after (MB)" "$(mb "$a")" "$(mb "$b")" "$(ratio "$a" "$b")"
  a=$(m app_home_rss_now_$n)
  row "  of which resident then (MB)" "$(mb "$a")" "$(mb "$b")" "$(ratio "$a" "$b")"
  if [ "$TYPE_RUNS" -gt 0 ]; then
    a=$(m app_typing_wait_$n); b=$(m bare_typing_wait_$n)
    if [ "$TYPE_FROM_MS" -gt 0 ]; then from="from ${TYPE_FROM_MS} ms"; else from="from the home's input"; fi
    row "typing $TYPE_KEYS keys $from: longest key wait (ms)" "$a" "$b" "$(ratio "$a" "$b")"
    a=$(m app_typing_turn_$n); b=$(m bare_typing_turn_$n)
    row "  longest loop turn meanwhile, main thread's processor (ms)" "$(tenth "$a")" "$(tenth "$b")" "$(ratio "$a" "$b")"
    a=$(m app_peak20_$n); b=$(m bare_peak20_$n)
    row "  peak memory in the first 20 s, keys typed (MB)" "$(mb "$a")" "$(mb "$b")" "$(ratio "$a" "$b")"
  fi
done
if [ "$PASTE_RUNS" -gt 0 ]; then
  a=$(m app_paste-board-ms); b=$(m bare_paste-ms)
  row "Ctrl+V $PASTE_LINES lines: board shows $(m app_paste-task-count) tasks (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  row "  of which waiting for the analysis to start (ms)" "$(m app_paste-analysis-start-ms)" "0" "n/a"
  row "  the paste into the memo editor itself (ms)" "$(m app_paste-editor-ms)" "$(m bare_paste-ms)" "$(ratio "$(m app_paste-editor-ms)" "$(m bare_paste-ms)")"
  a=$(m app_paste-max-stall-ms); b=$(m bare_paste-max-stall-ms)
  row "  longest event-loop stall meanwhile (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_paste-peak-rss-kb); b=$(m bare_paste-peak-rss-kb)
  row "  peak memory after the paste (MB)" "$(mb "$a")" "$(mb "$b")" "$(ratio "$a" "$b")"
  a=$(m app_paste-cpu-10s-ms); b=$(m bare_paste-cpu-10s-ms)
  row "  CPU in the 10 s after the board shows them (ms)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_paste-cpu-after-10s-permille); b=$(m bare_paste-cpu-after-10s-permille)
  row "  CPU in the 20 s after those (%, goal under 1)" "$(tenth "$a")" "$(tenth "$b")" "$(ratio "$a" "$b")"
  a=$(m app_paste-busy-s); b=$(m bare_paste-busy-s)
  row "  seconds until the last second of 1 % or more (goal 10)" "$a" "$b" "$(ratio "$a" "$b")"
  a=$(m app_cleared-rss-kb); b=$(m bare_cleared-rss-kb)
  row "  memory 8 s after taking the paste out (MB)" "$(mb "$a")" "$(mb "$b")" "$(ratio "$a" "$b")"
  a=$(m app_cleared-rss-kb); b=$(m app_before-paste-rss-kb)
  echo "zarvo's memory 8 s after taking the paste out against just before it: $(mb "$a") MB vs $(mb "$b") MB (ratio $(ratio "$a" "$b"); goal at most 1.10)"
fi
if [ "$IDLE_RUNS" -gt 0 ]; then
  a=$(m app_idle-cpu-permille); b=$(m bare_idle-cpu-permille)
  row "idle at home, $((IDLE_MS / 1000)) s: CPU (%)" "$(tenth "$a")" "$(tenth "$b")" "$(ratio "$a" "$b")"
  a=$(m app_idle-main-wakeups-per-10s); b=$(m bare_idle-main-wakeups-per-10s)
  row "  wakeups per second, main thread" "$(tenth "$a")" "$(tenth "$b")" "$(ratio "$a" "$b")"
  a=$(m app_idle-all-wakeups-per-10s); b=$(m bare_idle-all-wakeups-per-10s)
  row "  wakeups per second, all threads" "$(tenth "$a")" "$(tenth "$b")" "$(ratio "$a" "$b")"
  # The probe sums the threads alive at each end of the window: a thread that
  # ended inside it (an idle pooled thread expires after 30 s) takes its
  # whole count away, and the sum can fall below the main thread's alone.
  if awk -v all="$a" -v main="$(m app_idle-main-wakeups-per-10s)" 'BEGIN { exit !(all != "nan" && all + 0 < main + 0) }'; then
    echo "  (all threads below the main thread: a thread ended during the sample; the figure is not valid)"
  fi
fi
