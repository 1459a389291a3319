#!/bin/sh
# Builds the fuzz targets with clang and runs each for N seconds (default 300): the book rules'
# text parsers, then the stand-in service's request readers. A second argument picks one target.
#   scripts/fuzz.sh [seconds] [parsers|service_requests]
set -eu
seconds="${1:-300}"
only="${2:-}"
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
ninja -C "$build" -j"$jobs" fuzz_parsers fuzz_service_requests

if [ -z "$only" ] || [ "$only" = parsers ]; then
  corpus="$build/fuzz-corpus"
  mkdir -p "$corpus"
  # A few seeds in the shapes the parsers expect.
  printf '12.5 TM @ 40' >"$corpus/seed-entry"
  printf ' -2.05 ' >"$corpus/seed-money"
  printf '1,00,000.5' >"$corpus/seed-grouped"
  printf '.25' >"$corpus/seed-weight"
  "$build/fuzz/fuzz_parsers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus"
fi

if [ -z "$only" ] || [ "$only" = service_requests ]; then
  corpus="$build/fuzz-corpus-service"
  mkdir -p "$corpus"
  printf '{"phone":"+919876543210"}' >"$corpus/seed-code"
  printf '{"phone":"+919876543210","code":"123456","device_id":"d","device_name":"pc","platform":"windows","app_version":"1.0+1"}' >"$corpus/seed-verify"
  printf '{"shop_id":"s","name":" Ravi ","place":"Kochi"}' >"$corpus/seed-shop"
  printf '{"rows":{"items":[{"id":"i","updated_at":1,"deleted_at":null,"code":"T"}],"trades":[{"id":"t","updated_at":2,"bill_id":"b"}]}}' >"$corpus/seed-push"
  printf 'cursor=12&limit=500' >"$corpus/seed-pull"
  "$build/fuzz/fuzz_service_requests" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus"
fi
