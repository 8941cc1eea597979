#!/usr/bin/env bash
# Whole-process start-up figures: time from process start to the first
# painted splash, and peak resident memory once the login screen is up,
# each beside the bare Qt window (bench/bare_qt_window) measured in the same
# run, run for run. Runs the built app RUNS times (default 5) against a
# fresh, non-first-launch profile; prints medians.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZARVO_BUILD_DIR:-build}"
APP="$PWD/$BUILD_DIR/src/zarvo"
BARE="$PWD/$BUILD_DIR/bench/bare_qt_window"
RUNS="${RUNS:-5}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: run this script again on a virtual one.
  exec xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$@"
fi

cmake --build "$BUILD_DIR" --target zarvo bare_qt_window >/dev/null

# "milliseconds-to-first-paint peak-rss-kb" of one app run.
measure_app() {
  local home start out paint rss
  home="$(mktemp -d)"
  mkdir -p "$home/.local/share/zarvo"
  printf '{"zarvo_first_launch_done":true}' >"$home/.local/share/zarvo/preferences.json"
  start=$(date +%s%3N)
  out=$(HOME="$home" ZARVO_STARTUP_PROBE=1 timeout 60 "$APP" 2>/dev/null || true)
  paint=$(awk '/^first-paint-epoch-ms/ {print $2; exit}' <<<"$out")
  rss=$(awk '/^peak-rss-kb/ {print $2; exit}' <<<"$out")
  echo "$((${paint:-0} - start)) ${rss:-0}"
  rm -rf "$home"
}

# The same figures of one bare-window run.
measure_bare() {
  local start out paint rss
  start=$(date +%s%3N)
  out=$(timeout 60 "$BARE" 2>/dev/null || true)
  paint=$(awk '/^first-paint-epoch-ms/ {print $2; exit}' <<<"$out")
  rss=$(awk '/^peak-rss-kb/ {print $2; exit}' <<<"$out")
  echo "$((${paint:-0} - start)) ${rss:-0}"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf("%.2f", a / b); else print "n/a" }'; }
mb() { awk -v k="$1" 'BEGIN { printf("%.1f", k / 1024) }'; }

app_ms=""; app_rss=""; bare_ms=""; bare_rss=""
for _ in $(seq 1 "$RUNS"); do
  read -r ms rss < <(measure_app)
  app_ms+="$ms"$'\n'; app_rss+="$rss"$'\n'
  read -r ms rss < <(measure_bare)
  bare_ms+="$ms"$'\n'; bare_rss+="$rss"$'\n'
done

a=$(printf '%s' "$app_ms" | median); b=$(printf '%s' "$bare_ms" | median)
ar=$(printf '%s' "$app_rss" | median); br=$(printf '%s' "$bare_rss" | median)
echo "Start-up, medians of $RUNS runs ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-44s %10s %10s %8s\n' "figure" "zarvo" "bare Qt" "ratio"
printf '%-44s %10s %10s %8s\n' "start to first painted splash (ms)" "$a" "$b" "$(ratio "$a" "$b")"
printf '%-44s %10s %10s %8s\n' "peak memory, login screen / bare (MB)" "$(mb "$ar")" "$(mb "$br")" "$(ratio "$ar" "$br")"
