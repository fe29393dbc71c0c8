#!/usr/bin/env python3
"""Draws the welcome art from its design and writes it as welcome.png (2048 x 1152).

The design is the source: a calm night-blue field with a soft glow behind a ring and a
play mark, fading to the plain background colour 0x060B18 well above the band where
the player draws its two captions (0.78 to 0.97 of the height). The PNG is committed so
that the build needs no image tools; the output is the same bytes on every run.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 2048, 1152

BACKGROUND = (0x06, 0x0B, 0x18)   # the art's background, also the caption band
SKY = (0x0C, 0x16, 0x30)          # top edge of the vertical gradient
GLOW = (0x16, 0x3A, 0x70)         # added at the glow's centre
RING = (0x8F, 0xB8, 0xF0)
MARK = (0xE4, 0xEE, 0xFF)

CENTRE = (0.5, 0.40)              # ring and glow centre, in (width, height) shares
GLOW_RADIUS = 0.36                # share of the height
RING_RADIUS = 0.165               # share of the height
RING_WIDTH = 5.0                  # pixels
RING_OPACITY = 0.55
PLAY = ((-0.055, -0.075), (-0.055, 0.075), (0.078, 0.0))   # around the centre, height shares
FADE = (0.60, 0.74)               # the glow and gradient are gone from the second share down


def smoothstep(a, b, x):
    t = min(max((x - a) / (b - a), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def play_distance(x, y):
    """Signed distance in pixels to the play triangle's edges, positive inside."""
    pts = [(CENTRE[0] * WIDTH + px * HEIGHT, CENTRE[1] * HEIGHT + py * HEIGHT) for px, py in PLAY]
    inside = math.inf
    for i in range(3):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % 3]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        # The points run clockwise on screen (y down), so the inward normal is (ey, -ex).
        inside = min(inside, ((x - ax) * ey - (y - ay) * ex) / length)
    return inside


def mix(base, colour, amount):
    return tuple(b + (c - b) * amount for b, c in zip(base, colour))


def render_row(py):
    y = py + 0.5
    fy = y / HEIGHT
    fade = 1.0 - smoothstep(FADE[0], FADE[1], fy)
    base = mix(BACKGROUND, SKY, (1.0 - fy / FADE[1]) * fade if fy < FADE[1] else 0.0)
    cx, cy = CENTRE[0] * WIDTH, CENTRE[1] * HEIGHT
    glow_r = GLOW_RADIUS * HEIGHT
    ring_r = RING_RADIUS * HEIGHT
    row = bytearray()
    for px in range(WIDTH):
        x = px + 0.5
        dx, dy = x - cx, (y - cy) * 1.15
        d2 = (dx * dx + dy * dy) / (glow_r * glow_r)
        g = math.exp(-d2 * 1.6) * fade
        colour = tuple(b + c * g for b, c in zip(base, GLOW))
        ring = RING_WIDTH / 2 + 0.5 - abs(math.hypot(x - cx, y - cy) - ring_r)
        if ring > 0:
            colour = mix(colour, RING, min(ring, 1.0) * RING_OPACITY)
        if abs(x - cx) < 0.1 * HEIGHT and abs(y - cy) < 0.1 * HEIGHT:
            inside = play_distance(x, y) + 0.5
            if inside > 0:
                colour = mix(colour, MARK, min(inside, 1.0) * 0.9)
        row += bytes(min(255, max(0, round(c))) for c in colour)
    return bytes(row)


def png_bytes(rows):
    # Each row is filtered with "Sub" (1): the gradients then compress to little.
    raw = bytearray()
    for row in rows:
        raw.append(1)
        prev = b"\x00\x00\x00"
        for i in range(0, len(row), 3):
            cur = row[i:i + 3]
            raw += bytes((c - p) & 0xFF for c, p in zip(cur, prev))
            prev = cur
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("welcome.png")
    out.write_bytes(png_bytes([render_row(py) for py in range(HEIGHT)]))


if __name__ == "__main__":
    main()
