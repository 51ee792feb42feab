"""Multi-file groups: the chunked layout the packer writes, and the unpacked
layout a reader is expected to build from it.

Chunked layout (big-endian): the data of chunk 0 (the chunk-0 bytes of every
file, in file order), then chunk 1 and so on; then the size table, for each
chunk n 32-bit values delta-coded within the chunk (first value the size of
file 0 in that chunk, each further value the difference to the previous
file's size, modulo 2^32); then one byte, the chunk count k.

Unpacked layout: the byte 1, n + 1 32-bit offsets from the start of the buffer
(the first is 5 + 4n, the last the end of the last file), then the files.

A one-file group is never chunked: its payload is the file itself.
"""

import struct


def split_sizes(length, chunks, rng):
    """Split a file length over chunks with random cut points (sum is length)."""
    if chunks == 1:
        return [length]
    cuts = sorted(rng.randint(0, length) for _ in range(chunks - 1))
    bounds = [0] + cuts + [length]
    return [bounds[i + 1] - bounds[i] for i in range(chunks)]


def pack_chunked(files, chunk_sizes):
    """files: list of bytes; chunk_sizes[c][j]: bytes of file j in chunk c."""
    n = len(files)
    k = len(chunk_sizes)
    if not 1 <= k <= 255:
        raise ValueError("chunk count %d" % k)
    positions = [0] * n
    data = bytearray()
    for c in range(k):
        for j in range(n):
            size = chunk_sizes[c][j]
            data += files[j][positions[j]:positions[j] + size]
            positions[j] += size
    for j in range(n):
        if positions[j] != len(files[j]):
            raise ValueError("chunk sizes of file %d do not add up" % j)
    table = bytearray()
    for c in range(k):
        previous = 0
        for j in range(n):
            size = chunk_sizes[c][j]
            table += struct.pack(">I", (size - previous) & 0xFFFFFFFF)
            previous = size
    return bytes(data + table + bytes([k]))


def pack_group(files, chunks=1, rng=None):
    """The decompressed payload of a group of files (one file: the file)."""
    if len(files) == 1:
        return bytes(files[0])
    if chunks == 1 or rng is None:
        sizes = [[len(f) for f in files]]
        if chunks != 1:
            raise ValueError("several chunks need a random source")
    else:
        per_file = [split_sizes(len(f), chunks, rng) for f in files]
        sizes = [[per_file[j][c] for j in range(len(files))] for c in range(chunks)]
    return pack_chunked(files, sizes)


def unpacked_layout(files):
    """What a reader should hold for a multi-file group."""
    n = len(files)
    out = bytearray([1])
    offset = 5 + 4 * n
    out += struct.pack(">I", offset)
    for f in files:
        offset += len(f)
        out += struct.pack(">I", offset)
    for f in files:
        out += f
    return bytes(out)


def stored_form(files):
    """The decoded group: the file itself for one file, else the unpacked layout."""
    if len(files) == 1:
        return bytes(files[0])
    return unpacked_layout(files)
