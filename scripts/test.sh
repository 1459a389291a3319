#!/usr/bin/env bash
# Builds everything with ASan + UBSan and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bash scripts/deps.sh --test
# Fresh clones in other folders still hit the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Line tables only (-g1): the sanitizers' reports need no more, and full debug info made the
# build folder three times the size, more than CI's disk had room for.
phase "configuring (Debug, ASan + UBSan)" test-configure.log \
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRAVA_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
phase "building" test-build.log cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
phase "testing" test-run.log ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 600
grep -E "tests passed|tests failed" build-logs/test-run.log
# The Windows program's check needs the prefix scripts/windows-deps.sh builds; say so when it is not there.
bash scripts/windows-deps.sh --print >/dev/null ||
  echo "The Windows program check under wine was skipped: no Windows toolchain prefix (scripts/windows-deps.sh builds it)."
