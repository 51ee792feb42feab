#!/usr/bin/env python3
"""Texture files of the cache archives, written from the producer's side.

Formats as this producer writes them (all written from their description,
sharing nothing with the client):

- Uncompressed texture (archive 54): level count L (1 byte), width W and
  height (32-bit big-endian), then 4 bytes (R, G, B, A) per texel, level 0
  first; the levels are square and sized by the width alone:
  S = 4 x (W^2 + (W/2)^2 + ... ) over L levels, six times that for a cube.
  The archive keeps such files as PNG image sets that the cache converts on
  arrival into exactly this layout, so the cache command stores the same
  pixels as an image set.
- Container (archives 52 and 55): image count C (1 byte), then per image a
  32-bit big-endian length and the image file. DDS containers hold one image.
- DDS: "DDS ", a 124-byte little-endian header (height at file byte 12,
  width at 16, mip count at 28, four-character code at 84), then the data:
  every face with all its levels, largest first, 4x4 blocks of 8 (DXT1) or
  16 (DXT5) bytes.
- KTX version 1: the 12-byte identifier, the endianness word 0x04030201, the
  GL fields, width, height, depth, array elements, faces, level count and
  the key/value byte count (64 bytes in all), the key/value data, then per
  level a 32-bit little-endian image size and the bytes. A cube is six KTX
  images in the container, one per face.

Commands:
  files --out DIR     single files for decoder tests, with files.json
  cache --out DIR     a cache folder (tools/cachegen layout) with textures
                      in archives 52, 54 and 55, PNG pictures in archive 8,
                      and textures.json
  selfcheck           checks the sizes against the format's own examples
"""

import argparse
import json
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from cachegen import cache as cachegen_cache  # noqa: E402
from cachegen import images as cachegen_images  # noqa: E402

KTX_IDENTIFIER = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])
GL_ETC2_RGBA8 = 0x9278
GL_RGBA = 0x1908
BLOCK_BYTES = {"DXT1": 8, "DXT5": 16, "ETC2": 16}


def uncompressed_size(width, levels, faces=1):
    return 4 * sum((width >> level) ** 2 for level in range(levels)) * faces


