#!/usr/bin/env bash
# Installs the Debian 12 packages the build and tests need; skips what is present.
set -euo pipefail
PKGS=(build-essential cmake ninja-build ccache pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev libqt6svg6 qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev
      libsqlite3-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
      fonts-manrope fonts-noto-core fonts-material-design-icons-iconfont
      xvfb xauth openbox imagemagick dbus gnome-keyring libsecret-tools openssl
      # tests only: OCR of Malayalam receipt pictures, statement pages as PNG; the Windows runner
      tesseract-ocr tesseract-ocr-mal poppler-utils mingw-w64 wine)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
