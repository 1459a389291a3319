#!/bin/sh
# Builds the parser fuzz target with clang and runs it for N seconds (default 300).
#   scripts/fuzz.sh [seconds]
set -eu
seconds="${1:-300}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRAVA_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${KESTRAVA_FUZZ_JOBS:-3}"

bash "$root/scripts/deps.sh"
# clang and its fuzzer runtime are only needed here.
for p in clang libclang-rt-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
    break
  fi
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTRAVA_FUZZ=ON -DKESTRAVA_TESTS=OFF >/dev/null
ninja -C "$build" -j"$jobs" fuzz_parsers

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
# A few seeds in the shapes the parsers expect.
printf '12.5 TM @ 40' >"$corpus/seed-entry"
printf ' -2.05 ' >"$corpus/seed-money"
printf '1,00,000.5' >"$corpus/seed-grouped"
printf '.25' >"$corpus/seed-weight"

"$build/fuzz/fuzz_parsers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
