#!/usr/bin/env bash
# Builds the program (Release) and runs it on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
# Without a desktop session the window goes to a virtual display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a ./build-release/kestrava "$@"
fi
exec ./build-release/kestrava "$@"
