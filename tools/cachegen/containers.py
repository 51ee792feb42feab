"""Cache containers, written the way the update service's packer writes them.

Layout (big-endian): compression byte (0 none, 1 bzip2, 2 gzip, 3 LZMA),
32-bit payload length L, 32-bit uncompressed length U (absent for type 0),
L payload bytes, and on group containers a 2-byte version trailer.

Producer choices (see tools/README.md):
- gzip: a single member with the plain 10-byte header (no file name, mtime 0)
  and the usual 8-byte trailer (CRC-32 and size of the uncompressed data).
- LZMA: the five property bytes (lc/lp/pb byte, 32-bit little-endian
  dictionary size) followed by the raw LZMA1 stream. The dictionary is the
  smallest power of two that holds the data, at least 4096 bytes and at most
  64 MiB. The stream is the encoder's raw output and ends with the LZMA
  end-of-stream marker after the U bytes; a decoder that stops after U bytes
  never reads it.
- version trailer: the low 16 bits of the group's version, big-endian.
"""

import bz2
import gzip
import lzma
import struct
import zlib

NONE, BZIP2, GZIP, LZMA = 0, 1, 2, 3
NAMES = {"none": NONE, "bzip2": BZIP2, "gzip": GZIP, "lzma": LZMA}
TYPE_NAMES = {v: k for k, v in NAMES.items()}

LZMA_LC, LZMA_LP, LZMA_PB = 3, 0, 2


def crc32(data):
    """The standard CRC-32 (the zlib one), as an unsigned 32-bit value."""
    return zlib.crc32(data) & 0xFFFFFFFF


def signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def lzma_dictionary_size(length):
    size = 4096
    while size < length and size < (64 << 20):
        size <<= 1
    return size


def lzma_properties_byte(lc=LZMA_LC, lp=LZMA_LP, pb=LZMA_PB):
    return (pb * 5 + lp) * 9 + lc


def compress_lzma(data, preset=6):
    dict_size = lzma_dictionary_size(len(data))
    filters = [{"id": lzma.FILTER_LZMA1, "preset": preset, "dict_size": dict_size,
                "lc": LZMA_LC, "lp": LZMA_LP, "pb": LZMA_PB}]
    stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    header = bytes([lzma_properties_byte()]) + struct.pack("<I", dict_size)
    return header + stream


def decompress_lzma(payload, length):
    """Decode a type-3 payload back (used by the self-check only)."""
    props = payload[0]
    lc = props % 9
    lp = (props // 9) % 5
    pb = props // 45
    dict_size = struct.unpack("<I", payload[1:5])[0]
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}]
    decoder = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=filters)
    return decoder.decompress(payload[5:], max_length=length)


def compress_gzip(data, level=9):
    member = gzip.compress(data, compresslevel=level, mtime=0)
    # A member with a file name or extra field would not be a 10-byte header;
    # gzip.compress writes neither, check it anyway.
    assert member[:2] == b"\x1f\x8b" and member[3] == 0, "unexpected gzip header"
    return member


def compress_payload(data, compression):
    if compression == NONE:
        return data
    if compression == BZIP2:
        return bz2.compress(data, 9)
    if compression == GZIP:
        return compress_gzip(data)
    if compression == LZMA:
        return compress_lzma(data)
    raise ValueError("unknown compression %r" % compression)


def make_container(data, compression, version=None):
    """A container of data; version None writes no trailer (index containers)."""
    data = bytes(data)
    payload = compress_payload(data, compression)
    out = bytearray([compression])
    out += struct.pack(">I", len(payload))
    if compression != NONE:
        out += struct.pack(">I", len(data))
    out += payload
    if version is not None:
        out += struct.pack(">H", version & 0xFFFF)
    return bytes(out)


def container_checked_bytes(container, has_trailer):
    """The bytes the CRC and the digest cover: all but the version trailer."""
    return container[:-2] if has_trailer else container


def wire_length(container):
    """How many bytes of a container the update service sends: 5 + L (+ 4)."""
    compression = container[0]
    length = struct.unpack(">I", container[1:5])[0]
    return 5 + length + (4 if compression != NONE else 0)


def decode_container(container):
    """Reference decoder of the producer's own containers (self-check only)."""
    compression = container[0]
    length = struct.unpack(">I", container[1:5])[0]
    if compression == NONE:
        return container[5:5 + length]
    size = struct.unpack(">I", container[5:9])[0]
    payload = container[9:9 + length]
    if compression == BZIP2:
        return bz2.decompress(payload)
    if compression == GZIP:
        return gzip.decompress(payload)
    if compression == LZMA:
        return decompress_lzma(payload, size)
    raise ValueError("compression %d" % compression)
