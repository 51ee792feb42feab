#!/usr/bin/env python3
"""The test world's ground textures: the texture files of the cache's three
texture archives, the material records that name them (archive 26) and
their texture-parameter records (archive 29).

    python3 tools/defgen/groundtextures.py selfcheck

Each ground texture is a 64 x 64 checker of two earth tones in squares of
16 texels, with five levels (64 down to 4 texels). Every level keeps the
pattern (squares of 16 >> level texels), so a reader sees the same two
colours however far away the ground is drawn. The same texture is written
in each archive a material atlas may read, under the texture id as group
(file 0):

- archive 54: the uncompressed layout (level count, width and height as
  32-bit big-endian values, then R, G, B, A per texel, level 0 first),
  stored as the PNG image set the cache converts on arrival;
- archive 52: a container of one DDS image in DXT5 (every 4 x 4 block holds
  at most the two colours of the checker, so the blocks are exact);
- archive 55: a container of one KTX image in ETC2 RGBA8 (each 4 x 4 block
  takes the colour of its first texel: exact wherever the squares are at
  least one block wide).

The underlay that names the material (tools/defgen/mapgen.py) decides where
the texture lies on the ground.
"""

import os
import struct
import sys

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS_DIR)
sys.path.insert(0, os.path.join(TOOLS_DIR, "texgen"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cachegen import images as cachegen_images  # noqa: E402
import materialgen  # noqa: E402
import texgen  # noqa: E402

SIZE = 64
LEVELS = 5
SQUARE = 16

# texture id -> the checker's two colours (R, G, B). Both are earth tones
# (red above green above blue) whose green-to-red ratios lie far apart.
GROUND_TEXTURES = {
    40: ((200, 72, 36), (196, 168, 64)),
}
# material id -> texture id: material 5 is the one the textured underlay
# names (tools/defgen/mapgen.py).
GROUND_MATERIALS = {5: 40}
# texture-parameter file id -> texture id.
GROUND_TEXTURE_PARAMS = {5: 40}


def texel(colours, level, x, y):
    square = max(1, SQUARE >> level)
    return colours[((x // square) + (y // square)) % 2]


def level_rgba(colours, level):
    w = SIZE >> level
    out = bytearray()
    for y in range(w):
        for x in range(w):
            out += bytes(texel(colours, level, x, y)) + b"\xff"
    return bytes(out)


def rgb565(c):
    r, g, b = c
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def dxt5_block(colours, level, bx, by):
    """A DXT5 block of the level's 4 x 4 texels at block (bx, by): alpha
    255 throughout, colour 0 and colour 1 the checker's two colours and an
    index per texel choosing one of them."""
    alpha = bytes([255, 255]) + bytes(6)
    c0, c1 = rgb565(colours[0]), rgb565(colours[1])
    if c0 < c1:  # four-colour order: colour 0 above colour 1
        c0, c1 = c1, c0
        first = colours[1]
    else:
        first = colours[0]
    bits = 0
    for j in range(4):
        for i in range(4):
            t = texel(colours, level, bx * 4 + i, by * 4 + j)
            bits |= (0 if t == first else 1) << (2 * (j * 4 + i))
    return alpha + struct.pack("<HHI", c0, c1, bits)


def etc2_block(colours, level, bx, by):
    """An ETC2 RGBA8 block of one colour (its first texel's): the alpha
    block with base 255 and multiplier 0, then an individual-mode colour
    block whose two halves share the colour at 4 bits a channel, every
    texel taking modifier index 0 of table 0."""
    r, g, b = texel(colours, level, bx * 4, by * 4)
    alpha = bytes([255, 0]) + bytes(6)
    r4, g4, b4 = r >> 4, g >> 4, b >> 4
    colour = bytes([(r4 << 4) | r4, (g4 << 4) | g4, (b4 << 4) | b4, 0]) + bytes(4)
    return alpha + colour


def blocks(colours, encode):
    out = b""
    for level in range(LEVELS):
        n = max(1, (SIZE >> level) // 4)
        for by in range(n):
            for bx in range(n):
                out += encode(colours, level, bx, by)
    return out


def texture_files(tid):
    """The texture's files for archives 54, 52 and 55."""
    colours = GROUND_TEXTURES[tid]
    chain = []
    for level in range(LEVELS):
        w = SIZE >> level
        rgba = level_rgba(colours, level)
        chain.append((w, w, rgba, cachegen_images.encode_png(w, w, rgba, True)))
    uncompressed = cachegen_images.ImageSet([chain])
    dds = texgen.container([texgen.dds_file(SIZE, SIZE, LEVELS, "DXT5", blocks(colours, dxt5_block))])
    level_data = []
    for level in range(LEVELS):
        n = max(1, (SIZE >> level) // 4)
        level_data.append(b"".join(etc2_block(colours, level, bx, by) for by in range(n) for bx in range(n)))
    ktx = texgen.container([texgen.ktx_file(SIZE, SIZE, level_data)])
    return uncompressed, dds, ktx


def texture_content():
    """Archive -> [(group, [(0, file)])] for the three texture archives."""
    content = {52: [], 54: [], 55: []}
    for tid in sorted(GROUND_TEXTURES):
        uncompressed, dds, ktx = texture_files(tid)
        content[54].append((tid, [(0, uncompressed)]))
        content[52].append((tid, [(0, dds)]))
        content[55].append((tid, [(0, ktx)]))
    return content


def material_specs():
    """Material id -> the record's description (kind 0: a base texture A of
    64 texels, base flag 0)."""
    return {mid: {"kind": 0, "baseSize": SIZE, "baseFlags": 0b00001, "baseTextureA": tid, "flag2": True,
                  "flag3": True}
            for mid, tid in GROUND_MATERIALS.items()}


def texture_param_ops():
    return {fid: [(1, tid), (2, (SIZE, SIZE)), (0, None)] for fid, tid in GROUND_TEXTURE_PARAMS.items()}


def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: %r != %r" % (name, got, want))

    colours = GROUND_TEXTURES[40]
    uncompressed, dds, ktx = texture_files(40)
    # The uncompressed layout: 1 + 8 bytes of header and the level chain.
    converted = uncompressed.converted()
    check("uncompressed size", len(converted), 9 + texgen.uncompressed_size(SIZE, LEVELS))
    check("uncompressed header", converted[:9], bytes([LEVELS]) + struct.pack(">II", SIZE, SIZE))
    check("first texel", converted[9:13], bytes(colours[0]) + b"\xff")
    check("texel 16", converted[9 + 16 * 4:9 + 17 * 4], bytes(colours[1]) + b"\xff")
    # The DDS container: one image, its header, DXT5 blocks of 16 bytes.
    data_bytes = sum(texgen.block_level_bytes(SIZE >> l, SIZE >> l, "DXT5") for l in range(LEVELS))
    check("dds container", (dds[0], struct.unpack(">I", dds[1:5])[0]), (1, 128 + data_bytes))
    image = dds[5:]
    check("dds magic", image[:4], b"DDS ")
    check("dds size", struct.unpack_from("<II", image, 12), (SIZE, SIZE))
    check("dds levels", struct.unpack_from("<I", image, 28)[0], LEVELS)
    check("dds code", image[84:88], b"DXT5")
    # Block (0, 0) of level 0 lies inside the first square: every index picks colour one way.
    block = image[128:144]
    first_index = 0 if rgb565(colours[0]) >= rgb565(colours[1]) else 1
    check("dds block uniform", struct.unpack_from("<I", block, 12)[0], 0 if first_index == 0 else 0x55555555)
    # The last level (4 x 4) holds a one-texel checker: two indices alternate.
    last = image[128 + data_bytes - 16:128 + data_bytes]
    bits = struct.unpack_from("<I", last, 12)[0]
    check("dds last level alternates", [(bits >> (2 * i)) & 3 for i in range(2)], [first_index, 1 - first_index])
    # The KTX container: 64 bytes of header, its key/value data, five levels.
    k = ktx[5:]
    check("ktx identifier", k[:12], texgen.KTX_IDENTIFIER)
    check("ktx levels", struct.unpack_from("<I", k, 56)[0], LEVELS)
    # Materials: kind 0 whose base texture A is the ground texture of 64 texels.
    for mid, spec in material_specs().items():
        data, fields = materialgen.material_file(spec)
        check("material %d texture" % mid, (fields["baseTextureA"], fields["baseSize"], fields["baseFlags"][0]),
              (GROUND_MATERIALS[mid], SIZE, True))
        check("material %d bytes" % mid, data[:10],
              bytes([0, 0]) + struct.pack(">I", 1) + struct.pack(">I", GROUND_MATERIALS[mid]))
    # Texture parameters: the format's own example is 64 x 32; these are 64 x 64.
    for fid, ops in texture_param_ops().items():
        data, fields = materialgen.texture_param_file(ops)
        check("texture parameters %d" % fid, data,
              bytes([1]) + struct.pack(">H", GROUND_TEXTURE_PARAMS[fid]) + bytes([2, 0, 63, 0, 63, 0]))
        check("texture parameters %d fields" % fid, (fields["id"], fields["width"], fields["height"], fields["valid"]),
              (GROUND_TEXTURE_PARAMS[fid], 64, 64, True))
    print("groundtextures selfcheck:", "ok" if not failures else "%d failures" % len(failures))
    for failure in failures:
        print("  " + failure)
    return 0 if not failures else 1


if __name__ == "__main__":
    if sys.argv[1:] == ["selfcheck"]:
        sys.exit(selfcheck())
    print(__doc__)
    sys.exit(2)
