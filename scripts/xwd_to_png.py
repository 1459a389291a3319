#!/usr/bin/env python3
"""Writes the X screen Xvfb keeps in an XWD file (Xvfb -fbdir) as a PNG: xwd_to_png.py IN OUT.

xwd_to_png.py IN OUT --ocr X Y W H writes only that box, in stretched grey at twice the size, which is
what the OCR reads small interface text best from."""
import os
import struct
import sys
import zlib


# Levels stretched from 90..200 to black..white: text stays dark with its soft edges, and the
# dimmed page behind a sheet turns nearly white instead of passing for ink.
INK = bytes(min(255, max(0, (v - 90) * 255 // 110)) for v in range(256))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(dst, width, height, colour_type, rows):
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    with open(dst + ".part", "wb") as f:
        f.write(png)
    os.replace(dst + ".part", dst)


def main(src, dst, box=None):
    with open(src, "rb") as f:
        data = f.read()
    head = struct.unpack(">25I", data[:100])
    header_size, width, height = head[0], head[4], head[5]
    byte_order, bpp, bytes_per_line, ncolors = head[7], head[11], head[12], head[19]
    if bpp != 32:
        sys.exit(f"xwd_to_png: {bpp} bits per pixel, only 32 is read")
    pixels = data[header_size + 12 * ncolors:]
    # LSBFirst keeps each pixel as B, G, R, unused; MSBFirst the other way round.
    r, g, b = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    if box:
        x, y, w, h = (max(0, v) for v in box)
        w, h = min(w, width - x), min(h, height - y)
        rows = bytearray()
        for line in range(y, y + h):
            start = line * bytes_per_line + x * 4
            # The green channel stands for the grey: the theme's texts are grey or black on white.
            grey = pixels[start + g:start + w * 4:4].translate(INK)
            wide = bytearray(w * 2)
            wide[0::2], wide[1::2] = grey, grey
            rows += b"\0" + wide
            rows += b"\0" + wide
        write_png(dst, w * 2, h * 2, 0, rows)
        return
    rows = bytearray()
    for line in range(height):
        row = pixels[line * bytes_per_line:line * bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[r::4], row[g::4], row[b::4]
        rows += b"\0" + rgb
    write_png(dst, width, height, 2, rows)


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[3] == "--ocr":
        main(sys.argv[1], sys.argv[2], [int(v) for v in sys.argv[4:8]])
    else:
        main(sys.argv[1], sys.argv[2])
