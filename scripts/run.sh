#!/usr/bin/env bash
# Builds the program and the stand-in shop service (Release), starts the service unless it is
# already running, and runs the program pointed at it. The stand-in sends no SMS: sign-in codes
# appear on this console and in the service's console.log.
#   KESTRAVA_SERVICE_PORT (default 8443), KESTRAVA_SERVICE_DATA (default ~/.local/share/kestrava-service)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"

service_data="${KESTRAVA_SERVICE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kestrava-service}"
port="${KESTRAVA_SERVICE_PORT:-8443}"
certs="$service_data/certs"
mkdir -p "$service_data"
sh scripts/make-certs.sh "$certs"

# The running service's pid and port, from the file it writes once it listens.
info_value() {
  [ -f "$service_data/service.json" ] || return 0
  sed -n "s/.*\"$1\": *\([0-9][0-9]*\).*/\1/p" "$service_data/service.json" | head -n 1
}
pid="$(info_value pid)"
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && grep -q kestrava-service "/proc/$pid/cmdline" 2>/dev/null; then
  port="$(info_value port)"
  echo "The stand-in shop service is already running on https://127.0.0.1:$port (codes in $service_data/console.log)."
else
  rm -f "$service_data/service.json"
  echo "Starting the stand-in shop service on https://127.0.0.1:$port; sign-in codes are printed here."
  ./build-release/service/kestrava-service --data-dir "$service_data" --cert-dir "$certs" --port "$port" 2>&1 |
    tee -a "$service_data/console.log" &
  for _ in $(seq 1 100); do
    [ -f "$service_data/service.json" ] && break
    sleep 0.1
  done
  if [ ! -f "$service_data/service.json" ]; then
    echo "The stand-in shop service did not start; see $service_data/console.log." >&2
    exit 1
  fi
fi

# The program trusts the local CA through its setting; TLS is never weakened.
export KESTRAVA_SERVER_URL="https://127.0.0.1:$port"
export KESTRAVA_CA_FILE="$certs/ca.pem"
# Without a desktop session the window goes to a virtual display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a ./build-release/kestrava "$@"
fi
exec ./build-release/kestrava "$@"
