#!/usr/bin/env python3
"""World-map files of a small test world, written from the world-map formats.

    python3 tools/defgen/worldmapgen.py cache --out DIR

writes a cache folder (tools/cachegen) with
- archive 23: group 0 the details files of areas 0 and 1, group 1 their
  geometry files, group 2 file 0 the overview picture of area 0 (a 2 x 2
  PNG), group 4 file 0 the details file of area 0 (a 128 x 128 PNG and one
  overlay record);
- archive 41: one group named "Main Land" with the area data of area 0;
- archive 42: one group named "Main Land" with two positions.
What the client must read from them is described in the test that uses it.

Nothing here is shared with the client.
"""

import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from cachegen import cache as cachegen_cache  # noqa: E402

AREA_NAME = b"Main Land"


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def coord(level, x, y):
    return struct.pack(">I", (level << 28) | (y << 14) | x)


def details_file(name, second, packed, colour, searchable, value, rectangles):
    out = name + b"\x00" + second + b"\x00" + packed + struct.pack(">I", colour)
    out += bytes([searchable, value, 0, len(rectangles)])
    for kind, values in rectangles:
        out += bytes([kind]) + struct.pack(">8H", *values)
    return out


def geometry_file(squares, chunks, last):
    out = struct.pack(">H", len(squares))
    for s in squares:
        out += struct.pack(">BBHHBHH", *s)
    out += struct.pack(">H", len(chunks))
    for c in chunks:
        out += struct.pack(">BBHHBBBHHBB", *c)
    return out + bytes(last)


def area_data():
    out = bytes([1, 5, 0])  # one skipped smart, then none
    # A whole square at (1, 2): column k holds bit k, column 0 all eight.
    out += bytes([0, 1, 2]) + bytes([0xFF] + [1 << k for k in range(1, 8)])
    for x in range(64):
        for y in range(64):
            if (x, y) == (3, 5):
                out += bytes([0x11, 0x00, 2]) + struct.pack(">H", 16) + bytes([0x00]) + \
                    struct.pack(">H", 20) + bytes([0x0A])
            elif (x, y) == (10, 12):
                out += bytes([0x01, 0x00])
            elif (x, y) == (11, 12):
                out += bytes([0xFC, 0x81, 0x00])  # a two-byte smart skipped
            elif (x, y) == (12, 12):
                out += bytes([0xFE, 0x05, 0x40])
            else:
                out += bytes([0xF8])
    # Chunk (1, 2) of square (2, 3), marked absent, with one placement.
    out += bytes([1, 2, 3, 1, 2, 0])
    for x in range(8):
        for y in range(8):
            if (x, y) == (0, 0):
                out += bytes([0x11, 0x00, 1]) + struct.pack(">H", 30) + bytes([0x80])
            else:
                out += bytes([0xF8])
    # Chunk (0, 0) of square (2, 3), present.
    out += bytes([1, 2, 3, 0, 0, 1]) + bytes([0xF8] * 64)
    return out


def positions_file():
    return struct.pack(">H", 2) + coord(0, 3080, 3150) + struct.pack(">H", 7) + bytes([0]) + \
        coord(0, 3090, 3160) + struct.pack(">H", 8) + bytes([1])


def world_map_content():
    """({archive: groups} of the world-map archives, {(archive, group): name})."""
    details0 = details_file(AREA_NAME, b"second", coord(0, 3100, 3200), 0x00112233, 1, 30,
                            [(0, (3072, 3136, 3199, 3263, 64, 128, 191, 255))])
    details1 = details_file(b"Caf\xe9", b"", coord(1, 10, 20), 0xFFFFFFFF, 0, 7, [])
    geometry0 = geometry_file([(0, 0, 0, 0, 0, 1, 2), (0, 0, 0, 0, 0, 2, 3)], [], [5, 6])
    geometry1 = geometry_file([], [], [1, 1])
    marker = struct.pack(">IIIBB", 6 * 128 + 5, 0xFFFF0000, 0xFF0000FF, 0, 0x01)
    picture = png(128, 128, (0, 200, 0, 255))
    content = {
        23: [(0, [(0, details0), (1, details1)]), (1, [(0, geometry0), (1, geometry1)]),
             (2, [(0, png(2, 2, (10, 20, 30, 255)))]),
             (4, [(0, struct.pack(">I", len(picture)) + picture + marker)])],
        41: [(0, [(0, area_data())])],
        42: [(0, [(0, positions_file())])],
    }
    return content, {(41, 0): AREA_NAME.decode(), (42, 0): AREA_NAME.decode()}


def cmd_cache(args):
    content, names = world_map_content()
    opts = cachegen_cache.Options(seed=3, archives=[23, 41, 42], content=content, compression="gzip",
                                  index_compression="none", group_names=names)
    cachegen_cache.generate(args.out, opts)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("cache")
    p.add_argument("--out", required=True)
    p.set_defaults(func=cmd_cache)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
