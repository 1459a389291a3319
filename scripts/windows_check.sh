#!/usr/bin/env bash
# Cross-builds the Windows program and its Win32 support with mingw-w64 and runs the checks under
# wine on a virtual display, in a fresh wine prefix. Exits 77 (skipped) when wine cannot start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-windows}"
mkdir -p "$out/data"
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-windres wine xvfb-run; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
src="$root/runner"
cxx=(x86_64-w64-mingw32-g++ -std=c++20 -O1 -Wall -Wextra -static)
libs=(-ldwmapi -lole32 -lshell32 -lgdi32)
x86_64-w64-mingw32-windres -I "$src/windows" "$src/windows/kestrava.rc" -O coff -o "$out/kestrava_res.o"
"${cxx[@]}" -municode -mwindows -o "$out/kestrava.exe" "$src/main.cpp" "$src/windows/win32_support.cpp" \
  "$out/kestrava_res.o" "${libs[@]}"
"${cxx[@]}" -municode -o "$out/win32_support_test.exe" "$src/windows/tests/win32_support_test.cpp" \
  "$src/windows/win32_support.cpp" "$out/kestrava_res.o" "${libs[@]}"
"${cxx[@]}" -shared -o "$out/data/app.so" "$src/windows/tests/stub_app.cpp" "$src/windows/win32_support.cpp" \
  "${libs[@]}"

passed=0; failed=0
check() { if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi; }

# The version block is stored as UTF-16 strings.
strings -el "$out/kestrava.exe" > "$out/strings.txt"
for s in "Kestrava" "Morvadel" "kestrava.exe" "1.2.2+22"; do
  check "version string $s" "grep -qxF '$s' '$out/strings.txt'"
done
check "manifest asks for per-monitor v2" "grep -q PerMonitorV2 <(strings '$out/kestrava.exe')"

export WINEPREFIX; WINEPREFIX="$(mktemp -d)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
xrun=(xvfb-run -a -s "-screen 0 2560x1600x24")
if ! "${xrun[@]}" wine cmd /c exit 0 >/dev/null 2>&1; then
  echo "SKIPPED: wine cannot start here"; exit 77
fi
# The display's DPI for the whole check: 144, so every frame is scaled by 1.5.
"${xrun[@]}" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 || true

cd "$out"
set +e
EXPECT_DPI=144 "${xrun[@]}" wine win32_support_test.exe > support.log 2>&1
code=$?
cat support.log | grep -E "FAILED|passed" || true
check "Win32 support checks" "[ $code -eq 0 ]"
"${xrun[@]}" wine kestrava.exe one "two words" > run.log 2>&1
code=$?
check "program exits 0 after its window closed (got $code)" "[ $code -eq 0 ]"
check "arguments handed on without the program path" \
  "[ \"\$(tr -d '\r' < stub_args.txt)\" = \"\$(printf '[kestrava]\n[one]\n[two words]')\" ]"
STUB_FAIL=1 "${xrun[@]}" wine kestrava.exe > run.log 2>&1
code=$?
check "program exits 1 when the window cannot be made (got $code)" "[ $code -eq 1 ]"
mv data/app.so data/app.so.off
"${xrun[@]}" wine kestrava.exe > run.log 2>&1
code=$?
mv data/app.so.off data/app.so
check "program exits 1 without its application library (got $code)" "[ $code -eq 1 ]"
set -e
echo "windows runner: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
