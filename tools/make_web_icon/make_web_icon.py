#!/usr/bin/env python3
"""Draws the page's app icon: three boxes stacked on a strip of ground, flat colours on the
page's dark background, inside the middle 80 % that a masked icon keeps. Written as PNG with
the standard library only (zlib), the same bytes on every run.

    make_web_icon.py SIZE OUT.png
"""
import struct
import sys
import zlib

BACKGROUND = (0x11, 0x11, 0x11)
GROUND = (0x4a, 0x6b, 0x3a)
# Each box: left, top, right, bottom as fractions of the icon, and its face and edge colours.
BOXES = [
    ((0.22, 0.52, 0.50, 0.80), (0xc8, 0x8a, 0x3c), (0x7a, 0x50, 0x1e)),
    ((0.50, 0.52, 0.78, 0.80), (0xb8, 0x6a, 0x2c), (0x6e, 0x3e, 0x16)),
    ((0.34, 0.24, 0.62, 0.52), (0xd8, 0xa4, 0x52), (0x86, 0x5e, 0x26)),
]
EDGE = 0.025  # the width of a box's edge, as a fraction of the icon


def colour_at(x, y):
    if 0.80 <= y < 0.86 and 0.12 <= x < 0.88:
        return GROUND
    for (left, top, right, bottom), face, edge in BOXES:
        if left <= x < right and top <= y < bottom:
            inside = min(x - left, right - x, y - top, bottom - y)
            return edge if inside < EDGE else face
    return BACKGROUND


def png(size):
    rows = bytearray()
    for j in range(size):
        rows.append(0)  # no filter
        y = (j + 0.5) / size
        for i in range(size):
            rows.extend(colour_at((i + 0.5) / size, y))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    header = struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(rows), 9))
            + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or not 16 <= int(sys.argv[1]) <= 1024:
        sys.exit('usage: make_web_icon.py SIZE(16..1024) OUT.png')
    with open(sys.argv[2], 'wb') as out:
        out.write(png(int(sys.argv[1])))


if __name__ == '__main__':
    main()
