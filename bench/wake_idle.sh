#!/usr/bin/env bash
# CPU share of the wake listener listening to a silent microphone for
# SECONDS (default 60) of real time. Goal: under 1 % of one core.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZARVO_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target bench_wake_listener >/dev/null
exec "$BUILD_DIR/bench/bench_wake_listener" --idle-seconds="${SECONDS_TO_RUN:-60}"
