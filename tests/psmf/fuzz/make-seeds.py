#!/usr/bin/env python3
"""Writes seed inputs for the PSMF fuzz harnesses into the two folders given."""
import os
import struct
import sys

header_dir, atrac_dir = sys.argv[1], sys.argv[2]
os.makedirs(header_dir, exist_ok=True)
os.makedirs(atrac_dir, exist_ok=True)


def psmf(streams, maps, marks, ps_size=64 * 2048, start=90000, end=90000 + 60 * 90000):
    out = bytearray(2048)
    out[0:8] = b"PSMF0015"
    struct.pack_into(">III", out, 8, 2048, ps_size, 0)
    out[84:90] = start.to_bytes(6, "big")
    out[90:96] = end.to_bytes(6, "big")
    struct.pack_into(">H", out, 128, len(streams))
    at = (130 + 16 * len(streams) + 15) & ~15
    for i, (sid, pid, ch, rate) in enumerate(streams):
        entry = 130 + 16 * i
        out[entry], out[entry + 1], out[entry + 14], out[entry + 15] = sid, pid, ch, rate
        if i in maps:
            struct.pack_into(">II", out, entry + 4, at, len(maps[i]))
            for pts, sector in maps[i]:
                struct.pack_into(">II", out, at + 2, pts, sector)
                at += 10
    if marks:
        struct.pack_into(">II", out, 16, at, 6 + 40 * len(marks))
        struct.pack_into(">IH", out, at, 6 + 40 * len(marks), len(marks))
        for i, (kind, name, time) in enumerate(marks):
            mark = at + 6 + 40 * i
            out[mark], out[mark + 1] = kind, len(name)
            out[mark + 4:mark + 10] = time.to_bytes(6, "big")
            out[mark + 16:mark + 16 + len(name)] = name[:24]
    return bytes(out)


seeds = {
    "basic": psmf([(0xE0, 0, 0, 0), (0xBD, 0, 0, 0), (0xBD, 0x10, 2, 2)],
                  {0: [(90000, 0), (990000, 16), (1890000, 32)]},
                  [(5, b"Opening", 90000), (0x10, b"", 2790000)]),
    "two-video": psmf([(0xE0, 0, 0, 0), (0xE1, 0, 0, 0)], {1: [(1, 1), (2, 2)]},
                      [(5, b"a name of exactly thirty bytes", 90000)]),
    "no-duration": psmf([(0xE0, 0, 0, 0)], {}, [(0x10, b"\xff\xc3", 2 ** 48 - 1)], start=5, end=1),
}
for name, data in seeds.items():
    with open(os.path.join(header_dir, name), "wb") as f:
        f.write(data)


def payload(data, flags=0):
    return struct.pack(">HB", len(data), flags) + data


header = bytes([0x0F, 0xD0, 0x28, 0x01, 0, 0, 0, 0])  # 44.1 kHz stereo, 16-byte frames
frame = bytes(range(16))
atrac = {
    "sync": payload(b"\xbd\x00" + header + frame),
    "continuation": payload(b"\xbd\x00" + header + frame[:10]) + payload(b"\xbd\x00\x00\x06" + frame[10:] + header + frame),
    "split": payload(b"\xbd\x00" + header[:5]) + payload(b"\xbd\x00\x00\x00" + header[5:] + frame, 1),
}
for name, data in atrac.items():
    with open(os.path.join(atrac_dir, name), "wb") as f:
        f.write(data)
