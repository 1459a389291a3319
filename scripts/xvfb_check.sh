#!/usr/bin/env bash
# Runs the real-screen tests (tests/runner/real_screen*_test.cpp; keys through xdotool) on a 1280 × 720 X screen with a
# window manager: Xvfb plus openbox. Usage: scripts/xvfb_check.sh [build folder], by default the
# folder scripts/test.sh builds.
set -euo pipefail
build=${1:-"$(cd "$(dirname "$0")/.." && pwd)/build-test"}
command -v Xvfb >/dev/null && command -v openbox >/dev/null && command -v xdotool >/dev/null ||
  { echo "SKIPPED: needs xvfb, openbox and xdotool"; exit 77; }
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$build/tests/test_runner" --gtest_filter='RealScreen.*'
