#!/usr/bin/env bash
# The whole Windows program under wine, on an X screen with a window manager (Xvfb + openbox), in
# fresh wine prefixes, against the stand-in service running here. It cross-builds the program
# with scripts/windows-build.sh, then, driving it by keyboard alone (xdotool) and reading the
# screen back (tesseract):
#   - at 96 dpi: the language page, sign-in with the service's code, the first shop, the items,
#     the home shell; a purchase; the session in wine's Credential Manager, the book in wine's
#     Documents folder read back with sqlite3;
#   - at 144 dpi in the same prefix: the restart opens signed in on the home shell;
#   - the book's file work (book, backup, restore by rename, the before-restore copy) under
#     folder and file names with Malayalam letters and spaces;
#   - a Malayalam system at 144 dpi: the window transparent until its first frame, then opaque;
#     the language page with Malayalam chosen; the window titled "Kestrava";
#   - after a change of the installed fonts (WM_FONTCHANGE) the system's fonts are read again.
# Screenshots of the screen go to <build>/screenshots/windows/. Exits 77 (skipped) with one line
# saying why when the Windows toolchain prefix is missing; with the prefix there, a missing tool
# fails the check (scripts/deps.sh --test installs them all).
# Usage: scripts/windows_program_check.sh <Linux build folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?the Linux build folder}" && pwd)"

skip() { echo "SKIPPED: the Windows program check: $1"; exit 77; }
bash "$root/scripts/windows-deps.sh" --print >/dev/null ||
  skip "no Windows toolchain prefix in the cache (scripts/windows-deps.sh builds it, about an hour)"
missing=()
for tool in wine wineserver winepath Xvfb openbox xdotool xprop tesseract sqlite3 python3 x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
command -v tesseract >/dev/null && ! tesseract --list-langs 2>/dev/null | grep -qx mal && missing+=("tesseract's Malayalam")
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAILED: the Windows program check cannot run without: ${missing[*]} (scripts/deps.sh --test installs them)"
  exit 1
fi
service_bin="$build/service/kestrava-service"
[ -x "$service_bin" ] || skip "the stand-in service is not built in $build"

out="$build/windows-program"
bash "$root/scripts/windows-build.sh" "$out"
dist="$out/Kestrava"
shots="$build/screenshots/windows"
mkdir -p "$shots"
rm -f "$shots"/failed*
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  WINEPREFIX="$work/wine-en" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$work/wine-ml" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $1"
  shot "failed"
  echo "the program's output:"; tail -n 30 "$work/app.log" 2>/dev/null || true
  cp "$work/app.log" "$shots/failed_output.log" 2>/dev/null || true
  echo "the screen is in $shots/failed.png"
  if [ -f "$work/ocr.png" ]; then
    cp "$work/ocr.png" "$shots/failed_ocr.png"
    echo "what the OCR read last:"; tesseract "$work/ocr.png" - -l eng 2>/dev/null | tr -s '\n' | head -n 20
  fi
  exit 1
}

# wait_for WHAT COMMAND...: until COMMAND holds; the bound is generous, for a busy machine.
wait_for() {
  local what="$1" deadline=$((SECONDS + ${WAIT_BOUND:-240}))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waiting for $what"
    sleep 0.3
  done
}

# The X screen, kept by Xvfb as an XWD file the screenshots are read from.
mkdir -p "$work/fb" "$work/home"
display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1920x1200x24 -fbdir "$work/fb" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
wait_for "the X screen" test -e "/tmp/.X11-unix/X${display#:}"
openbox >/dev/null 2>&1 &
pids+=($!)

shot() { python3 "$root/scripts/xwd_to_png.py" "$work/fb/Xvfb_screen0" "$shots/$1.png"; }
# screen_says TEXT LANG: the screen's text, read by OCR, holds TEXT (spaces ignored).
screen_says() {
  local X=0 Y=0 WIDTH=1920 HEIGHT=1200 w
  # Only the program's window, where there is one.
  w="$(program_window)"
  [ -n "$w" ] && eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  python3 "$root/scripts/xwd_to_png.py" "$work/fb/Xvfb_screen0" "$work/ocr.png" --ocr "$X" "$Y" "$WIDTH" "$HEIGHT"
  tesseract "$work/ocr.png" - -l "$2" 2>/dev/null | plain_text | grep -qF "$(printf '%s' "$1" | plain_text)"
}
# plain_text: no spaces, and Malayalam's old chillu spelling (consonant, virama, zero-width
# joiner), which tesseract writes, as the one-letter chillus the program's texts use.
plain_text() {
  python3 -c '
import sys
t = sys.stdin.read()
for old, new in (("\u0d23", "\u0d7a"), ("\u0d28", "\u0d7b"), ("\u0d30", "\u0d7c"), ("\u0d32", "\u0d7d"), ("\u0d33", "\u0d7e")):
    t = t.replace(old + "\u0d4d\u200d", new)
sys.stdout.write("".join(c for c in t if not c.isspace() and c not in "\u200c\u200d"))'
}
program_window() { xdotool search --onlyvisible --class 'kestrava.exe' 2>/dev/null | tail -n 1; }
has_window() { [ -n "$(program_window)" ]; }
focus_program() {
  wait_for "the program's window" has_window
  xdotool windowactivate --sync "$(program_window)" >/dev/null 2>&1 || true
}
keys() { focus_program; xdotool key --delay 120 "$@"; }
type_text() { focus_program; xdotool type --delay 80 "$1"; }

