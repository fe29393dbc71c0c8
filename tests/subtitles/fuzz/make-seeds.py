#!/usr/bin/env python3
"""Writes seed inputs for the subtitle fuzz harnesses into the two folders given: the
fixtures as they are (and as UTF-16) for the parse harness, and the fixtures' lines as
UTF-16 LE code units for the field harness."""
import os
import sys

parse_dir, fields_dir = sys.argv[1], sys.argv[2]
fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
os.makedirs(parse_dir, exist_ok=True)
os.makedirs(fields_dir, exist_ok=True)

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
