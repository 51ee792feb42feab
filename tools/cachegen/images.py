"""Image sets of the kind-3 archive: PNG files with all their mip levels.

Downloaded form (big-endian): image count N (1 byte); per image its level
count L (1 byte), then per level a 32-bit length and that many PNG bytes.
Every image of a set has the same first-level size and level count; level l
of a W x H image is (W >> l) x (H >> l).

Converted form, what a reader should make of it: L (1 byte), W (32 bits),
H (32 bits), then for every image and level the RGBA pixels row after row.

The PNGs are 8-bit RGBA (colour type 6) by default, or 8-bit RGB (colour
type 2, which decodes with alpha 255); rows use filter 0 (none) or 1 (sub).
"""

import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(width, height, rgba, with_alpha=True, filter_sub=False):
    """A PNG of RGBA pixels (row after row); without alpha the A bytes are dropped."""
    if len(rgba) != width * height * 4:
        raise ValueError("pixel buffer size")
    channels = 4 if with_alpha else 3
    raw = bytearray()
    for y in range(height):
        row = rgba[y * width * 4:(y + 1) * width * 4]
        if not with_alpha:
            row = bytes(b for i, b in enumerate(row) if i % 4 != 3)
        if filter_sub:
            out = bytearray(row)
            for i in range(len(row) - 1, channels - 1, -1):
                out[i] = (row[i] - row[i - channels]) & 0xFF
            raw.append(1)
            raw += out
        else:
            raw.append(0)
            raw += row
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if with_alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def random_pixels(width, height, rng, with_alpha=True):
    data = bytearray(rng.getrandbits(8) for _ in range(width * height * 4))
    if not with_alpha:
        for i in range(3, len(data), 4):
            data[i] = 255
    return bytes(data)


class ImageSet:
    """images[i][l] = (width, height, rgba bytes, png bytes)."""

    def __init__(self, images):
        self.images = images

    def downloaded(self):
        out = bytearray([len(self.images)])
        for levels in self.images:
            out.append(len(levels))
            for _, _, _, png in levels:
                out += struct.pack(">I", len(png)) + png
        return bytes(out)

    def converted(self):
        if not self.images:
            return b""
        first = self.images[0]
        out = bytearray([len(first)])
        out += struct.pack(">II", first[0][0], first[0][1])
        for levels in self.images:
            for _, _, rgba, _ in levels:
                out += rgba
        return bytes(out)


def make_image_set(rng, count, width, height, levels, with_alpha=True):
    """A set of count images of width x height with the given level count."""
    if levels < 1 or (width >> (levels - 1)) == 0 or (height >> (levels - 1)) == 0:
        raise ValueError("%d levels do not fit %dx%d" % (levels, width, height))
    images = []
    for _ in range(count):
        chain = []
        for level in range(levels):
            w, h = width >> level, height >> level
            rgba = random_pixels(w, h, rng, with_alpha)
            png = encode_png(w, h, rgba, with_alpha, filter_sub=rng.random() < 0.5)
            chain.append((w, h, rgba, png))
        images.append(chain)
    return ImageSet(images)
