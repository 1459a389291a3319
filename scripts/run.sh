#!/usr/bin/env bash
# Builds the program and the stand-in shop service (Release), starts the service unless it is
# already running, and runs the program pointed at it (in a private D-Bus session with the
# user's keyring where no desktop session bus runs). The stand-in sends no SMS: sign-in codes
# appear on this console and in the service's console.log.
#   KESTRAVA_SERVICE_PORT (default 8443), KESTRAVA_SERVICE_DATA (default ~/.local/share/kestrava-service)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
# Without a session bus (no desktop session) the secret store, which keeps the sign-in, has
# nothing to talk to: the program then runs in a private D-Bus session with the user's keyring.
no_session_bus=false
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  no_session_bus=true
  bash scripts/deps.sh --keyring
else
  bash scripts/deps.sh
fi
export CCACHE_BASEDIR="$PWD"
phase "configuring (Release)" run-configure.log \
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVA_TESTS=OFF
phase "building" run-build.log cmake --build build-release -j"$(nproc)"

service_data="${KESTRAVA_SERVICE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kestrava-service}"
port="${KESTRAVA_SERVICE_PORT:-8443}"
certs="$service_data/certs"
# The service's folder holds every shop's rows, the sign-in state and the codes on its console:
# this user's alone, whatever the umask (also a folder or console.log an earlier run left open).
(umask 077 && mkdir -p "$service_data")
chmod 700 "$service_data"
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
  (umask 077 && touch "$service_data/console.log")
  chmod 600 "$service_data/console.log"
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

# The private session: a D-Bus session bus for as long as the program runs, and gnome-keyring
# with the user's own keyring (in ~/.local/share/keyrings), unlocked with a password typed here
# (the first time it becomes the new keyring's password). The password goes to the keyring
# through a pipe only. With no password the keyring stays locked, nothing can keep the sign-in,
# and the sign-in sheet says so; the session is never written anywhere else.
launch=()
password=""
if $no_session_bus; then
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kestrava-run-XXXXXX")"
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
  echo "==> no desktop session bus: starting a private one with your keyring, which keeps the sign-in"
  if [ -t 0 ]; then
    read -r -s -p "    Keyring password (on first use, the password of the new keyring; empty: keep no sign-in): " password || true
    echo
  fi
  launch=(dbus-run-session -- sh -c '
    IFS= read -r pw || true
    if [ -n "$pw" ]; then
      printf "%s" "$pw" | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1
    else
      gnome-keyring-daemon --start --daemonize --components=secrets >/dev/null 2>&1
    fi || echo "The keyring did not start: the sign-in cannot be kept." >&2
    unset pw
    exec "$@" </dev/null' sh)
fi
run_program() {
  if [ ${#launch[@]} -gt 0 ]; then
    # Through a pipe, never a file: the password is not written anywhere.
    printf '%s\n' "$password" | "${launch[@]}" "$@"
    exit "${PIPESTATUS[1]}"
  fi
  exec "$@"
}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
==> running Kestrava on a virtual X display (xvfb-run): there is no desktop session here, so no
    window will appear. The program is running and keeps its book in your documents folder;
    this only shows that it starts. To see and use it, run this script again from a desktop
    session (or with DISPLAY set). Press Ctrl+C to stop it.
MSG
  run_program xvfb-run -a ./build-release/kestrava "$@"
fi
echo "==> running Kestrava (close its window to stop it)"
run_program ./build-release/kestrava "$@"
