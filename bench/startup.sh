#!/usr/bin/env bash
# Whole-process start-up figures: time from process start to the first
# painted splash, and peak resident memory once the login screen is up.
# Runs the built app a few times against a fresh, non-first-launch profile.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZARVO_BUILD_DIR:-build}"
APP="$PWD/$BUILD_DIR/src/zarvo"
RUNS="${RUNS:-5}"

measure() {
  local home
  home="$(mktemp -d)"
  mkdir -p "$home/.local/share/zarvo"
  printf '{"zarvo_first_launch_done":true}' > "$home/.local/share/zarvo/preferences.json"
  local start out
  start=$(date +%s%3N)
  out=$(HOME="$home" ZARVO_STARTUP_PROBE=1 "$APP" 2>/dev/null)
  local paint rss
  paint=$(awk '/^first-paint-epoch-ms/ {print $2}' <<<"$out")
  rss=$(awk '/^peak-rss-kb/ {print $2}' <<<"$out")
  echo "$((paint - start)) $rss"
  rm -rf "$home"
}

run_all() {
  for _ in $(seq 1 "$RUNS"); do measure; done | sort -n | awk '
    { ms[NR]=$1; if ($2 > rss) rss=$2 }
    END { printf "first painted splash: median %d ms (min %d, max %d) over %d runs\n", ms[int((NR+1)/2)], ms[1], ms[NR], NR;
          printf "peak resident memory at the login screen: %.1f MB\n", rss/1024 }'
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: run this script again on a virtual one.
  exec xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$@"
else
  run_all
fi
