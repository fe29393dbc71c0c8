#!/usr/bin/env python3
"""Writes seed inputs for the subtitle fuzz harnesses into the three folders given: the
fixtures as they are (and as UTF-16) for the parse harness, the fixtures' lines as
UTF-16 LE code units for the field harness, and packed sizes, cues and times for the
overlay harness."""
import os
import sys

import struct

parse_dir, fields_dir, overlay_dir = sys.argv[1], sys.argv[2], sys.argv[3]
fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
os.makedirs(parse_dir, exist_ok=True)
os.makedirs(fields_dir, exist_ok=True)
os.makedirs(overlay_dir, exist_ok=True)

lines = set()
for name in sorted(os.listdir(fixtures)):
    data = open(os.path.join(fixtures, name), "rb").read()
    open(os.path.join(parse_dir, name), "wb").write(data)
    open(os.path.join(parse_dir, name + ".utf16le"), "wb").write(b"\xff\xfe" + data.decode("utf-8").encode("utf-16-le"))
    open(os.path.join(parse_dir, name + ".utf16be"), "wb").write(b"\xfe\xff" + data.decode("utf-8").encode("utf-16-be"))
    for line in data.decode("utf-8").splitlines():
        lines.update(part.strip() for part in line.replace("-->", ",").split(","))
        lines.add(line)
lines.update(["00:00:01,000", "01:02.500", "0:00:01.50", "a &amp;lt; <b>x</b>", "one\\Ntwo\\h"])
for i, line in enumerate(sorted(lines)):
    open(os.path.join(fields_dir, "line%03d" % i), "wb").write(line.encode("utf-16-le"))

# Overlay: client width, height, bars' top, gap; a cue count; per cue start step (ms),
# length (ms, 3 bytes), units and letter; then times (ms). Three overlapping cues, and the 720 example.
def overlay_seed(name, client, cues, times):
    data = struct.pack("<iiii", *client) + bytes([len(cues)])
    for step, length, units, letter in cues:
        data += struct.pack("<H", step) + length.to_bytes(3, "little") + struct.pack("<HB", units, letter)
    data += b"".join(struct.pack("<i", t) for t in times)
    open(os.path.join(overlay_dir, name), "wb").write(data)

overlay_seed("three", (1280, 720, -1, 12), [(0, 5000, 5, 0), (1, 5000, 5, 1), (1, 5000, 5, 1)], [500, 2500, 6000, -1])
overlay_seed("long", (220, 180, 100, 500), [(0, 89999, 400, 2), (89, 2000, 400, 0)], [89000, 89999, 90000])
