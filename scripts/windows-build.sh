#!/usr/bin/env bash
# Cross-builds the Windows program (the runner kestrava.exe and the application library
# data\app.so) against the prefix of scripts/windows-deps.sh (which it builds first when missing)
# and makes the folder a Windows user unpacks and runs, and its zip:
#   <out>/Kestrava/            kestrava.exe, data\app.so, the DLLs they load, the Qt plugins
#   <out>/Kestrava-windows.zip
# Usage: scripts/windows-build.sh [out folder, default build-windows-cross]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$KESTRAVA_ROOT"
out="$(mkdir -p "${1:-$root/build-windows-cross}" && cd "${1:-$root/build-windows-cross}" && pwd)"

prefix="$(bash "$root/scripts/windows-deps.sh" --print || true)"
if [ -z "$prefix" ]; then
  bash "$root/scripts/windows-deps.sh"
  prefix="$(bash "$root/scripts/windows-deps.sh" --print)"
fi
export KESTRAVA_WINDOWS_PREFIX="$prefix"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

build="$out/build"
phase "Windows program: configuring (Release, mingw-w64)" windows-configure.log \
  cmake -S "$root" -B "$build" --preset windows-cross
phase "Windows program: building" windows-build.log cmake --build "$build" -j"${JOBS:-$(nproc)}"

# The folder: the two built files, the Qt plugins the program needs (the Windows platform, the
# native style, TLS through Schannel), and every DLL of the prefix these load, found by walking
# their imports; Windows' own DLLs are not in the prefix and stay out.
dist="$out/Kestrava"
rm -rf "$dist" "$out/Kestrava-windows.zip"
mkdir -p "$dist/data" "$dist/platforms" "$dist/styles" "$dist/tls"
cp "$build/kestrava.exe" "$dist/"
cp "$build/data/app.so" "$dist/data/"
cp "$prefix/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp "$prefix/plugins/tls/qschannelbackend.dll" "$dist/tls/"
objdump=x86_64-w64-mingw32-objdump
unscanned=("$dist/kestrava.exe" "$dist/data/app.so" "$dist"/platforms/*.dll "$dist"/styles/*.dll "$dist"/tls/*.dll)
while [ ${#unscanned[@]} -gt 0 ]; do
  f="${unscanned[0]}"; unscanned=("${unscanned[@]:1}")
  for dll in $($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$dist/$dll" ] && continue
    [ -f "$prefix/bin/$dll" ] || continue
    cp "$prefix/bin/$dll" "$dist/"
    unscanned+=("$dist/$dll")
  done
done
x86_64-w64-mingw32-strip --strip-unneeded "$dist"/*.dll "$dist"/*/*.dll "$dist/data/app.so" "$dist/kestrava.exe"
(cd "$out" && zip -qr Kestrava-windows.zip Kestrava)
echo "Windows program: $dist ($(du -sh "$dist" | cut -f1)), $out/Kestrava-windows.zip ($(du -h "$out/Kestrava-windows.zip" | cut -f1))"
