#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every benchmark program, printing their figures.
# KESTRAVA_BENCH_SMALL=1 limits the generated books to the one-year book.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bash scripts/deps.sh --test
phase "configuring (Release, benchmarks)" bench-configure.log \
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BENCH=ON -DKESTRAVA_TESTS=OFF
phase "building" bench-build.log cmake --build build-bench -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
status=0
for program in build-bench/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
