"""Whirlpool (ISO/IEC 10118-3, the 2003 revision), pure Python.

Written from the algorithm's description: the S-box is built from the E, E^-1
and R mini-boxes, the diffusion matrix is cir(1, 1, 4, 1, 8, 5, 2, 9) over
GF(2^8) with the reduction polynomial x^8 + x^4 + x^3 + x^2 + 1, and the
block cipher W runs ten rounds inside the Miyaguchi-Preneel construction.
The tables are built at import time; nothing is copied from another program.

The digest of the test peers is computed here so that the client's own
Whirlpool is checked against an independent producer.
"""

import struct

_E = (0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0)
_R = (0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0)
_EI = tuple(_E.index(i) for i in range(16))

ROUNDS = 10
MASK64 = (1 << 64) - 1


def _build_sbox():
    box = []
    for u in range(256):
        a = _E[u >> 4]
        b = _EI[u & 0xF]
        r = _R[a ^ b]
        box.append((_E[a ^ r] << 4) | _EI[b ^ r])
    return tuple(box)


SBOX = _build_sbox()


def _gf_mul(a, b):
    result = 0
    while b:
        if b & 1:
            result ^= a
        a <<= 1
        if a & 0x100:
            a ^= 0x11D
        b >>= 1
    return result


def _build_tables():
    row = (1, 1, 4, 1, 8, 5, 2, 9)
    c0 = []
    for x in range(256):
        s = SBOX[x]
        value = 0
        for coefficient in row:
            value = (value << 8) | _gf_mul(s, coefficient)
        c0.append(value)
    tables = [tuple(c0)]
    for t in range(1, 8):
        shift = 8 * t
        tables.append(tuple(((v >> shift) | (v << (64 - shift))) & MASK64 for v in c0))
    return tuple(tables)


C0, C1, C2, C3, C4, C5, C6, C7 = _build_tables()


def _build_round_constants():
    constants = [0]
    for r in range(1, ROUNDS + 1):
        value = 0
        for j in range(8):
            value = (value << 8) | SBOX[8 * (r - 1) + j]
        constants.append(value)
    return tuple(constants)


RC = _build_round_constants()


def _round(k, C0=C0, C1=C1, C2=C2, C3=C3, C4=C4, C5=C5, C6=C6, C7=C7):
    k0, k1, k2, k3, k4, k5, k6, k7 = k
    return (
        C0[k0 >> 56] ^ C1[(k7 >> 48) & 255] ^ C2[(k6 >> 40) & 255] ^ C3[(k5 >> 32) & 255]
        ^ C4[(k4 >> 24) & 255] ^ C5[(k3 >> 16) & 255] ^ C6[(k2 >> 8) & 255] ^ C7[k1 & 255],
        C0[k1 >> 56] ^ C1[(k0 >> 48) & 255] ^ C2[(k7 >> 40) & 255] ^ C3[(k6 >> 32) & 255]
        ^ C4[(k5 >> 24) & 255] ^ C5[(k4 >> 16) & 255] ^ C6[(k3 >> 8) & 255] ^ C7[k2 & 255],
        C0[k2 >> 56] ^ C1[(k1 >> 48) & 255] ^ C2[(k0 >> 40) & 255] ^ C3[(k7 >> 32) & 255]
        ^ C4[(k6 >> 24) & 255] ^ C5[(k5 >> 16) & 255] ^ C6[(k4 >> 8) & 255] ^ C7[k3 & 255],
        C0[k3 >> 56] ^ C1[(k2 >> 48) & 255] ^ C2[(k1 >> 40) & 255] ^ C3[(k0 >> 32) & 255]
        ^ C4[(k7 >> 24) & 255] ^ C5[(k6 >> 16) & 255] ^ C6[(k5 >> 8) & 255] ^ C7[k4 & 255],
        C0[k4 >> 56] ^ C1[(k3 >> 48) & 255] ^ C2[(k2 >> 40) & 255] ^ C3[(k1 >> 32) & 255]
        ^ C4[(k0 >> 24) & 255] ^ C5[(k7 >> 16) & 255] ^ C6[(k6 >> 8) & 255] ^ C7[k5 & 255],
        C0[k5 >> 56] ^ C1[(k4 >> 48) & 255] ^ C2[(k3 >> 40) & 255] ^ C3[(k2 >> 32) & 255]
        ^ C4[(k1 >> 24) & 255] ^ C5[(k0 >> 16) & 255] ^ C6[(k7 >> 8) & 255] ^ C7[k6 & 255],
        C0[k6 >> 56] ^ C1[(k5 >> 48) & 255] ^ C2[(k4 >> 40) & 255] ^ C3[(k3 >> 32) & 255]
        ^ C4[(k2 >> 24) & 255] ^ C5[(k1 >> 16) & 255] ^ C6[(k0 >> 8) & 255] ^ C7[k7 & 255],
        C0[k7 >> 56] ^ C1[(k6 >> 48) & 255] ^ C2[(k5 >> 40) & 255] ^ C3[(k4 >> 32) & 255]
        ^ C4[(k3 >> 24) & 255] ^ C5[(k2 >> 16) & 255] ^ C6[(k1 >> 8) & 255] ^ C7[k0 & 255],
    )


