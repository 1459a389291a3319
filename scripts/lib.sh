# Shared by the scripts: one line per phase on the terminal, the full output in build-logs/.
# Sourced, not run.

KESTRAVA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KESTRAVA_LOGS="$KESTRAVA_ROOT/build-logs"
mkdir -p "$KESTRAVA_LOGS"

# phase NAME LOG COMMAND...: runs COMMAND with its output in build-logs/LOG; on failure shows the
# end of that log and stops.
phase() {
  local name="$1" log="$KESTRAVA_LOGS/$2"
  shift 2
  echo "==> $name (log: ${log#"$KESTRAVA_ROOT"/})"
  if ! "$@" >"$log" 2>&1; then
    echo "!!! $name failed; the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# as_root COMMAND...: runs COMMAND as root, through sudo when needed; sudo drops the caller's
# environment, so the settings apt needs are passed through explicitly.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    env DEBIAN_FRONTEND=noninteractive "$@"
  else
    sudo env DEBIAN_FRONTEND=noninteractive "$@"
  fi
}
