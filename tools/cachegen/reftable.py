"""Archive indexes (reference tables), written as the packer writes them.

Payload of format 7 (big-endian; a "2-or-4" value is 16 bits when below
0x8000, else 32 bits with the top bit set):
  format (1) | version (4) | flags (1: 1 names, 2 digests, 4 sizes,
  8 extra checksums) | group count (2-or-4) | group-id deltas (2-or-4 each) |
  name hashes (4 each, flag 1) | CRCs (4 each) | extra checksums (4 each,
  flag 8) | digests (64 each, flag 2) | sizes (4 + 4 each, flag 4) |
  versions (4 each) | file counts (2-or-4 each) | for each group its file-id
  deltas from 0 (2-or-4 each).

Formats 5 and 6 are older layouts that the client must refuse by their
format byte alone; this producer writes format 6 like 7 and format 5 without
the version field (nothing after the format byte may be read for them).

Name hashes use the project's one string hash, FNV-1 (start 0x811c9dc5,
multiply by 16777619, then xor the byte) over the name's bytes; the
polynomial hash h * 31 + c can be chosen instead.
"""

import struct

FLAG_NAMES = 1
FLAG_DIGESTS = 2
FLAG_SIZES = 4
FLAG_EXTRA = 8


def hash_name(text):
    """The index's name hash: h = h * 31 + c over the name's bytes taken as
    signed 8-bit values, from 0, wrapping in 32 bits ("main" gives 3343801)."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    h = 0
    for byte in text:
        h = (h * 31 + (byte - 256 if byte > 127 else byte)) & 0xFFFFFFFF
    return h


def smart(value, wide=False):
    """The 2-or-4 value."""
    if value < 0 or value > 0x7FFFFFFF:
        raise ValueError("2-or-4 value out of range: %d" % value)
    if value < 0x8000 and not wide:
        return struct.pack(">H", value)
    return struct.pack(">I", value | 0x80000000)


class GroupEntry:
    """One group of an index. crc/digest cover the container without trailer."""

    def __init__(self, group_id, crc, version, file_ids, name_hash=None, digest=None,
                 sizes=(0, 0), extra=0):
        self.group_id = group_id
        self.crc = crc & 0xFFFFFFFF
        self.version = version & 0xFFFFFFFF
        self.file_ids = list(file_ids)
        self.name_hash = name_hash
        self.digest = digest
        self.sizes = sizes
        self.extra = extra & 0xFFFFFFFF


def encode_table(groups, version, flags, format_byte=7, wide=False):
    """The decompressed payload of an index; groups in payload order."""
    out = bytearray([format_byte])
    if format_byte >= 6:
        out += struct.pack(">I", version & 0xFFFFFFFF)
    out.append(flags)
    out += smart(len(groups), wide)
    previous = 0
    for g in groups:
        delta = g.group_id - previous
        if delta < 0:
            raise ValueError("group ids must not decrease (%d after %d)" % (g.group_id, previous))
        out += smart(delta, wide)
        previous = g.group_id
    if flags & FLAG_NAMES:
        for g in groups:
            out += struct.pack(">I", (g.name_hash or 0) & 0xFFFFFFFF)
    for g in groups:
        out += struct.pack(">I", g.crc)
    if flags & FLAG_EXTRA:
        for g in groups:
            out += struct.pack(">I", g.extra)
    if flags & FLAG_DIGESTS:
        for g in groups:
            digest = g.digest if g.digest is not None else bytes(64)
            if len(digest) != 64:
                raise ValueError("digest of group %d is not 64 bytes" % g.group_id)
            out += digest
    if flags & FLAG_SIZES:
        for g in groups:
            out += struct.pack(">II", g.sizes[0] & 0xFFFFFFFF, g.sizes[1] & 0xFFFFFFFF)
    for g in groups:
        out += struct.pack(">I", g.version)
    for g in groups:
        out += smart(len(g.file_ids), wide)
    for g in groups:
        previous = 0
        for file_id in g.file_ids:
            delta = file_id - previous
            if delta < 0:
                raise ValueError("file ids of group %d must increase" % g.group_id)
            out += smart(delta, wide)
            previous = file_id
    return bytes(out)
