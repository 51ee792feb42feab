"""The signed master index: the update service's list of archive indexes.

Container (big-endian): compression byte 0, 32-bit length L of what follows,
archive count N (1 byte), N entries of 80 bytes (CRC-32, version, extra,
size, 64-byte Whirlpool digest of the archive's index container), then the
signature block.

Signature: the 65-byte value (one marker byte, then the Whirlpool digest of
the count byte and all entries) raised to the private exponent modulo the
4096-bit modulus, written as 512 big-endian bytes. The marker byte is not
checked by the client but must be non-zero, or the verified value would be
one byte short; this producer writes 0x0A.

Producer choices: an archive id without an index gets an all-zero entry;
Extra is the archive's highest group id (the client sizes its per-group
state from it); Size is the sum of the archive's group container lengths.
"""

import struct

from . import rsakey
from .whirlpool import whirlpool

MARKER_BYTE = 0x0A

# Signature variants for tests of the verification.
SIGNED = "signed"              # the good signature
LEADING_ZERO = "leading-zero"  # marker byte 0: the verified value is 64 bytes
FORGED = "forged"              # signed with another key
RAW = "raw"                    # the 65 bytes unsigned, as they are
BAD_DIGEST = "bad-digest"      # signed, but over a digest of other bytes
MODES = (SIGNED, LEADING_ZERO, FORGED, RAW, BAD_DIGEST)


class MasterEntry:
    def __init__(self, crc=0, version=0, extra=0, size=0, digest=bytes(64)):
        self.crc = crc & 0xFFFFFFFF
        self.version = version & 0xFFFFFFFF
        self.extra = extra & 0xFFFFFFFF
        self.size = size & 0xFFFFFFFF
        self.digest = digest if digest is not None else bytes(64)

    def encode(self):
        if len(self.digest) != 64:
            raise ValueError("master index digest must be 64 bytes")
        return struct.pack(">IIII", self.crc, self.version, self.extra, self.size) + self.digest


def signed_part(entries):
    if len(entries) > 255:
        raise ValueError("at most 255 archives")
    return bytes([len(entries)]) + b"".join(e.encode() for e in entries)


def build(entries, key, mode=SIGNED, other_key=None):
    """The master index container; key is a private key (rsakey.read_key_file)."""
    body = signed_part(entries)
    digest = whirlpool(body)
    if mode == BAD_DIGEST:
        digest = whirlpool(body + b"\x00")
    marker = 0 if mode == LEADING_ZERO else MARKER_BYTE
    plain = bytes([marker]) + digest
    if mode == RAW:
        signature = plain
    elif mode == FORGED:
        if other_key is None:
            raise ValueError("a forged signature needs the other key")
        signature = rsakey.sign_raw(other_key, plain)
    else:
        signature = rsakey.sign_raw(key, plain)
    payload = body + signature
    return bytes([0]) + struct.pack(">I", len(payload)) + payload


def parse(container):
    """Entries of a master index container (self-check only)."""
    count = container[5]
    entries = []
    for j in range(count):
        offset = 6 + 80 * j
        crc, version, extra, size = struct.unpack(">IIII", container[offset:offset + 16])
        entries.append(MasterEntry(crc, version, extra, size, container[offset + 16:offset + 80]))
    return entries


def verify(container, public):
    """The client's check, written independently: True when the signature holds."""
    length = struct.unpack(">I", container[1:5])[0]
    count = container[5]
    block = container[6 + 80 * count:5 + length]
    value = rsakey.verify_raw(public, block)
    if len(value) != 65:
        return False
    return value[1:] == whirlpool(container[5:6 + 80 * count])
