#!/usr/bin/env python3
"""Particle emitter and effector definitions of the test world (the particle
archive, 27: emitters in group 0, effectors in group 1, one file per
definition, the file number its id), written from their opcode formats.

    python3 tools/defgen/particlegen.py selfcheck

A definition file is a list of one-byte opcodes, each followed by its
operands (bytes, signed bytes, big-endian shorts and ints), ending with
opcode 0. The expected decoded fields are computed from the writer's inputs.
The test world's models place emitters of particle type 9 (model 4's triple
anchor), so the emitter group holds ids 0 to 9.

`selfcheck` checks the writers and a small reader against the format's own
examples.
"""

import math
import struct
import sys

TWO_PI = 2.0 * math.pi


def u8(v):
    return bytes([v & 255])


def s8(v):
    return struct.pack(">b", v)


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def s32(v):
    return struct.pack(">i", v)


def f32(value):
    return struct.unpack(">f", struct.pack(">f", value))[0]


# ---------------------------------------------------------------- writers

def emitter_file(d):
    """An emitter definition from a dict of the fields to set."""
    out = bytearray()
    if "angles" in d:  # four angle steps of 1/2048 turn
        out += u8(1) + b"".join(u16(a) for a in d["angles"])
    if "speed" in d:
        out += u8(3) + s32(d["speed"][0]) + s32(d["speed"][1])
    if "size" in d:
        out += u8(5) + u16(d["size"])
    if "colours" in d:  # ARGB
        out += u8(6) + s32(d["colours"][0]) + s32(d["colours"][1])
    if "lifetime" in d:  # 20 ms ticks
        out += u8(7) + u16(d["lifetime"][0]) + u16(d["lifetime"][1])
    if "rate" in d:
        out += u8(8) + u16(d["rate"][0]) + u16(d["rate"][1])
    if "upper" in d:
        out += u8(12) + s8(d["upper"])
    if "lower" in d:
        out += u8(13) + s8(d["lower"])
    if "material" in d:
        out += u8(15) + u16(d["material"])
    return bytes(out + u8(0))


def effector_file(e):
    out = bytearray()
    if "value2" in e:
        out += u8(2) + u8(e["value2"])
    if "vector" in e:  # raw ints a, b, c
        out += u8(3) + b"".join(s32(v) for v in e["vector"])
    if "mode" in e:
        out += u8(4) + u8(e["mode"]) + s32(e.get("value4", 0))
    return bytes(out + u8(0))


# The emitter every test-world anchor of type 9 shows: one second of life,
# 50 particles a second, size 64, orange to yellow, rising at speed 100.
VISIBLE_EMITTER = {"angles": [0, 256, 0, 256], "speed": [524288, 524288], "size": 16,
                   "colours": [0xFFFF8000 - (1 << 32), 0xFFFFC040 - (1 << 32)], "lifetime": [50, 50],
                   "rate": [64, 64]}


def test_world_particles():
    """(emitter files, effector files, expected) of the test world."""
    emitters = [(i, emitter_file({"lifetime": [10, 20], "rate": [0, 0]})) for i in range(9)]
    emitters.append((9, emitter_file(VISIBLE_EMITTER)))
    effectors = [(0, effector_file({"value2": 0, "vector": [0, 629, 0], "mode": 0}))]
    expected = {"archive": 27, "emitter_group": 0, "effector_group": 1, "emitter_ids": list(range(10)),
                "visible_type": 9, "visible": {"lifetime": 1.0, "rate": f32(64 * 0.78125), "size": 64.0,
                                              "material": -1}}
    return emitters, effectors, expected


# ---------------------------------------------------------------- reader (self-check only)

def packed_angle(s):
    """A packed angle: s read as signed 16-bit; one turn in 2048 steps, in (-pi, pi]."""
    if s >= 0x8000:
        s -= 0x10000
    t = (8 * s) % 16384
    if t > 8192:
        t -= 16384
    return t * TWO_PI / 16384


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        value = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return value if len(value) > 1 else value[0]


