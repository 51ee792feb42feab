#!/usr/bin/env python3
"""Material records (archive 26) and texture-parameter records (archive 29)
of the test world, written from their record formats.

    python3 tools/defgen/materialgen.py selfcheck

A material record is one byte of kind, then for kinds other than 0 a 32-bit
flag word whose bits say which items follow, and for kind 0 a base size code,
base flags, a flag word and a byte-coded tail (see the writers below). A
texture-parameter record is a list of one-byte opcodes ending with 0.
Everything is big-endian. The expected decoded fields are computed from the
writer's inputs, not by reading the bytes back.

`selfcheck` checks the writers against the formats' own examples.
"""

import struct
import sys

SCROLL_STEP = struct.unpack(">f", struct.pack(">I", 0x387E01FC))[0]
SIZE_CODES = {64: 0, 128: 1, 256: 2, 512: 3, 1024: 4}


def f32(value):
    return struct.unpack(">f", struct.pack(">f", value))[0]


def scroll(raw):
    return f32(f32(raw) * SCROLL_STEP)


MATERIAL_DEFAULTS = {
    "kind": 0, "baseSize": 64, "baseFlags": [False] * 5, "baseTextureA": -1, "baseTextureB": -1,
    "kind0Flag1": False, "kind0Flag2": False, "kind0Scalar": 0.0, "extraPresent": False,
    "extraByteA": 0, "extraByteB": 0, "extraValue": 0, "extraMode": 0, "extraFlagA": False, "extraByteC": 0,
    "extraFlagB": False, "extraFlagC": False, "extraByteD": 0, "extraByteE": 0,
    "textureIds": [-1, -1, -1], "textureSizes": [0, 0, 0], "scalar4000": 1.0, "value8000": 0,
    "scalar40": 32.0, "scalar10000": 5.0, "scalar20000": f32(0.03), "modeA": 0, "scrollU": 0.0, "scrollV": 0.0,
    "value40000": -1, "value80000": -1, "inverseScaleU": 0.0, "inverseScaleV": 0.0, "offsetU": 0.0, "offsetV": 0.0,
    "flag0": False, "flag2": True, "flag3": True, "scalar1000": 0.0, "scalar2000": 1.0, "vectorA": [0.0, 1.0, 0.0],
    "modeB": 1, "modeC": 0, "modeCExtra": 255, "codeLow": 0, "codeHigh": 0, "tail": 0,
}


def _floats(values):
    return b"".join(struct.pack(">f", v) for v in values)


def _transform(m, out, fields):
    value, a, b, c, d = m["transform"]
    out += struct.pack(">I", value & 0xFFFFFFFF) + _floats((a, b, c, d))
    fields.update(value80000=value, inverseScaleU=f32(1.0 / f32(a)), inverseScaleV=f32(1.0 / f32(b)),
                  offsetU=f32(c), offsetV=f32(d))
    return out


