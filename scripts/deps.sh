#!/usr/bin/env bash
# Installs the Debian 12 packages Kestrava needs; skips what is present.
#   scripts/deps.sh          what building and running need
#   scripts/deps.sh --test   that, and what the tests and benchmarks need
#   scripts/deps.sh --bench  the test set, and the libraries the containers bench compares with
#   scripts/deps.sh --keyring   that, and a D-Bus session bus with a keyring daemon (run.sh where no
#                               desktop session runs: the secret store keeps the sign-in there)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Building and running (xvfb runs the program where there is no display).
BUILD_PKGS=(build-essential cmake ninja-build ccache pkg-config
            qt6-base-dev qt6-base-dev-tools libqt6svg6 qcoro-qt6-dev qtkeychain-qt6-dev
            libgl-dev libsqlite3-dev libicu-dev zlib1g-dev openssl xvfb xauth)
# Tests and benchmarks only: the test frameworks; a private D-Bus session with a keyring daemon for
# the secret-store tests; OCR of Malayalam receipt pictures and statement pages as PNG; a window
# manager for the real-screen test; mingw-w64 and wine for the Windows program's checks, which
# drive it with xdotool, read its window with xprop (x11-utils), its book with sqlite3, and the
# screen with python3.
TEST_PKGS=(libgtest-dev libgmock-dev libbenchmark-dev dbus gnome-keyring libsecret-tools
           tesseract-ocr tesseract-ocr-mal poppler-utils openbox mingw-w64 wine
           xdotool x11-utils sqlite3 python3)

# The flat maps and the thread pool bench/containers_bench sets beside our own.
BENCH_PKGS=(libabsl-dev robin-map-dev libtbb-dev)

# The secret store's session where no desktop provides one.
KEYRING_PKGS=(dbus gnome-keyring)

PKGS=("${BUILD_PKGS[@]}")
case "${1:-}" in
  --test) PKGS+=("${TEST_PKGS[@]}") ;;
  --bench) PKGS+=("${TEST_PKGS[@]}" "${BENCH_PKGS[@]}") ;;
  --keyring) PKGS+=("${KEYRING_PKGS[@]}") ;;
esac

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Measured on fresh Debian 12 roots.
case "${1:-}" in
  --test|--bench) size="438 packages: 631 MB to download, 3.0 GB of disk"
                  build="test.sh took 13 minutes in all on 4 cores, installing included" ;;
  --keyring) size="250 packages (205 MB to download, 812 MB of disk) and roughly 60 more for the keyring"
             build="run.sh builds less than test.sh, which took 13 minutes in all on 4 cores" ;;
  *) size="250 packages: 205 MB to download, 812 MB of disk"
     build="run.sh builds less than test.sh, which took 13 minutes in all on 4 cores" ;;
esac
rights="running as root"
[ "$(id -u)" -ne 0 ] && rights="through sudo, which may ask for your password"
cat <<MSG
Kestrava needs ${#missing[@]} Debian packages that are not installed yet:
  ${missing[*]}
With what they depend on, a fresh Debian 12 gets $size (less when some are present), and the
build follows ($build; ccache makes later builds much shorter). Installing needs root rights
($rights).
MSG
phase "installing packages: updating the package lists" deps-update.log as_root apt-get update
phase "installing packages: downloading and unpacking" deps-install.log \
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
