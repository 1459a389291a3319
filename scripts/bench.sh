#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every benchmark program, printing their figures.
# KESTRAVA_BENCH_SMALL=1 limits the generated books to the one-year book.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_BENCH=ON -DKESTRAVA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
status=0
for program in build-bench/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
