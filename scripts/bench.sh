#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every benchmark program, printing their figures.
# KESTRAVA_BENCH_SMALL=1 limits the generated books to the one-year book.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bash scripts/deps.sh --bench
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
# The saves once more with the trades tab listing all time, the longest list a page keeps up.
echo "== program_bench, the trades tab listing all time"
KESTRAVA_BENCH_SCREEN=trades KESTRAVA_BENCH_ONLY=synced KESTRAVA_BENCH_RUNS=1 build-bench/bench/program_bench || status=1
echo "== program_bench, every tab shown once before the summary"
KESTRAVA_BENCH_SCREEN=tour KESTRAVA_BENCH_ONLY=synced KESTRAVA_BENCH_RUNS=1 build-bench/bench/program_bench || status=1
echo "== program_bench, the trades tab listing the book's last day"
KESTRAVA_BENCH_SCREEN=trades-day KESTRAVA_BENCH_ONLY=synced KESTRAVA_BENCH_RUNS=1 build-bench/bench/program_bench || status=1
# The long form of the sync fault runs (the tests run 50 seeds): 1000 seeded runs against the
# stand-in, in a Release build of the data tests. KESTRAVA_SYNC_SEEDS sets another count.
phase "configuring the sync fault runs (Release, data tests)" bench-sync-configure.log \
  cmake -S . -B build-bench-sync -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_TESTS=ON -DKESTRAVA_BENCH=OFF
phase "building the data tests" bench-sync-build.log \
  cmake --build build-bench-sync -j"$(nproc)" --target test_data kestrava-service
echo "== sync fault runs (${KESTRAVA_SYNC_SEEDS:-1000} seeds)"
KESTRAVA_SYNC_SEEDS="${KESTRAVA_SYNC_SEEDS:-1000}" build-bench-sync/tests/test_data \
  --gtest_filter='SyncFaults.*' --gtest_brief=1 || status=1
exit $status