def material_file(m):
    """The bytes of one material record and the fields it decodes to.

    `m` names what the record carries: kind; flag0/flag2/flag3 (bools);
    kind != 0: textures [(size, id) or None] x 3 (texture 1 also brings
    scalar40), value40000, transform (value, a, b, c, d), scalar1000,
    scalar2000, scalar4000, value8000, scalar40, vectorA, scalar10000,
    scalar20000, scrollU/scrollV (raw signed 16-bit), codes (low, high),
    modeB, modeA, modeC, modeCExtra, tail; kind 0: baseSize, baseFlags (5
    bits), baseTextureA/B, kind0Flag1, scalars (scalar1000, kind0Scalar),
    scalar2000 (when base flag 1), kind0Flag2, modeB, modeC, modeCExtra,
    vectorA, scrollU/scrollV, extra (dict of the extra block) with tail."""
    fields = dict(MATERIAL_DEFAULTS, baseFlags=list(MATERIAL_DEFAULTS["baseFlags"]),
                  textureIds=[-1, -1, -1], textureSizes=[0, 0, 0], vectorA=[0.0, 1.0, 0.0])
    kind = m.get("kind", 0)
    fields["kind"] = kind
    fields["flag0"] = bool(m.get("flag0", False))
    fields["flag2"] = bool(m.get("flag2", False))
    fields["flag3"] = bool(m.get("flag3", False))
    flag_bits = (1 if fields["flag0"] else 0) | (4 if fields["flag2"] else 0) | (8 if fields["flag3"] else 0)
    low, high = m.get("codes", (0, 0))
    fields.update(codeLow=low, codeHigh=high)
    code_byte = bytes([low | (high << 3)])
    out = bytes([kind])
    if kind != 0:
        textures = m.get("textures", [None, None, None])
        flags = flag_bits
        for t, tex in enumerate(textures):
            if tex is not None:
                flags |= 0x20 << t
        if (textures[1] is None) != ("scalar40" not in m):
            raise ValueError("texture 1 and scalar40 come together")
        for key, bit in (("value40000", 0x40000), ("transform", 0x80000), ("scalar1000", 0x1000),
                         ("scalar2000", 0x2000), ("scalar4000", 0x4000), ("value8000", 0x8000),
                         ("vectorA", 0x800), ("scalar10000", 0x10000), ("scalar20000", 0x20000),
                         ("scrollU", 0x100), ("scrollV", 0x200)):
            if key in m:
                flags |= bit
        out += struct.pack(">I", flags)
        for t, tex in enumerate(textures):
            if tex is not None:
                size, tid = tex
                out += bytes([SIZE_CODES[size]]) + struct.pack(">I", tid)
                fields["textureSizes"][t] = size
                fields["textureIds"][t] = tid
        if "value40000" in m:
            out += struct.pack(">I", m["value40000"] & 0xFFFFFFFF)
            fields["value40000"] = m["value40000"]
        if "transform" in m:
            out = _transform(m, out, fields)
        for key in ("scalar1000", "scalar2000", "scalar4000"):
            if key in m:
                out += _floats((m[key],))
                fields[key] = f32(m[key])
        if "value8000" in m:
            out += struct.pack(">I", m["value8000"] & 0xFFFFFFFF)
            fields["value8000"] = m["value8000"]
        if "scalar40" in m:
            out += _floats((m["scalar40"],))
            fields["scalar40"] = f32(m["scalar40"])
        if "vectorA" in m:
            out += _floats(m["vectorA"])
            fields["vectorA"] = [f32(v) for v in m["vectorA"]]
        for key in ("scalar10000", "scalar20000"):
            if key in m:
                out += _floats((m[key],))
                fields[key] = f32(m[key])
        for key in ("scrollU", "scrollV"):
            if key in m:
                out += struct.pack(">h", m[key])
                fields[key] = scroll(m[key])
        out += code_byte
        mode_c = m.get("modeC", 0)
        out += bytes([m.get("modeB", 1), m.get("modeA", 0), mode_c])
        fields.update(modeB=m.get("modeB", 1), modeA=m.get("modeA", 0), modeC=mode_c)
        if mode_c == 1:
            out += bytes([m.get("modeCExtra", 0)])
            fields["modeCExtra"] = m.get("modeCExtra", 0)
        out += struct.pack(">H", m.get("tail", 0)) + bytes([m.get("skipped", 0)])
        fields["tail"] = m.get("tail", 0)
        return out, fields
    # Kind 0.
    size = m.get("baseSize", 64)
    out += bytes([SIZE_CODES[size]])
    fields["baseSize"] = size
    base = m.get("baseFlags", 0)
    fields["baseFlags"] = [bool(base & (1 << i)) for i in range(5)]
    out += struct.pack(">I", base)
    if base & 0x11:
        out += struct.pack(">I", m["baseTextureA"])
        fields["baseTextureA"] = m["baseTextureA"]
    if base & 0x0A:
        out += struct.pack(">I", m["baseTextureB"])
        fields["baseTextureB"] = m["baseTextureB"]
    out += code_byte
    flags = flag_bits | (2 if m.get("kind0Flag1") else 0)
    fields["kind0Flag1"] = bool(m.get("kind0Flag1"))
    for key, bit in (("vectorA", 0x800), ("value40000", 0x40000), ("transform", 0x80000), ("scalars", 0x10)):
        if key in m:
            flags |= bit
    out += struct.pack(">I", flags)
    if "value40000" in m:
        out += struct.pack(">I", m["value40000"] & 0xFFFFFFFF)
        fields["value40000"] = m["value40000"]
    if "transform" in m:
        out = _transform(m, out, fields)
    if "scalars" in m:
        out += _floats(m["scalars"])
        fields["scalar1000"], fields["kind0Scalar"] = [f32(v) for v in m["scalars"]]
    if base & 0x2:
        out += _floats((m["scalar2000"],))
        fields["scalar2000"] = f32(m["scalar2000"])
    out += bytes([1 if m.get("kind0Flag2") else 0])
    fields["kind0Flag2"] = bool(m.get("kind0Flag2"))
    mode_c = m.get("modeC", 0)
    out += bytes([m.get("modeB", 1), mode_c])
    fields.update(modeB=m.get("modeB", 1), modeC=mode_c)
    if mode_c == 1:
        out += bytes([m.get("modeCExtra", 0)])
        fields["modeCExtra"] = m.get("modeCExtra", 0)
    if "vectorA" in m:
        out += _floats(m["vectorA"])
        fields["vectorA"] = [f32(v) for v in m["vectorA"]]
    scroll_bits = (1 if "scrollU" in m else 0) | (2 if "scrollV" in m else 0)
    out += bytes([scroll_bits])
    for key in ("scrollU", "scrollV"):
        if key in m:
            out += struct.pack(">h", m[key])
            fields[key] = scroll(m[key])
    extra = m.get("extra")
    if extra is None:
        out += bytes([0])
        return out, fields
    out += bytes([1, extra["byteA"], extra["byteB"]]) + struct.pack(">I", extra["value"])
    out += bytes([extra["mode"], 1 if extra["flagA"] else 0, extra["byteC"], 1 if extra["flagB"] else 0,
                  1 if extra["flagC"] else 0, extra["byteD"], extra["byteE"]]) + struct.pack(">H", extra["tail"])
    fields.update(extraPresent=True, extraByteA=extra["byteA"], extraByteB=extra["byteB"], extraValue=extra["value"],
                  extraMode=extra["mode"], extraFlagA=extra["flagA"], extraByteC=extra["byteC"],
                  extraFlagB=extra["flagB"], extraFlagC=extra["flagC"], extraByteD=extra["byteD"],
                  extraByteE=extra["byteE"], tail=extra["tail"])
    return out, fields


