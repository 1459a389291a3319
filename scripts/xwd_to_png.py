#!/usr/bin/env python3
"""Writes the X screen Xvfb keeps in an XWD file (Xvfb -fbdir) as a PNG: xwd_to_png.py IN OUT."""
import struct
import sys
import zlib


def main(src, dst):
    with open(src, "rb") as f:
        data = f.read()
    head = struct.unpack(">25I", data[:100])
    header_size, width, height = head[0], head[4], head[5]
    byte_order, bpp, bytes_per_line, ncolors = head[7], head[11], head[12], head[19]
    if bpp != 32:
        sys.exit(f"xwd_to_png: {bpp} bits per pixel, only 32 is read")
    pixels = data[header_size + 12 * ncolors:]
    rows = bytearray()
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
        rgb = bytearray(width * 3)
        # LSBFirst keeps each pixel as B, G, R, unused; MSBFirst the other way round.
        if byte_order == 0:
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        else:
            rgb[0::3], rgb[1::3], rgb[2::3] = row[1::4], row[2::4], row[3::4]
        rows += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    with open(dst + ".part", "wb") as f:
        f.write(png)
    import os
    os.replace(dst + ".part", dst)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