def read_emitter(data):
    f = {"angles": [0.0] * 4, "speed": [0, 0], "size": [0, 0], "colours": [0, 0], "lifetime": [0, 0],
         "rate": [0, 0], "upper": -2, "lower": -2, "material": -1}
    r = Reader(data)
    while True:
        op = r.take(">B")
        if op == 0:
            return f
        if op == 1:
            f["angles"] = [a * 0.0030679617 for a in r.take(">4H")]
        elif op == 3:
            f["speed"] = list(r.take(">2i"))
        elif op == 5:
            v = r.take(">H")
            f["size"] = [v, v]
        elif op == 6:
            f["colours"] = list(r.take(">2i"))
        elif op == 7:
            f["lifetime"] = list(r.take(">2H"))
        elif op == 8:
            f["rate"] = list(r.take(">2H"))
        elif op == 12:
            f["upper"] = r.take(">b")
        elif op == 13:
            f["lower"] = r.take(">b")
        elif op == 15:
            f["material"] = r.take(">H")
        else:
            raise ValueError("opcode %d not written by this generator" % op)


def read_effector(data):
    f = {"value2": 0, "vector": [0.0, 0.0, 0.0], "mode": 0, "value4": 0}
    r = Reader(data)
    k = f32(2500.0 / 1572864.0)
    while True:
        op = r.take(">B")
        if op == 0:
            return f
        if op == 2:
            f["value2"] = r.take(">B")
        elif op == 3:
            a, b, c = r.take(">3i")
            f["vector"] = [f32(a * k), f32(-(b * k)), f32(c * k)]
        elif op == 4:
            f["mode"], f["value4"] = r.take(">Bi")
        else:
            raise ValueError("opcode %d not written by this generator" % op)


def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got, want))

    # A file of the single byte 0 is a definition with every default.
    check("empty emitter", emitter_file({}), b"\x00")
    check("empty emitter fields", read_emitter(b"\x00")["upper"], -2)
    check("empty effector", effector_file({}), b"\x00")
    # Packed angles: 1024 gives pi; 1025 gives -pi + 2 pi / 2048; 0xFC00 gives pi.
    check("angle 1024", round(packed_angle(1024), 6), round(math.pi, 6))
    check("angle 1025", round(packed_angle(1025), 6), round(-math.pi + TWO_PI / 2048, 6))
    check("angle 0xFC00", round(packed_angle(0xFC00), 6), round(math.pi, 6))
    # Effector opcode 3 negates only the second component.
    v = read_effector(effector_file({"vector": [629, 629, 629]}))["vector"]
    check("effector vector signs", [v[0] > 0, v[1] < 0, v[2] > 0], [True, True, True])
    check("effector vector size", round(v[0], 4), round(f32(629 * f32(2500.0 / 1572864.0)), 4))
    # Opcode layouts: 1 has four shorts, 3 two ints, 7 and 8 two shorts.
    check("angles bytes", len(emitter_file({"angles": [1, 2, 3, 4]})), 1 + 8 + 1)
    check("speed bytes", len(emitter_file({"speed": [1, 2]})), 1 + 8 + 1)
    check("lifetime bytes", len(emitter_file({"lifetime": [1, 2]})), 1 + 4 + 1)
    emitters, effectors, expected = test_world_particles()
    check("emitter ids", [i for i, _ in emitters], expected["emitter_ids"])
    visible = read_emitter(dict(emitters)[9])
    check("visible lifetime", visible["lifetime"], [50, 50])
    check("visible rate", visible["rate"], [64, 64])
    check("visible size", visible["size"], [16, 16])
    check("visible colour", visible["colours"][0] & 0xFFFFFFFF, 0xFFFF8000)
    check("effector count", len(effectors), 1)
    if failures:
        print("\n".join(failures))
        return 1
    print("particlegen selfcheck: ok")
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv == ["selfcheck"]:
        return selfcheck()
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