def block_level_bytes(width, height, fmt):
    return max(1, (width + 3) // 4) * max(1, (height + 3) // 4) * BLOCK_BYTES[fmt]


def uncompressed_file(width, height, levels, pixels):
    return bytes([levels]) + struct.pack(">II", width, height) + pixels


def dds_file(width, height, levels, fourcc, data, cube=False):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000
    header = struct.pack("<7I", 124, flags, height, width, block_level_bytes(width, height, fourcc), 0, levels)
    header += b"\0" * 44
    header += struct.pack("<2I4s5I", 32, 0x4, fourcc.encode(), 0, 0, 0, 0, 0)
    caps = 0x1000 | (0x400008 if levels > 1 else 0) | (0x8 if cube else 0)
    header += struct.pack("<5I", caps, 0xFE00 if cube else 0, 0, 0, 0)
    assert len(header) == 124
    return b"DDS " + header + data


def ktx_key_values():
    pair = b"KTXorientation\0S=r,T=d\0"
    body = struct.pack("<I", len(pair)) + pair
    return body + b"\0" * (-len(body) % 4)


def ktx_file(width, height, level_data):
    kv = ktx_key_values()
    header = KTX_IDENTIFIER + struct.pack("<13I", 0x04030201, 0, 1, 0, GL_ETC2_RGBA8, GL_RGBA, width, height, 0, 0,
                                          1, len(level_data), len(kv))
    assert len(header) == 64
    out = header + kv
    for data in level_data:
        out += struct.pack("<I", len(data)) + data
    return out


def container(files):
    out = bytes([len(files)])
    for data in files:
        out += struct.pack(">I", len(data)) + data
    return out


def random_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


class Texture:
    """One texture: its file, where it goes and the pixels a reader must get."""

    def __init__(self, name, archive, group, kind, fmt, width, height, levels, file, pixels, image_set=None):
        self.name, self.archive, self.group, self.kind, self.fmt = name, archive, group, kind, fmt
        self.width, self.height, self.levels = width, height, levels
        self.file, self.pixels, self.image_set = file, pixels, image_set

    def record(self, pixel_path):
        return {"name": self.name, "archive": self.archive, "group": self.group, "kind": self.kind,
                "format": self.fmt, "width": self.width, "height": self.height, "levels": self.levels,
                "byte_size": len(self.pixels), "pixels": pixel_path}


def make_uncompressed(rng, name, group, width, levels, faces=1):
    pixels = random_bytes(rng, uncompressed_size(width, levels, faces))
    tex = Texture(name, 54, group, 1 if faces == 6 else 0, "RGBA", width, width, levels,
                  uncompressed_file(width, width, levels, pixels), pixels)
    # The archive's stored form: the same chains as PNG levels, one image
    # per face.
    chains = []
    at = 0
    for _ in range(faces):
        chain = []
        for level in range(levels):
            w = width >> level
            rgba = pixels[at:at + w * w * 4]
            at += w * w * 4
            chain.append((w, w, rgba, cachegen_images.encode_png(w, w, rgba, True, filter_sub=level % 2 == 1)))
        chains.append(chain)
    tex.image_set = cachegen_images.ImageSet(chains)
    return tex


def make_dds(rng, name, group, fourcc, width, height, levels, faces=1):
    data = b""
    for _ in range(faces):
        for level in range(levels):
            data += random_bytes(rng, block_level_bytes(max(1, width >> level), max(1, height >> level), fourcc))
    file = container([dds_file(width, height, levels, fourcc, data, faces == 6)])
    return Texture(name, 52, group, 1 if faces == 6 else 0, fourcc, width, height, levels, file, data)


def make_ktx(rng, name, group, width, height, levels, images=1):
    files, pixels = [], b""
    for _ in range(images):
        level_data = [random_bytes(rng, block_level_bytes(max(1, width >> l), max(1, height >> l), "ETC2"))
                      for l in range(levels)]
        files.append(ktx_file(width, height, level_data))
        pixels += b"".join(level_data)
    return Texture(name, 55, group, 1 if images == 6 else 0, "ETC2", width, height, levels, container(files), pixels)


def standard_textures(seed):
    rng = random.Random(seed)
    return [
        make_uncompressed(rng, "rgba_8x3", 10, 8, 3),
        make_uncompressed(rng, "rgba_32x6", 11, 32, 6),
        make_dds(rng, "dxt1_16x4", 20, "DXT1", 16, 16, 4),
        make_dds(rng, "dxt5_32x8_2", 21, "DXT5", 32, 8, 2),
        make_ktx(rng, "etc2_16x2", 30, 16, 16, 2),
        make_ktx(rng, "etc2_cube_8x2", 31, 8, 8, 2, images=6),
    ]


def cmd_files(args):
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    textures = standard_textures(args.seed) + [
        make_uncompressed(rng, "rgba_cube_8x3", 12, 8, 3, faces=6),
        make_uncompressed(rng, "rgba_5x3", 13, 5, 3),
        make_dds(rng, "dxt1_cube_8x1", 22, "DXT1", 8, 8, 1, faces=6),
    ]
    # A DDS image that is only its header: no pixels at all.
    bare = Texture("dds_header_only", 52, 23, 0, "DXT1", 4, 4, 1, container([dds_file(4, 4, 1, "DXT1", b"")]), b"")
    textures.append(bare)
    records = []
    for tex in textures:
        with open(os.path.join(args.out, tex.name + ".tex"), "wb") as f:
            f.write(tex.file)
        with open(os.path.join(args.out, tex.name + ".pixels"), "wb") as f:
            f.write(tex.pixels)
        record = tex.record(tex.name + ".pixels")
        record["file"] = tex.name + ".tex"
        records.append(record)
    with open(os.path.join(args.out, "files.json"), "w") as f:
        json.dump(records, f, indent=1, sort_keys=True)
        f.write("\n")


SMALL_FIRST_GROUP = 100
SMALL_COUNT = 170


def cmd_cache(args):
    # The standard textures, then SMALL_COUNT 2 x 2 one-level textures in
    # groups from SMALL_FIRST_GROUP on, enough to fill every cache budget.
    rng = random.Random(args.seed + 1)
    textures = standard_textures(args.seed) + [
        make_uncompressed(rng, "small_%d" % i, SMALL_FIRST_GROUP + i, 2, 1) for i in range(SMALL_COUNT)]
    # Pictures of the image archive (8) as PNG files: two sprites and a
    # 16 x 4 strip of four 4 x 4 slices for a volume texture.
    for group, (w, h) in ((1, (5, 3)), (2, (7, 7)), (3, (16, 4))):
        rgba = random_bytes(rng, w * h * 4)
        png = cachegen_images.encode_png(w, h, rgba, True, filter_sub=group == 2)
        textures.append(Texture("image_%d" % group, 8, group, 2, "PNG", w, h, 1, png, rgba))
    # A cube map of six 8 x 8 faces with 3 levels each.
    textures.append(make_uncompressed(rng, "rgba_cube_8x3", 12, 8, 3, faces=6))
    # A material-atlas tile image of 32 x 32 texels that carries its own
    # 8-texel border on every side.
    textures.append(make_uncompressed(rng, "rgba_bordered_48x2", 14, 48, 2))
    content = {8: [], 52: [], 54: [], 55: []}
    for tex in textures:
        content[tex.archive].append((tex.group, [(0, tex.image_set if tex.image_set is not None else tex.file)]))
    for groups in content.values():
        groups.sort(key=lambda g: g[0])
    opts = cachegen_cache.Options(seed=args.seed, archives=sorted(content), content=content,
                                  compression="gzip", index_compression="none", digests=False)
    cachegen_cache.generate(args.out, opts)
    records = []
    for tex in textures:
        path = "pixels_%d_%d.bin" % (tex.archive, tex.group)
        with open(os.path.join(args.out, path), "wb") as f:
            f.write(tex.pixels)
        records.append(tex.record(path))
    with open(os.path.join(args.out, "textures.json"), "w") as f:
        json.dump(records, f, indent=1, sort_keys=True)
        f.write("\n")


def cmd_selfcheck(_args):
    # The format's own examples.
    assert uncompressed_size(8, 3) == 336, uncompressed_size(8, 3)
    assert uncompressed_size(8, 3, 6) == 2016
    assert uncompressed_size(5, 3) == 120
    assert len(uncompressed_file(8, 8, 3, bytes(336))) == 9 + 336
    dds = dds_file(4, 4, 1, "DXT1", b"")
    assert len(dds) == 128 and dds[:4] == b"DDS "
    assert struct.unpack_from("<I", dds, 12)[0] == 4 and struct.unpack_from("<I", dds, 28)[0] == 1
    assert dds[84:88] == b"DXT1"
    rng = random.Random(1)
    # The converted image set of a cube is the uncompressed cube file.
    rgba_cube = make_uncompressed(rng, "cube", 0, 8, 3, faces=6)
    assert rgba_cube.image_set.converted() == rgba_cube.file
    cube = make_ktx(rng, "cube", 0, 8, 8, 2, images=6)
    assert cube.file[0] == 6 and len(cube.pixels) == 6 * (64 + 16)
    print("texgen selfcheck ok")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    for name, run in (("files", cmd_files), ("cache", cmd_cache)):
        p = sub.add_parser(name)
        p.add_argument("--out", required=True)
        p.add_argument("--seed", type=int, default=3)
        p.set_defaults(run=run)
    p = sub.add_parser("selfcheck")
    p.set_defaults(run=cmd_selfcheck)
    args = parser.parse_args(argv)
    args.run(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