def _compress(hash_words, block_words, _round=_round, RC=RC):
    key = hash_words
    state = [b ^ k for b, k in zip(block_words, key)]
    for r in range(1, ROUNDS + 1):
        key = list(_round(key))
        key[0] ^= RC[r]
        mixed = _round(state)
        state = [m ^ k for m, k in zip(mixed, key)]
    return tuple(h ^ s ^ b for h, s, b in zip(hash_words, state, block_words))


_BLOCK = struct.Struct(">8Q")
_words = _BLOCK.unpack


class Whirlpool:
    """Incremental Whirlpool over whole bytes (the peers never hash bit strings)."""

    def __init__(self, data=b""):
        self._hash = (0,) * 8
        self._pending = b""
        self._length = 0
        if data:
            self.update(data)

    def update(self, data):
        data = bytes(data)
        self._length += len(data)
        buffer = self._pending + data
        full = len(buffer) - len(buffer) % 64
        h = self._hash
        unpack = _BLOCK.unpack_from
        for offset in range(0, full, 64):
            h = _compress(h, unpack(buffer, offset))
        self._hash = h
        self._pending = buffer[full:]
        return self

    def digest(self):
        tail = self._pending + b"\x80"
        tail += b"\x00" * ((32 - len(tail)) % 64)
        tail += (self._length * 8).to_bytes(32, "big")
        h = self._hash
        for offset in range(0, len(tail), 64):
            h = _compress(h, _words(tail[offset:offset + 64]))
        return b"".join(w.to_bytes(8, "big") for w in h)

    def hexdigest(self):
        return self.digest().hex()


def whirlpool(data):
    """The 64-byte Whirlpool digest of data."""
    return Whirlpool(data).digest()


# Published test vectors of the final (2003) Whirlpool.
TEST_VECTORS = (
    (b"",
     "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a7"
     "3e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3"),
    (b"abc",
     "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
     "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"),
)
MILLION_A_VECTOR = ("0c99005beb57eff50a7cf005560ddf5d29057fd86b20bfd62deca0f1ccea4af5"
                    "1fc15490eddc47af32bb2b66c34ff9ad8c6008ad677f77126953b226e4ed8b01")


def self_check(long_vector=True):
    """Raises AssertionError when a published vector does not match."""
    for message, expected in TEST_VECTORS:
        got = whirlpool(message).hex()
        assert got == expected, "whirlpool(%r) = %s, expected %s" % (message, got, expected)
    if long_vector:
        state = Whirlpool()
        chunk = b"a" * 10000
        for _ in range(100):
            state.update(chunk)
        got = state.hexdigest()
        assert got == MILLION_A_VECTOR, "whirlpool(1e6 x 'a') = %s" % got
