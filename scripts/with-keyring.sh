#!/bin/sh
# Runs a command inside a private D-Bus session with its own gnome-keyring, unlocked with an
# empty password, in a throwaway home: the tests never touch the user's own keyring.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrava-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" KESTRAVA_KEYRING_TEST=1
exec dbus-run-session -- sh -c 'echo "" | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1 && exec "$@"' sh "$@"