TEXTURE_DEFAULTS = {"id": -1, "width": 64, "height": 64, "codeA": 2, "codeB": 1, "flagA": False, "flagB": False}


def texture_param_file(ops):
    """The bytes of one texture-parameter record from (opcode, value) pairs,
    and the fields it decodes to (valid only when it ends with opcode 0)."""
    out = b""
    fields = dict(TEXTURE_DEFAULTS, valid=False)
    for op, value in ops:
        out += bytes([op])
        if op == 0:
            fields["valid"] = True
            break
        if op == 1:
            out += struct.pack(">H", value)
            fields["id"] = -1 if value == 0xFFFF else value
        elif op == 2:
            w, h = value
            out += struct.pack(">HH", w - 1, h - 1)
            fields.update(width=w, height=h)
        elif op == 3:
            out += bytes([value])
        elif op in (4, 5):
            out += bytes([value])
            fields["codeA" if op == 4 else "codeB"] = value
        elif op in (6, 7):
            fields["flagA" if op == 6 else "flagB"] = True
        else:
            break  # an unknown opcode ends the record, invalid
    if not fields["valid"]:
        fields = dict(TEXTURE_DEFAULTS, valid=False)
    return out, fields


def test_world_materials():
    """Archive 26 group 0: (file id, bytes) and id -> expected fields.
    Only the ground's material (file 5, tools/defgen/groundtextures.py)
    names a texture, so models of the test world never wait for one. File
    4 is cut short (invalid), file 7 is absent."""
    import groundtextures
    specs = {
        0: {"kind": 0, "flag2": True, "flag3": True},
        1: {"kind": 1, "codes": (2, 5), "modeB": 3, "modeA": 2, "modeC": 1, "modeCExtra": 9, "tail": 0x1234,
            "value40000": 77, "transform": (-5, 2.0, 4.0, 0.25, 0.5), "scalar1000": 1.5, "scalar2000": 2.5,
            "scalar4000": 3.5, "value8000": 8, "vectorA": (0.5, 0.25, 0.125), "scalar10000": 6.0,
            "scalar20000": 0.5, "scrollU": -32768, "scrollV": 1000, "flag0": True},
        2: {"kind": 0, "baseSize": 256, "codes": (1, 2), "kind0Flag1": True, "scalars": (0.75, 2.0),
            "kind0Flag2": True, "modeB": 5, "modeC": 2, "vectorA": (1.0, 2.0, 3.0), "scrollV": -2,
            "extra": {"byteA": 6, "byteB": 2, "value": 0xDEADBEEF, "mode": 3, "flagA": True, "byteC": 128,
                      "flagB": True, "flagC": False, "byteD": 4, "byteE": 5, "tail": 0xBEEF}},
        3: {"kind": 2, "modeC": 0, "modeB": 0, "tail": 7},
        4: {"kind": 1, "modeC": 2},
    }
    files = []
    expected = {}
    for fid, spec in specs.items():
        data, fields = material_file(spec)
        if fid == 4:
            data = data[:-3]
            fields = {"valid": False}
        else:
            fields["valid"] = True
        files.append((fid, data))
        expected[str(fid)] = fields
    files.append((6, material_file({"kind": 1, "scrollU": 5})[0]))
    expected["6"] = dict(material_file({"kind": 1, "scrollU": 5})[1], valid=True)
    # File 7 is absent between two present ones.
    expected["7"] = {"valid": False}
    files.append((8, material_file({"kind": 0, "baseSize": 128})[0]))
    expected["8"] = dict(material_file({"kind": 0, "baseSize": 128})[1], valid=True)
    for mid, spec in groundtextures.material_specs().items():
        data, fields = material_file(spec)
        files.append((mid, data))
        expected[str(mid)] = dict(fields, valid=True)
    files.sort()
    return files, {"count": max(fid for fid, _ in files) + 1, "ids": expected}


