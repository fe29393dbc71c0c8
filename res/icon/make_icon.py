#!/usr/bin/env python3
"""Draws the program icon from its vector design and packs it as Z9IzevaVuvida.ico.

The design (a rounded tile with a vertical gradient and a play mark) is the source;
the .ico is committed so that the build needs no image tools. The output is the same
bytes on every run: run it again only when the design changes.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 256)
SUPERSAMPLE = 4

TOP = (0x2B, 0x5C, 0xE6)      # gradient colours of the tile, RGB
BOTTOM = (0x12, 0x1F, 0x5E)
MARK = (0xFF, 0xFF, 0xFF)
CORNER = 0.22                 # corner radius as a share of the edge
PLAY = ((0.38, 0.28), (0.38, 0.72), (0.74, 0.50))   # play triangle in unit coordinates


def inside_tile(x, y):
    r = CORNER
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_play(x, y):
    (ax, ay), (bx, by), (cx, cy) = PLAY
    def side(px, py, qx, qy):
        return (qx - px) * (y - py) - (qy - py) * (x - px)
    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    return (d1 <= 0 and d2 <= 0 and d3 <= 0) or (d1 >= 0 and d2 >= 0 and d3 >= 0)


def render(size):
    """Returns rows of straight-alpha RGBA pixels, top row first."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if not inside_tile(x, y):
                        continue
                    if inside_play(x, y):
                        colour = MARK
                    else:
                        colour = tuple(round(t + (b - t) * y) for t, b in zip(TOP, BOTTOM))
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 1
            covered = acc[3]
            if covered:
                rgb = [round(acc[i] / covered) for i in range(3)]
                alpha = round(255 * covered / (n * n))
            else:
                rgb, alpha = [0, 0, 0], 0
            row.append((rgb[0], rgb[1], rgb[2], alpha))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib_bytes(rows):
    """32-bit BGRA DIB with its AND mask, bottom row first, as classic icons store it."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("Z9IzevaVuvida.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_bytes(rows) if size >= 256 else dib_bytes(rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        edge = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    out.write_bytes(directory + body)
    print(f"wrote {out} ({len(images)} sizes)")


if __name__ == "__main__":
    main()