# The stand-in service on a free port, with a CA of its own the program is told to trust.
sh "$root/scripts/make-certs.sh" "$work/certs" >/dev/null
"$service_bin" --data-dir "$work/service" --cert-dir "$work/certs" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for "the stand-in service" test -f "$work/service/service.json"
port="$(sed -n 's/.*"port": *\([0-9][0-9]*\).*/\1/p' "$work/service/service.json" | head -n 1)"

export WINEDEBUG="${KESTRAVA_WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work/home"
# new_prefix NAME DPI: a fresh wine prefix with that display DPI and no caret blinking (so the
# screen holds still between steps).
new_prefix() {
  export WINEPREFIX="$work/wine-$1"
  wineboot -i >/dev/null 2>&1
  set_dpi "$2"
  wine reg add 'HKCU\Control Panel\Desktop' /v CursorBlinkRate /t REG_SZ /d -1 /f >/dev/null 2>&1
  # The stand-in's authority in the prefix's trusted roots: wine's PKCS#12 import cannot read the
  # certificate-only bundle Qt makes of KESTRAVA_CA_FILE, so that alone leaves every call failing
  # with "issuer not found" under wine (real Windows reads it).
  wine "$out/build/trust_root.exe" "$(winepath -w "$work/certs/ca.pem")" >"$work/trust.log" 2>&1 ||
    { cat "$work/trust.log"; fail "adding the stand-in's authority to wine's trusted roots"; }
}
set_dpi() { wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
docs() { echo "$WINEPREFIX/drive_c/users/$USER/Documents"; }
# start_program [WINEDEBUG]: wine's own output (and the channels asked for) and the program's
# log lines (Qt sends them to the debugger when there is no console, unless told) go to app.log.
start_program() {
  (cd "$dist" && exec env KESTRAVA_SERVER_URL="https://127.0.0.1:$port" \
     KESTRAVA_CA_FILE="$(winepath -w "$work/certs/ca.pem")" WINEDEBUG="${1:-$WINEDEBUG}" QT_FORCE_STDERR_LOGGING=1 \
     LANG="$win_lang" LC_ALL="$win_lang" wine kestrava.exe >"$work/app.log" 2>&1) &
  app=$!
  pids+=($app)
}
stop_program() {
  keys alt+F4
  wait_for "the program to end" bash -c "! kill -0 $app 2>/dev/null"
  wineserver -w
}
# titled_kestrava: the title wine hands the window manager, whatever the interface language.
titled_kestrava() { [ "$(xdotool getwindowname "$(program_window)" 2>/dev/null)" = Kestrava ]; }
book_count() { sqlite3 -readonly "$(docs)/kestrava.sqlite" ".timeout 5000" "$1" 2>/dev/null || echo -1; }

passed=0
ok() { passed=$((passed + 1)); echo "ok: $1"; }

# --- 96 dpi, an English system, a fresh prefix ---------------------------------------------
USER="${USER:-$(id -un)}"
# The system language wine gives the program (wine reads it from LANG).
win_lang=en_US.UTF-8
new_prefix en 96
start_program
wait_for "the program's window" has_window
wait_for "the language page" screen_says "Choose your language" eng
shot first_page_en_96dpi
ok "the language page shows at 96 dpi"
# The window's title and the program's icon, as wine hands them to the window manager.
xprop -id "$(program_window)" _NET_WM_NAME | grep -q '"Kestrava"' || fail "the window is not titled Kestrava"
xprop -id "$(program_window)" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window has no icon"
ok "the window is titled Kestrava and has the program's icon"
keys Return
wait_for "the sign-in page" screen_says "Sign in to use Kestrava" eng
ok "Enter chooses English"
keys Return
wait_for "the sign-in sheet" screen_says "Mobile number" eng
type_text "9876543210"
keys Return
# The connection, TLS included, has 15 s to open; wine's first TLS handshake verifies every root
# it holds, which a machine run several times over can make longer. Then the sheet says there is
# no connection, and a user sends again.
code_sent() { grep -q "Sign-in code for" "$work/service.log"; }
not_says_no_connection() { code_sent || ! screen_says "No connection to the server" eng; }
code_or_no_connection() { code_sent || screen_says "No connection to the server" eng; }
wait_for "the sign-in code" code_or_no_connection
for send in 2 3 4; do
  code_sent && break
  echo "note: sign-in call $((send - 1)) found no connection (a busy machine); sending it again"
  shot sign_in_no_connection
  keys Return
  # The sheet's message goes while the call is out; wait for that call's own answer. (A second
  # failure quicker than the look at the screen may bring it back unseen: then go on.)
  gone_by=$((SECONDS + 30))
  until not_says_no_connection || [ $SECONDS -ge $gone_by ]; do sleep 0.3; done
  wait_for "the sign-in code" code_or_no_connection
done
code_sent || fail "four sign-in calls found no connection to the stand-in"
code="$(sed -n 's/.*Sign-in code for .*: \([0-9]*\).*/\1/p' "$work/service.log" | tail -n 1)"
type_text "$code"
keys Return
wait_for "the shop page" screen_says "Create shop" eng
ok "signed in through the stand-in service"
keys Return
wait_for "the create-shop sheet" screen_says "Shop name" eng
type_text "Wine Traders"
keys Return
wait_for "the items page" screen_says "Your items" eng
ok "the first shop is created"
shot items_en_96dpi
# Every item stays ticked; Continue is two steps back from the first box (before the chip).
keys shift+Tab shift+Tab Return
# The day's rates are asked for over the home shell on a new book; this walk leaves them for later.
wait_for "the day's rates sheet" screen_says "Cash in hand now" eng
shot rates_sheet_en_96dpi
keys Escape
not_says() { ! screen_says "$1" "$2"; }
wait_for "the day's rates sheet to close" not_says "Cash in hand now" eng
wait_for "the home shell" screen_says "Parties" eng
ok "the home shell after the items"
shot home_en_96dpi

# A purchase by keyboard: a new farmer, one coded line (22.5 kg coconut at 38), Ctrl+Enter.
keys ctrl+n
wait_for "the book in wine's Documents folder" test -f "$(docs)/kestrava.sqlite"
sleep_until_party() { [ "$(book_count "SELECT count(*) FROM parties WHERE name = 'Ravi Kodur'")" = 1 ]; }
wait_for "the purchase form" screen_says "Farmer" eng
type_text "Ravi Kodur"
keys Return
wait_for "the new farmer in the book" sleep_until_party
type_text "22.5 cc @38"
keys Return ctrl+Return
bill_saved() {
  [ "$(book_count "SELECT count(*) FROM trades t JOIN bills b ON b.id = t.bill_id JOIN parties p ON p.id = b.party_id
                   WHERE t.deleted_at IS NULL AND b.deleted_at IS NULL AND p.name = 'Ravi Kodur'
                     AND t.quantity * 10 = 225 AND t.rate = 3800")" = 1 ]
}
wait_for "the purchase in the book" bill_saved
ok "the purchase is in the book in wine's Documents folder (read with sqlite3)"
shot purchase_en_96dpi
width_96="$(xdotool getwindowgeometry "$(program_window)" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
stop_program
ok "the window closes and the program ends"

# The session is in wine's Credential Manager (qtkeychain's Windows back end), not in a file.
grep -q 'Credential Manager' "$WINEPREFIX/user.reg" && grep -qi 'sync_session' "$WINEPREFIX/user.reg" ||
  fail "no saved session in wine's Credential Manager"
ok "the session is stored in wine's Credential Manager"

# The book's file work on Windows paths: a book, a backup and a restore under folders and names
# with Malayalam letters and spaces, in wine's Documents folder (the check program runs beside
# the program's DLLs, in a copy of the folder so the folder itself stays as shipped).
paths_run="$work/paths-run"
cp -r "$dist" "$paths_run"
cp "$out/build/book_paths_check.exe" "$paths_run/"
(cd "$paths_run" && wine book_paths_check.exe "$(winepath -w "$(docs)")") >"$work/paths.log" 2>&1 ||
  { cat "$work/paths.log"; fail "the book's file work on Malayalam paths"; }
grep '^ok:' "$work/paths.log" | sed 's/^ok: /    /'
restored="$(docs)/കടയുടെ ബുക്ക്/എന്റെ ബുക്ക്.sqlite"
[ "$(sqlite3 -readonly "$restored" 'SELECT count(*) > 0 FROM items' 2>/dev/null)" = 1 ] ||
  fail "the restored book under its Malayalam name is not readable here"
ls "$(docs)/കടയുടെ ബുക്ക്/" | grep -q '^kestrava.before-restore-' || fail "no before-restore copy beside the book"
ok "a book, a backup and a restore under Malayalam folder and file names with spaces"

# --- the same prefix at 144 dpi, Malayalam chosen: the restart opens signed in ---------------
set_dpi 144
prefs="$WINEPREFIX/drive_c/users/$USER/AppData/Roaming/Morvadel/Kestrava/preferences.json"
python3 - "$prefs" <<'PY'
import json, sys
p = sys.argv[1]
d = json.load(open(p, encoding="utf-8"))
d["kestrava.locale"] = "ml"
json.dump(d, open(p, "w", encoding="utf-8"), ensure_ascii=False)
PY
# This start traces wine's registry and font calls: the title bar's theme is read from the user's
# choice, and the system's fonts are listed face by face (enum_face_charsets) when Qt reads them.
start_program trace+reg,trace+font
wait_for "the home shell in Malayalam" screen_says "സംഗ്രഹം" mal
ok "the restart opens signed in, on the home shell"
shot home_ml_144dpi
# The light or dark choice is read when the window is made and again when the colours change
# (wine stubs the title bar attribute itself, and openbox draws the frame, so its colour is not
# seen here). A change of the installed fonts leaves the program answering and drawing.
theme_reads() { grep -c 'RegGetValueW (FFFFFFFF80000001,L"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Themes\\\\Personalize",L"AppsUseLightTheme",16,' "$work/app.log" || true; }
[ "$(theme_reads)" -ge 1 ] || fail "the title bar's theme was not read when the window was made"
reads_before="$(theme_reads)"
window_message() { (cd "$out/build" && wine window_messages.exe "$@") >"$work/messages.log" 2>&1 || { cat "$work/messages.log"; fail "sending $1"; }; }
window_message colorization
more_theme_reads() { [ "$(theme_reads)" -gt "$reads_before" ]; }
wait_for "the theme read again after the colour change" more_theme_reads
ok "the title bar's theme is read at start and again when Windows' colours change"
titled_kestrava || fail "the window is titled '$(xdotool getwindowname "$(program_window)")' in Malayalam, not Kestrava"
ok "the window is titled Kestrava with the interface in Malayalam"
# A change of the installed fonts: the program reads the system's fonts again, which under wine's
# trace is a second full listing of the faces (none follows while the program idles), and draws on.
# Wine gives a running process no font installed after it started, so a new font cannot be shown.
listings() { grep -c 'trace:font:enum_face_charsets' "$work/app.log" || true; }
first_listing="$(listings)"
[ "$first_listing" -gt 0 ] || fail "the system's fonts were not listed when the program started"
window_message fontchange
listed_again() { [ "$(listings)" -ge $((first_listing + first_listing * 3 / 4)) ]; }
wait_for "the system's fonts listed again after a font change" listed_again
wait_for "the home shell after a font change" screen_says "സംഗ്രഹം" mal
ok "a change of the installed fonts has the system's fonts read again ($first_listing -> $(listings) faces listed), the program drawing on"
width_144="$(xdotool getwindowgeometry "$(program_window)" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
[ "$width_144" -gt $((width_96 * 13 / 10)) ] || fail "the window is not scaled at 144 dpi ($width_96 -> $width_144)"
ok "the window is 1.5 times as wide at 144 dpi ($width_96 -> $width_144 pixels)"
stop_program

# --- a Malayalam system at 144 dpi, a fresh prefix: Malayalam is the filled choice -----------
win_lang=ml_IN.UTF-8
new_prefix ml 144
# The window's alpha from the moment it shows (window_messages watches for it before the start).
(cd "$out/build" && exec wine window_messages.exe watch) >"$work/watch.log" 2>&1 &
watcher=$!
pids+=($watcher)
wait_for "the window watcher" grep -q '^watching' "$work/watch.log"
start_program
wait_for "the language page" screen_says "Choose your language" eng
shot first_page_ml_144dpi
ok "the language page shows at 144 dpi on a Malayalam system"
wait_for "the window watcher to end" bash -c "! kill -0 $watcher 2>/dev/null"
grep -q '^shown with alpha 0' "$work/watch.log" && grep -q '^opaque after' "$work/watch.log" ||
  { cat "$work/watch.log"; fail "the window was not transparent from its showing until its first frame, then opaque"; }
ok "the window is transparent until its first frame, then opaque ($(sed -n 's/^opaque after //p' "$work/watch.log" | tr -d '\r'))"
titled_kestrava || fail "the window is titled '$(xdotool getwindowname "$(program_window)")' on a Malayalam system, not Kestrava"
keys Return
wait_for "the sign-in page in Malayalam" screen_says "സൈൻ ഇൻ" mal
ok "Enter chooses Malayalam there"
shot sign_in_ml_144dpi
titled_kestrava || fail "the window is titled '$(xdotool getwindowname "$(program_window)")' on a Malayalam system, not Kestrava"
ok "the window is titled Kestrava on a Malayalam system, in Malayalam"
stop_program

echo "windows program: $passed passed"