def test_world_texture_params():
    """Archive 29 group 0: (file id, bytes) and id -> expected fields.
    File 2 stops at an unknown opcode, file 3 is cut inside a value; the
    ground's texture follows (tools/defgen/groundtextures.py)."""
    import groundtextures
    records = {
        0: [(1, 500), (2, (64, 32)), (4, 0), (5, 5), (6, None), (3, 9), (0, None)],
        1: [(1, 0xFFFF), (7, None), (2, (1, 65536)), (0, None)],
        2: [(1, 12), (8, None), (0, None)],
        4: [(0, None)],
    }
    files = []
    expected = {}
    for fid, ops in records.items():
        data, fields = texture_param_file(ops)
        files.append((fid, data))
        expected[str(fid)] = fields
    files.append((3, bytes([1, 0x00])))
    expected["3"] = dict(TEXTURE_DEFAULTS, valid=False)
    for fid, ops in groundtextures.texture_param_ops().items():
        data, fields = texture_param_file(ops)
        files.append((fid, data))
        expected[str(fid)] = fields
    files.sort()
    return files, {"count": max(fid for fid, _ in files) + 1, "ids": expected}


def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: %r != %r" % (name, got, want))

    # Kind 1 without flags: only the code byte, three enum bytes, u16 and one skipped byte.
    data, fields = material_file({"kind": 1, "codes": (1, 2), "modeB": 2, "modeA": 1, "modeC": 0, "tail": 0x0102})
    check("plain kind 1 bytes", data, bytes([1, 0, 0, 0, 0, 0x11, 2, 1, 0, 1, 2, 0]))
    check("plain kind 1 defaults", (fields["scalar40"], fields["scalar10000"], fields["scalar20000"]),
          (32.0, 5.0, f32(0.03)))
    # Mode C 1 reads one more byte; 0 and 2 do not.
    for mode_c, length in ((0, 12), (1, 13), (2, 12)):
        data, _ = material_file({"kind": 1, "modeC": mode_c})
        check("mode C %d length" % mode_c, len(data), length)
    # Scroll -32768 gives -1.9844 to four places.
    check("scroll", round(scroll(-32768), 4), -1.9844)
    check("scroll step bits", struct.pack(">f", SCROLL_STEP), struct.pack(">I", 0x387E01FC))
    # Texture parameters 02 00 3F 00 1F 00: 64 x 32, valid.
    data, fields = texture_param_file([(2, (64, 32)), (0, None)])
    check("texture parameter bytes", data, bytes([0x02, 0x00, 0x3F, 0x00, 0x1F, 0x00]))
    check("texture parameter fields", (fields["width"], fields["height"], fields["valid"]), (64, 32, True))
    # An opcode above 7 ends the record invalid.
    _, fields = texture_param_file([(1, 3), (9, None), (0, None)])
    check("unknown opcode", fields["valid"], False)
    # Kind 0: base flag 1 brings texture B and scalar 2000; bit 0 texture A.
    data, fields = material_file({"kind": 0, "baseFlags": 0b00011, "baseTextureA": 7, "baseTextureB": 9,
                                  "scalar2000": 0.5})
    check("kind 0 textures", data[:14], bytes([0, 0, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 9]))
    check("kind 0 fields", (fields["baseTextureA"], fields["baseTextureB"], fields["scalar2000"]), (7, 9, 0.5))
    print("materialgen selfcheck:", "ok" if not failures else "%d failures" % len(failures))
    for failure in failures:
        print("  " + failure)
    return 0 if not failures else 1


if __name__ == "__main__":
    if sys.argv[1:] == ["selfcheck"]:
        sys.exit(selfcheck())
    print(__doc__)
    sys.exit(2)
