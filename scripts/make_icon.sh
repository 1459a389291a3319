#!/usr/bin/env bash
# Draws the program's icon (the book glyph of the bundled Material Icons font, white on an ink
# rounded square) as PNGs for the window and as an .ico for the Windows resource. Run it again
# after changing the design; its output is committed under app/ui/assets/icons/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/app/ui/assets/icons
font=$here/app/ui/assets/fonts/MaterialIcons-Regular.ttf
im=/usr/bin/convert
[ -x "$im" ] || im=convert
mkdir -p "$out"
glyph=$(printf '\uea19')  # menu_book
"$im" -size 256x256 xc:none -fill '#1A1A1A' -draw 'roundrectangle 8,8 247,247 56,56' \
  -font "$font" -pointsize 168 -fill white -gravity center -annotate +0-4 "$glyph" \
  -strip "PNG32:$out/kestrava_256.png"
for s in 16 24 32 48 64 128; do
  "$im" "$out/kestrava_256.png" -filter Lanczos -resize ${s}x${s} -strip "PNG32:$out/kestrava_$s.png"
done
"$im" "$out/kestrava_256.png" -define icon:auto-resize=256,128,64,48,32,24,16 "$out/kestrava.ico"
