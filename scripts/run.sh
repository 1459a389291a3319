#!/usr/bin/env bash
# Builds the program (Release) and runs it on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
exec ./build-release/kestrava "$@"
