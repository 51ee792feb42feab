"""Definition files of the world kinds (characters, locations, items,
graphic effects, goals), written from their opcode tables, with the fields
a decoder must give for each file.

    python3 tools/defgen/defgen.py world-streams --seed S --out DIR

writes one file per stream (every-opcode streams, the formats' edge lists,
random valid streams) and DIR/streams.json (kind, name, file, fields,
opcodes). `defgen.py cache --manager` also gets archives 16, 18, 19, 21 and
57 from build_world_archives.

Every encoder below is written from the format as its tables give it: one
function per opcode returns the opcode's bytes and an `apply` that changes
the expected fields the way the opcode's effect is described. The
post-decode steps are written out the same way. Nothing is shared with the
client.

Conventions of the expected fields: floats are rounded to single
precision; texts are plain ASCII; a bounding box is its eight floats or
null; parameters are {"key": value}.
"""

import copy
import json
import os
import random
import struct

import animgen

EXAMINE = "Examine"
ATTACK = "Attack"


def f32(value):
    return struct.unpack(">f", struct.pack(">f", value))[0]


def f32mul(a, b):
    return f32(f32(a) * f32(b))


# --- operand encodings -------------------------------------------------------

def u8(v):
    return bytes([v & 255])


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def smart32(v):
    """-1 as the 16-bit 32767; 0-32766 in two bytes; larger in four with the top bit."""
    if v == -1:
        return u16(32767)
    if 0 <= v < 32767:
        return u16(v)
    return u32(v | 0x80000000)


def smart(v):
    """0-127 in one byte; 128-32767 in two bytes with 32768 added."""
    assert 0 <= v <= 32767
    return u8(v) if v < 128 else u16(v + 32768)


def ssmart(v):
    """-64..63 in one byte (plus 64); else two bytes holding v + 49152."""
    if -64 <= v <= 63:
        return u8(v + 64)
    assert -16384 <= v <= 16383
    return u16(v + 49152)


def text(s):
    return s.encode("latin-1") + b"\x00"


def marker_text(s):
    """Marker byte 0 and the text, or (None) a non-zero marker: empty."""
    return b"\x01" if s is None else b"\x00" + text(s)


def signed8(b):
    return b - 256 if b >= 128 else b


def signed16(v):
    return v - 65536 if v >= 32768 else v


def none65535(v):
    return -1 if v == 65535 else v


def slot_map(mask, clear):
    if mask == 0:
        return []
    out = []
    running = 0
    for i in range(mask.bit_length()):
        if mask & (1 << i):
            out.append(running)
            running += 1
        else:
            out.append(clear)
    return out


# --- random operand values ---------------------------------------------------

def r_smart32(rng):
    return rng.choice([-1, rng.randrange(0, 32767), rng.randrange(32767, 1 << 31), 0, 32766])


def r_text(rng):
    letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ"
    return "".join(rng.choice(letters) for _ in range(rng.randrange(0, 12)))


def r_params(rng):
    """Opcode 249 operands and their expected map (first value of a key wins)."""
    n = rng.randrange(0, 4)
    data = u8(n)
    entries = []
    for _ in range(n):
        key = rng.choice([rng.randrange(1 << 24), 5, 5])
        if rng.random() < 0.5:
            value = r_text(rng)
            data += u8(1) + bytes([(key >> 16) & 255, (key >> 8) & 255, key & 255]) + text(value)
        else:
            value = signed32(rng.getrandbits(32))
            data += u8(0) + bytes([(key >> 16) & 255, (key >> 8) & 255, key & 255]) + u32(value)
        entries.append((key, value))
    return data, entries


def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= (1 << 31) else v


def apply_params(fields, entries):
    params = fields.setdefault("params", {})
    for key, value in entries:
        params.setdefault(str(key), value)


def op_params(rng):
    data, entries = r_params(rng)
    return data, lambda f: apply_params(f, entries)


# Generic single-operand opcodes.
def set_u8(name, conv=lambda v, f: v):
    def op(rng):
        v = rng.randrange(256)
        return u8(v), lambda f: f.__setitem__(name, conv(v, f))
    return op


def set_u16(name, conv=lambda v, f: v):
    def op(rng):
        v = rng.choice([rng.randrange(65536), 65535, 0, 32768])
        return u16(v), lambda f: f.__setitem__(name, conv(v, f))
    return op


def set_u32(name, conv=lambda v, f: v):
    def op(rng):
        v = rng.getrandbits(32)
        return u32(v), lambda f: f.__setitem__(name, conv(v, f))
    return op


def set_smart32(name):
    def op(rng):
        v = r_smart32(rng)
        return smart32(v), lambda f: f.__setitem__(name, v)
    return op


def set_text(name, index=None):
    def op(rng):
        s = r_text(rng)
        if index is None:
            return text(s), lambda f: f.__setitem__(name, s)
        return text(s), lambda f: f[name].__setitem__(index, s)
    return op


def set_const(name, value):
    def op(rng):
        return b"", lambda f: f.__setitem__(name, value)
    return op


def skip(n):
    def op(rng):
        return bytes(rng.randrange(256) for _ in range(n)), lambda f: None
    return op


def pairs_u16(pairs):
    """A replacement list as opcodes 40 and 41 carry it: a count byte, then
    each (find, replace) pair as two big-endian 16-bit values."""
    return u8(len(pairs)) + b"".join(u16(a) + u16(b) for a, b in pairs)


def u16_pairs(first, second):
    def op(rng):
        n = rng.randrange(0, 5)
        pairs = [(rng.randrange(65536), rng.randrange(65536)) for _ in range(n)]
        data = u8(n) + b"".join(u16(a) + u16(b) for a, b in pairs)

        def apply(f):
            f[first] = [a for a, _ in pairs]
            f[second] = [b for _, b in pairs]
        return data, apply
    return op


def byte_list(name):
    def op(rng):
        values = [rng.randrange(256) for _ in range(rng.randrange(0, 6))]
        return u8(len(values)) + bytes(values), lambda f: f.__setitem__(name, values)
    return op


def u16_list(name):
    def op(rng):
        values = [rng.randrange(65536) for _ in range(rng.randrange(0, 6))]
        return u8(len(values)) + b"".join(u16(v) for v in values), lambda f: f.__setitem__(name, values)
    return op


def smart32_list(name):
    def op(rng):
        values = [r_smart32(rng) for _ in range(rng.randrange(0, 6))]
        return u8(len(values)) + b"".join(smart32(v) for v in values), lambda f: f.__setitem__(name, values)
    return op


def mask_map(name, clear):
    def op(rng):
        m = rng.choice([0, 0x0005, 0x0016, 0x8000, rng.randrange(65536)])
        return u16(m), lambda f: f.__setitem__(name, slot_map(m, clear))
    return op


def six_entry(name, size, index, wide=False):
    def op(rng):
        v = rng.randrange(65536)

        def apply(f):
            if not f[name]:
                f[name] = [-1] * size
            f[name][index] = v
        return u16(v), apply
    return op


def box(name):
    def op(rng):
        vals = [rng.choice([rng.randrange(-64, 64), rng.randrange(-16384, 16384)]) for _ in range(6)]
        a, b, c, d, e, g = vals
        data = b"".join(ssmart(v) for v in vals)
        return data, lambda f: f.__setitem__(name, [float(a), float(-e), float(c), 0.0, float(d), float(-b),
                                                    float(g), -1.0])
    return op


def transform(wide, with_last):
    """Opcodes 106/118 (u16 ids) and 77/92 (smart32 ids)."""
    def op(rng):
        a = rng.choice([65535, rng.randrange(65535)])
        b = rng.choice([65535, rng.randrange(65535)])
        n = rng.randrange(0, 4)
        ids = [rng.choice([65535, rng.randrange(65535)]) if not wide else r_smart32(rng) for _ in range(n + 1)]
        last_raw = None
        data = u16(a) + u16(b)
        if with_last:
            last_raw = r_smart32(rng) if wide else rng.choice([65535, rng.randrange(65535)])
            data += smart32(last_raw) if wide else u16(last_raw)
        data += smart(n) + b"".join(smart32(i) if wide else u16(i) for i in ids)
        conv = (lambda v: v) if wide else none65535
        last = -1 if last_raw is None else conv(last_raw)

        def apply(f):
            f["transformVarBitId"] = none65535(a)
            f["transformVariableId"] = none65535(b)
            f["transformList"] = [conv(i) for i in ids] + [last]
        return data, apply
    return op


def option_text(index):
    def op(rng):
        s = rng.choice([r_text(rng), ATTACK, EXAMINE, ""])
        return text(s), lambda f: f["optionTexts"].__setitem__(index, s)
    return op


def scaled_u16(*names):
    def op(rng):
        v = rng.randrange(65536)

        def apply(f):
            for n in names:
                f[n] = f32mul(v, 0.0078125)
        return u16(v), apply
    return op


# --- characters --------------------------------------------------------------

# The character of the NPC that paces in the test world (tools/gamepeer).
PACING_CHARACTER = 8
# The character whose model's top its standing and walking frames move
# (model 14 of tools/defgen/modelgen.py, tools/defgen/animgen.py).
ACROBAT_CHARACTER = 10
ACROBAT_MODEL = 14
# The character whose look the game peer's customised NPC replaces
# (tools/gamepeer): the cube with two recolours and one retexture.
DYED_CHARACTER = {"id": 9, "recolours": [(0x2A5F, 0x0AAA), (0x1111, 0x2222)], "retextures": [(5, 6)]}
# The item the game peer's customised player wears (tools/gamepeer): the
# cube as its body model of both body types, with two recolours and one
# retexture its customisation may replace.
WORN_ITEM = {"id": 9, "models": (1, 1), "recolours": [(0x2A5F, 0x3B3B), (0x1111, 0x4444)], "retextures": [(5, 7)]}

CHARACTER_DEFAULTS = {
    "optionTexts": ["", "", "", "", "", EXAMINE], "name": "", "values170": [], "value137": -1,
    "valueList160": [], "iconIds": [], "iconSubIds": [], "value139": -1, "value138": -1, "value123": -1,
    "gameFlag": -1, "value95": -1, "flag178": True, "value181a": -1, "value181b": 0, "firstOtherOption": 6,
    "attackOption": 6, "examineOption": 6, "modelIds": [], "secondModelIds": [], "modelOffsets": [],
    "recolourSource": [], "recolourDestination": [], "byteList42": [], "slotMapA": [], "retextureSource": [],
    "retextureDestination": [], "slotMapB": [], "tint": [0, 0, 0, 0], "scaleX": 1.0, "scaleY": 1.0,
    "scaleZ": 1.0, "lightness": 64, "value39": 0, "flag169": True, "value180": 0, "value165": 0,
    "boundingBox": None, "value163": -1, "flag182": False, "value184": 9, "value127": -1, "value12": 1,
    "flag99": False, "flag143": False, "flag141": False, "value103": 32, "flag107": True, "flag109": True,
    "flag111": True, "value119": 0, "value125": f32(3.1415927), "token128": 1, "flag93": True, "value142": -1,
    "transformList": [], "transformVariableId": -1, "transformVarBitId": -1, "iconFlag": False,
    "values134": [-1, -1, -1, -1], "value134e": 0, "value168": 0, "value140": 255, "values164": [256, 256],
    "params": {},
}


def c_icons(rng):
    mask = rng.choice([0, 0x02, rng.randrange(256)])
    data = u8(mask)
    ids, subs = [], []
    for i in range(mask.bit_length()):
        if mask & (1 << i):
            a = r_smart32(rng)
            b = rng.randrange(0, 32768)  # the smart value; the entry is b - 1 in 16 bits
            data += smart32(a) + smart(b)
            ids.append(a)
            subs.append(signed16((b - 1) & 0xFFFF))
        else:
            ids.append(-1)
            subs.append(-1)

    def apply(f):
        f["iconIds"], f["iconSubIds"] = ids, subs
    return data, apply


def c_offsets(rng):
    n = rng.randrange(0, 4)
    entries = [(rng.randrange(0, 6), rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(n)]
    data = u8(n) + b"".join(bytes(e) for e in entries)

    def apply(f):
        offsets = [list(o) for o in f["modelOffsets"][:len(f["modelIds"])]]
        while len(offsets) < len(f["modelIds"]):
            offsets.append([0.0, 0.0, 0.0])
        for index, x, y, z in entries:
            if index < len(offsets):
                offsets[index] = [float(signed8(x)), float(signed8(y)), float(signed8(z))]
        f["modelOffsets"] = offsets
    return data, apply


def c_token(rng):
    b = rng.choice([0, 1, 2, 3, 255, 9])

    def apply(f):
        if b <= 3:
            f["token128"] = b
        elif b == 255:
            f["token128"] = -1
    return u8(b), apply


def c_134(rng):
    vals = [rng.choice([65535, rng.randrange(65536)]) for _ in range(4)]
    e = rng.randrange(256)

    def apply(f):
        f["values134"] = [none65535(v) for v in vals]
        f["value134e"] = e
        f["iconFlag"] = any(v != 65535 for v in vals)
    return b"".join(u16(v) for v in vals) + u8(e), apply


def c_137(rng):
    v = rng.randrange(65536)

    def apply(f):
        f["value137"] = v
        if not f["values170"]:
            f["values170"] = [-1] * 6
        f["values170"][1] = v
    return u16(v), apply


def c_content_text(index):
    def op(rng):
        s = r_text(rng)
        # The content flag is set for these streams: the text is kept.
        return text(s), lambda f: f["optionTexts"].__setitem__(index, s)
    return op


def c_tint(rng):
    v = [rng.randrange(256) for _ in range(4)]
    return bytes(v), lambda f: f.__setitem__("tint", v)


def s8_times(name, k, add=0):
    def op(rng):
        b = rng.randrange(256)
        return u8(b), lambda f: f.__setitem__(name, signed8(b) * k + add)
    return op


def c_181(rng):
    a, b = rng.randrange(65536), rng.randrange(256)

    def apply(f):
        f["value181a"], f["value181b"] = a, b
    return u16(a) + u8(b), apply


def c_164(rng):
    a, b = rng.randrange(65536), rng.randrange(65536)
    return u16(a) + u16(b), lambda f: f.__setitem__("values164", [a, b])


CHARACTER_OPS = {
    1: smart32_list("modelIds"), 2: set_text("name"), 12: set_u8("value12"),
    39: s8_times("value39", 5), 40: u16_pairs("recolourSource", "recolourDestination"),
    41: u16_pairs("retextureSource", "retextureDestination"), 42: byte_list("byteList42"),
    44: mask_map("slotMapA", -1), 45: mask_map("slotMapB", -1), 60: smart32_list("secondModelIds"),
    93: set_const("flag93", False), 95: set_u16("value95"), 97: scaled_u16("scaleX", "scaleZ"),
    98: scaled_u16("scaleY"), 99: set_const("flag99", True), 100: s8_times("lightness", 1, 64),
    101: s8_times("value39", 5), 102: c_icons, 103: set_u16("value103"), 106: transform(False, False),
    107: set_const("flag107", False), 109: set_const("flag109", False), 111: set_const("flag111", False),
    113: skip(4), 114: skip(2), 118: transform(False, True), 119: set_u8("value119"), 121: c_offsets,
    123: set_u16("value123"), 125: s8_times("value125", 1.0), 127: set_u16("value127"), 128: c_token,
    134: c_134, 137: c_137, 138: set_smart32("value138"), 139: set_smart32("value139"), 140: set_u8("value140"),
    141: set_const("flag141", True), 142: set_u16("value142"), 143: set_const("flag143", True),
    155: c_tint, 158: set_const("gameFlag", 1), 159: set_const("gameFlag", 0), 160: u16_list("valueList160"),
    163: set_u8("value163"), 164: c_164, 165: set_u8("value165"), 168: set_u8("value168"),
    169: set_const("flag169", False), 178: set_const("flag178", False), 179: box("boundingBox"),
    180: set_u8("value180", lambda v, f: int(v * 20.0)), 181: c_181, 182: set_const("flag182", True),
    184: set_u8("value184"), 249: op_params,
}
for _op in range(30, 35):
    CHARACTER_OPS[_op] = option_text(_op - 30)
for _op in range(150, 155):
    CHARACTER_OPS[_op] = c_content_text(_op - 150)
for _op in range(170, 176):
    CHARACTER_OPS[_op] = six_entry("values170", 6, _op - 170)


def character_post(f, content=True, first_game=True):
    if f["gameFlag"] == -1:
        f["gameFlag"] = 1 if first_game else 0
    for i, t in enumerate(f["optionTexts"]):
        if f["attackOption"] == 6 and t == ATTACK:
            f["attackOption"] = i
        elif f["examineOption"] == 6 and t == EXAMINE:
            f["examineOption"] = i
        elif f["firstOtherOption"] == 6 and t != "":
            f["firstOtherOption"] = i


# --- locations ---------------------------------------------------------------

ATTACHMENT_DEFAULTS = {
    "value78": -1, "value7879Byte": 0, "value178": 0, "value104": 255, "flag179": False, "values173": [256, 256],
    "value250": 0, "flag251": False, "values252": [3000.0, 0.0, 1.0], "values79": [0, 0], "list79": [],
    "value253": 0, "flag254": False, "values255": [3000.0, 0.0, 1.0],
}

LOCATION_DEFAULTS = {
    "optionTexts": ["", "", "", "", "", EXAMINE], "name": "", "flag91": False, "flag198": False, "values190": [],
    "valueList160": [], "modelTypes": [], "modelIds": [], "scaleX": 1.0, "scaleY": 1.0, "scaleZ": 1.0,
    "offsetX": 0.0, "offsetY": 0.0, "offsetZ": 0.0, "values164": [0.0, 0.0, 0.0], "flag62": False,
    "recolourSource": [], "recolourDestination": [], "byteList42": [], "slotMapA": [], "retextureSource": [],
    "retextureDestination": [], "slotMapB": [], "tint": [0, 0, 0, 0], "flag189": False, "flag98": False,
    "mode": 0, "modeValue": 0, "lightness": 64, "value39": 0, "flag82": False, "flag88": True, "flag199": True,
    "flag22": False, "value196": 5, "value197": 0, "boundingBox": None, "value202": 9, "weightedIds": [],
    "flag89": True, "flag200": False, "value14": 1, "value15": 1, "value17": 2, "flag18": True, "flag73": False,
    "value19": -1, "value28": 64, "flag69": False, "flag74": False, "value75": -1, "value167": 0,
    "flag188": False, "examineOnly": False, "value186": 1, "value107": -1, "value102": -1, "flag97": False,
    "value101": 0, "flag105": False, "transformList": [], "transformVariableId": -1, "transformVarBitId": -1,
    "attachment": None, "params": {},
}


def attach(f):
    if f["attachment"] is None:
        f["attachment"] = copy.deepcopy(ATTACHMENT_DEFAULTS)
    return f["attachment"]


def l_models(rng):
    n = rng.randrange(0, 4)
    types, lists = [], []
    data = u8(n)
    for _ in range(n):
        t = rng.choice([10, rng.randrange(256)])
        ids = [r_smart32(rng) for _ in range(rng.randrange(0, 4))]
        data += u8(t) + u8(len(ids)) + b"".join(smart32(i) for i in ids)
        types.append(t)
        lists.append(ids)

    def apply(f):
        f["modelTypes"], f["modelIds"] = types, lists
    return data, apply


def l_24(rng):
    v = rng.choice([-1, r_smart32(rng)])

    def apply(f):
        if v != -1:
            f["weightedIds"] = [[v, 100]]
    return smart32(v), apply


def l_106(rng):
    n = rng.randrange(0, 4)
    entries = [(r_smart32(rng), rng.choice([0, 1, 2, rng.randrange(256)])) for _ in range(n)]
    data = u8(n) + b"".join(smart32(i) + u8(w) for i, w in entries)
    total = sum(w for _, w in entries)

    def apply(f):
        if total == 0:
            f["weightedIds"] = [[i, w] for i, w in entries]
        else:
            f["weightedIds"] = [[i, (w * 65535 // total) & 0xFFFFFFFF] for i, w in entries]
    return data, apply


def attach_set(name, conv=lambda v: v, reader=u8, width=256):
    def op(rng):
        v = rng.randrange(width)
        return reader(v), lambda f: attach(f).__setitem__(name, conv(v))
    return op


def l_78(rng):
    a, b = rng.randrange(65536), rng.randrange(256)

    def apply(f):
        at = attach(f)
        at["value78"], at["value7879Byte"] = a, b
    return u16(a) + u8(b), apply


def l_79(rng):
    a, b, c = rng.randrange(65536), rng.randrange(65536), rng.randrange(256)
    values = [rng.randrange(65536) for _ in range(rng.randrange(0, 4))]

    def apply(f):
        at = attach(f)
        at["values79"], at["value7879Byte"], at["list79"] = [a, b], c, values
    return u16(a) + u16(b) + u8(c) + u8(len(values)) + b"".join(u16(v) for v in values), apply


def l_173(rng):
    a, b = rng.randrange(65536), rng.randrange(65536)
    return u16(a) + u16(b), lambda f: attach(f).__setitem__("values173", [a, b])


def l_triple(name):
    def op(rng):
        a, b, c = rng.randrange(65536), rng.randrange(65536), rng.randrange(65536)
        return u16(a) + u16(b) + u16(c), lambda f: attach(f).__setitem__(name, [float(a), float(b),
                                                                                f32mul(c, 0.001)])
    return op


def l_mode(mode, reader=None):
    def op(rng):
        if reader is None:
            return b"", lambda f: f.__setitem__("mode", mode)
        raw, value = reader(rng)

        def apply(f):
            f["mode"], f["modeValue"] = mode, value
        return raw, apply
    return op


def s16_times(name, k):
    def op(rng):
        v = rng.randrange(65536)
        return u16(v), lambda f: f.__setitem__(name, float(signed16(v) * k))
    return op


def l_164(index):
    def op(rng):
        v = rng.randrange(65536)
        return u16(v), lambda f: f["values164"].__setitem__(index, float(signed16(v)))
    return op


def l_dropped(rng):
    return ssmart(rng.randrange(-16384, 16384)), lambda f: None


LOCATION_OPS = {
    1: l_models, 2: set_text("name"), 14: set_u8("value14"), 15: set_u8("value15"),
    17: lambda rng: (b"", lambda f: f.update(value17=0, flag18=False)), 18: set_const("flag18", False),
    19: set_u8("value19"), 21: l_mode(1), 22: set_const("flag22", True), 23: skip(0), 24: l_24,
    27: set_const("value17", 1), 28: set_u8("value28", lambda v, f: v * 4), 29: s8_times("lightness", 1, 64),
    39: s8_times("value39", 5), 40: u16_pairs("recolourSource", "recolourDestination"),
    41: u16_pairs("retextureSource", "retextureDestination"), 42: byte_list("byteList42"),
    44: mask_map("slotMapA", -1), 45: mask_map("slotMapB", -1), 62: set_const("flag62", True), 64: skip(0),
    65: scaled_u16("scaleX"), 66: scaled_u16("scaleY"), 67: scaled_u16("scaleZ"),
    69: set_u8("flag69", lambda v, f: v == 1), 70: s16_times("offsetX", 4), 71: s16_times("offsetY", -4),
    72: s16_times("offsetZ", 4), 73: set_const("flag73", True), 74: set_const("flag74", True),
    75: set_u8("value75"), 77: transform(True, False), 78: l_78, 79: l_79,
    81: l_mode(2, lambda rng: (lambda b: (u8(b), b * 256))(rng.randrange(256))), 82: set_const("flag82", True),
    88: set_const("flag88", False), 89: set_const("flag89", False), 91: set_const("flag91", True),
    92: transform(True, True), 93: l_mode(3, lambda rng: (lambda v: (u16(v), v))(rng.randrange(65536))),
    94: l_mode(4), 95: l_mode(5, lambda rng: (lambda v: (u16(v), signed16(v)))(rng.randrange(65536))),
    97: set_const("flag97", True), 98: set_const("flag98", True), 101: set_u8("value101"),
    102: set_u16("value102"), 103: skip(0), 104: attach_set("value104"), 105: set_const("flag105", True),
    106: l_106, 107: set_u16("value107"), 160: u16_list("valueList160"),
    162: l_mode(3, lambda rng: (lambda v: (u32(v), signed32(v)))(rng.getrandbits(32))), 163: c_tint,
    164: l_164(0), 165: l_164(1), 166: l_164(2), 167: set_u16("value167"), 170: l_dropped, 171: l_dropped,
    173: l_173, 177: skip(0), 178: attach_set("value178"), 179: lambda rng: (b"", lambda f: attach(f).__setitem__(
        "flag179", True)), 186: set_u8("value186"), 188: set_const("flag188", True),
    189: set_const("flag189", True), 196: set_u8("value196"), 197: set_u8("value197"),
    198: set_const("flag198", True), 199: set_const("flag199", False), 200: set_const("flag200", True),
    201: box("boundingBox"), 202: set_u8("value202"), 249: op_params, 250: attach_set("value250"),
    251: attach_set("flag251", lambda v: v == 1), 252: l_triple("values252"), 253: attach_set("value253"),
    254: attach_set("flag254", lambda v: v == 1), 255: l_triple("values255"),
}
for _op in range(30, 35):
    LOCATION_OPS[_op] = option_text(_op - 30)
for _op in range(150, 155):
    LOCATION_OPS[_op] = c_content_text(_op - 150)
for _op in range(190, 196):
    LOCATION_OPS[_op] = six_entry("values190", 6, _op - 190)


def location_post(f, content=True):
    texts = f["optionTexts"]
    skip_two = False
    if f["value19"] == -1:
        f["value19"] = 1 if len(f["modelTypes"]) == 1 and f["modelTypes"][0] == 10 else 0
        if any(t != "" for t in texts[:5]):
            f["value19"] = 1
            f["flag188"] = True
            skip_two = True
    if not skip_two and (f["value19"] > 0 or f["value186"] == 0):
        f["flag188"] = True
    if f["value75"] == -1:
        f["value75"] = 1 if f["value17"] != 0 else 0
    if not content and f["flag91"]:
        f["valueList160"] = []
        f["optionTexts"] = [""] * 6
        texts = f["optionTexts"]
    if texts[5] != "":
        f["examineOnly"] = all(t == "" for t in texts[:5])
    if f["flag74"]:
        f["value17"] = 0
        f["flag18"] = True


# --- items -------------------------------------------------------------------

ITEM_DEFAULT_TEXTS = ["", "", "Take", "", "", EXAMINE, "", "", "", "", "Drop"]

ITEM_DEFAULTS = {
    "optionTexts": list(ITEM_DEFAULT_TEXTS), "name": "", "secondName": "", "thirdText": "", "fourthText": "",
    "restricted": 0, "idListA": [], "idListB": [], "valueList": [], "modeByte": 0, "flag585": 1, "flag586": 0,
    "value": 1, "countVariantIds": [], "countVariantCounts": [], "byteValue115": 0, "flag641": 0, "flag642": 0,
    "byteValue96": 0, "flag644": 0, "flag645": 0, "value43": 0, "value94": -1, "flag654": 1,
    "modelReference": -1, "replaceFind1": [], "replaceWith1": [], "byteList": [], "slotMapA": [],
    "replaceFind2": [], "replaceWith2": [], "slotMapB": [], "value113": 0, "value114": 0, "byteValue134": 0,
    "scaleX": 0.0, "scaleY": 0.0, "scaleZ": 0.0, "scalePresent": 0, "iconZoom": 2000, "iconAngle1": 0,
    "iconAngle2": 0, "iconAngle3": 0, "iconOffset1": 0, "iconOffset2": 0, "extraIconValue": 0,
    "byteValue13": 255, "byteValue14": 255, "byteValue27": 255, "appearanceA": [-1] * 5,
    "appearanceOffsetA": [0.0, 0.0, 0.0], "appearanceB": [-1] * 5, "appearanceOffsetB": [0.0, 0.0, 0.0],
    "link1": 65535, "base1": 65535, "link2": 65535, "base2": 65535, "link3": 65535, "base3": 65535,
    "link4": 65535, "base4": 65535, "divisor": 0, "params": {},
}


def i_appearance(name, index):
    def op(rng):
        v = r_smart32(rng)
        return smart32(v), lambda f: f[name].__setitem__(index, v)
    return op


def i_variant(index):
    def op(rng):
        a, b = rng.randrange(65536), rng.randrange(65536)

        def apply(f):
            if not f["countVariantIds"]:
                f["countVariantIds"] = [0] * 10
                f["countVariantCounts"] = [0] * 10
            f["countVariantIds"][index] = a
            f["countVariantCounts"][index] = b
        return u16(a) + u16(b), apply
    return op


def i_scale(index):
    def op(rng):
        v = rng.randrange(65536)

        def apply(f):
            if f["scalePresent"] == 0:
                f["scaleX"] = f["scaleY"] = f["scaleZ"] = 1.0
                f["scalePresent"] = 1
            f[("scaleX", "scaleY", "scaleZ")[index]] = f32mul(v, 0.0078125)
        return u16(v), apply
    return op


def i_offset(name):
    def op(rng):
        b = [rng.randrange(256) for _ in range(3)]
        return bytes(b), lambda f: f.__setitem__(name, [float(signed8(x) * 4) for x in b])
    return op


def i_43(rng):
    v = rng.getrandbits(32)
    return u32(v), lambda f: f.update(value43=v, flag645=1)


def i_values(rng):
    values = [rng.randrange(65536) for _ in range(rng.randrange(0, 5))]
    return u8(len(values)) + b"".join(u16(v) for v in values), lambda f: f.__setitem__("valueList", values)


def i_option(index):
    def op(rng):
        s = r_text(rng)
        return text(s), lambda f: f["optionTexts"].__setitem__(index, s)
    return op


ITEM_OPS = {
    1: set_smart32("modelReference"), 2: set_text("name"), 3: set_text("secondName"), 4: set_u16("iconZoom"),
    5: set_u16("iconAngle1"), 6: set_u16("iconAngle2"), 7: set_u16("iconOffset1", lambda v, f: signed16(v)),
    8: set_u16("iconOffset2", lambda v, f: signed16(v)), 11: set_const("modeByte", 1),
    12: set_u32("value", lambda v, f: signed32(v)), 13: set_u8("byteValue13"), 14: set_u8("byteValue14"),
    15: set_const("flag642", 0), 16: set_const("restricted", 1), 23: i_appearance("appearanceA", 0),
    24: i_appearance("appearanceA", 1), 25: i_appearance("appearanceB", 0), 26: i_appearance("appearanceB", 1),
    27: set_u8("byteValue27"), 40: u16_pairs("replaceFind1", "replaceWith1"),
    41: u16_pairs("replaceFind2", "replaceWith2"), 42: byte_list("byteList"), 43: i_43,
    44: mask_map("slotMapA", 255), 45: mask_map("slotMapB", 255), 65: set_const("flag641", 1),
    78: i_appearance("appearanceA", 2), 90: i_appearance("appearanceA", 3), 92: i_appearance("appearanceA", 4),
    79: i_appearance("appearanceB", 2), 91: i_appearance("appearanceB", 3), 93: i_appearance("appearanceB", 4),
    94: set_u16("value94", lambda v, f: signed16(v)), 95: set_u16("iconAngle3"), 96: set_u8("byteValue96"),
    97: set_u16("link1"), 98: set_u16("base1"), 110: i_scale(0), 111: i_scale(1), 112: i_scale(2),
    113: s8_times("value113", 1), 114: s8_times("value114", 5), 115: set_u8("byteValue115"),
    121: set_u16("link2"), 122: set_u16("base2"), 125: i_offset("appearanceOffsetA"),
    126: i_offset("appearanceOffsetB"), 131: set_text("thirdText"), 132: i_values, 134: set_u8("byteValue134"),
    139: set_u16("link3"), 140: set_u16("base3"), 156: set_const("flag585", 0), 157: set_const("flag586", 1),
    161: set_u16("link4"), 162: set_u16("base4"), 163: set_u16("divisor"), 164: set_text("fourthText"),
    165: set_const("modeByte", 2), 167: set_const("flag644", 1), 168: set_const("flag654", 0), 249: op_params,
}
for _op in range(30, 35):
    ITEM_OPS[_op] = i_option(_op - 30)
for _op in range(35, 40):
    ITEM_OPS[_op] = i_option(_op - 29)
for _op in range(100, 110):
    ITEM_OPS[_op] = i_variant(_op - 100)
for _op in range(142, 147):
    ITEM_OPS[_op] = six_entry("idListA", 6, _op - 142)
for _op in range(150, 155):
    ITEM_OPS[_op] = six_entry("idListB", 5, _op - 150)


def item_post(f):
    if f["byteValue96"] != 0:
        f["flag642"] = 0


# --- graphic effects ---------------------------------------------------------

# The test world's graphic effect that shows the cube (archive 21, file 3).
CUBE_EFFECT = 3

EFFECT_DEFAULTS = {
    "model": -1, "animation": -1, "recolourFrom": [], "recolourTo": [], "retextureFrom": [], "retextureTo": [],
    "scaleHorizontal": 1.0, "scaleVertical": 1.0, "rotation": 0.0, "restartOnRepeat": 0, "effectMode": 0,
    "effectModeValue": 0, "enabled": 1, "shade": 64,
}

EFFECT_OPS = {
    1: set_smart32("model"), 2: set_smart32("animation"), 4: scaled_u16("scaleHorizontal"),
    5: scaled_u16("scaleVertical"), 6: set_u16("rotation", lambda v, f: f32mul(v, 0.017453292)),
    7: s8_times("shade", 1, 64), 8: skip(1), 9: lambda rng: (b"", lambda f: f.update(effectMode=3,
                                                                                     effectModeValue=8224)),
    10: set_const("restartOnRepeat", 1),
    15: lambda rng: (lambda v: (u16(v), lambda f: f.update(effectMode=3, effectModeValue=v)))(rng.randrange(65536)),
    16: lambda rng: (lambda v: (u32(v), lambda f: f.update(effectMode=3, effectModeValue=signed32(v))))(
        rng.getrandbits(32)),
    40: u16_pairs("recolourFrom", "recolourTo"), 41: u16_pairs("retextureFrom", "retextureTo"), 44: skip(2),
    45: skip(2), 46: set_const("enabled", 0),
}


# --- goals -------------------------------------------------------------------

GOAL_DEFAULTS = {
    "text": "", "numberedTexts": [], "disabled": False, "category": -1, "subCategory": -1, "op4Value": -1,
    "points": 0, "op18Value": 0, "op19Flag": True, "trackedCriterion": [-1, -1, -1], "op26Value": -1,
    "op27Flag": False, "firstDay": -1, "secondText": "", "eligibility": [[] for _ in range(7)],
    "eligibilityRequired": [], "eligibilitySlotsNeeded": -1, "completion": [[] for _ in range(7)],
    "completionRequired": [], "completionSlotsNeeded": -1, "completionSlotWeights": [],
}


def two_or_four(v):
    return u16(v) if v < 32768 else u32(v | 0x80000000)


def r_marker(rng):
    return rng.choice([None, r_text(rng), ""])


def goal_record(rng, form, slot=None):
    """One criterion record: (bytes, criterion dict)."""
    slot = rng.randrange(0, 6) if slot is None else slot
    c = {"slot": slot, "ids": [], "threshold": -1, "text": "", "bit": -1}
    data = u8(slot)
    if form in ("A", "B"):
        if form == "A":
            c["threshold"] = rng.randrange(256)
            data += u8(c["threshold"])
        else:
            c["threshold"] = rng.choice([rng.randrange(32768), rng.randrange(32768, 1 << 31)])
            data += two_or_four(c["threshold"])
        t = r_marker(rng)
        data += marker_text(t)
        c["text"] = t or ""
        c["ids"] = [rng.randrange(65536) for _ in range(rng.randrange(0, 4))]
        data += smart(len(c["ids"])) + b"".join(u16(i) for i in c["ids"])
    elif form == "C":
        c["ids"] = [rng.randrange(65536)]
        c["threshold"] = rng.randrange(256)
        t = r_marker(rng)
        c["bit"] = rng.randrange(256)
        data += u16(c["ids"][0]) + u8(c["threshold"]) + marker_text(t) + u8(c["bit"])
        c["text"] = t or ""
    else:
        c["ids"] = [rng.randrange(65536)]
        data += u16(c["ids"][0])
    return data, c


def g_eligible(family, form, resize=False):
    def op(rng):
        records = [goal_record(rng, form) for _ in range(rng.randrange(0, 4))]
        data = smart(len(records)) + b"".join(r for r, _ in records)

        def apply(f):
            s = f["eligibility"][family]
            if resize:
                del s[len(records):]
                while len(s) < len(records):
                    s.append([])
            for _, c in records:
                while len(s) <= c["slot"]:
                    s.append([])
                s[c["slot"]].append(copy.deepcopy(c))
        return data, apply
    return op


def g_completion(family, form):
    def op(rng):
        records = [goal_record(rng, form) for _ in range(rng.randrange(0, 4))]
        data = smart(len(records)) + b"".join(r for r, _ in records)
        return data, lambda f: f["completion"].__setitem__(family, [copy.deepcopy(c) for _, c in records])
    return op


def g_numbered(rng):
    entries = [(rng.choice([5, rng.randrange(256)]), r_marker(rng)) for _ in range(rng.randrange(0, 4))]
    data = u8(len(entries)) + b"".join(u8(k) + marker_text(t) for k, t in entries)

    def apply(f):
        keys = {k for k, _ in f["numberedTexts"]}
        for k, t in entries:
            if k not in keys:
                f["numberedTexts"].append([k, t or ""])
                keys.add(k)
        f["numberedTexts"].sort(key=lambda e: e[0])
    return data, apply


def g_counts(name):
    def op(rng):
        values = [rng.choice([0, 1, 2, rng.randrange(32768)]) for _ in range(rng.randrange(0, 4))]
        return smart(len(values)) + b"".join(smart(v) for v in values), lambda f: f.__setitem__(name, values)
    return op


def g_marker(name):
    def op(rng):
        t = r_marker(rng)
        return marker_text(t), lambda f: f.__setitem__(name, t or "")
    return op


def g_tracked(rng):
    v = [rng.randrange(256) for _ in range(3)]
    return bytes(v), lambda f: f.__setitem__("trackedCriterion", v)


GOAL_OPS = {
    1: g_marker("text"), 2: g_numbered, 3: set_u16("category"), 4: set_smart32("op4Value"), 5: set_u8("points"),
    6: set_u16("firstDay"), 7: g_marker("secondText"), 8: g_eligible(0, "A"), 9: g_eligible(1, "B", True),
    10: g_eligible(2, "B"), 11: g_eligible(5, "D"), 12: g_completion(0, "A"), 13: g_completion(1, "B"),
    14: g_completion(2, "B"), 15: g_completion(5, "D"), 16: set_u16("subCategory"), 17: set_const("disabled", True),
    18: set_u8("op18Value"), 19: set_const("op19Flag", False), 20: g_eligible(6, "D"), 21: g_completion(6, "D"),
    22: g_eligible(3, "C"), 23: g_completion(3, "C"), 24: g_eligible(4, "C"), 25: g_completion(4, "C"),
    26: set_u16("op26Value"), 27: set_const("op27Flag", True), 28: g_counts("eligibilityRequired"),
    29: set_u8("eligibilitySlotsNeeded"), 30: g_counts("completionRequired"), 31: set_u8("completionSlotsNeeded"),
    32: g_tracked,
}


def goal_post(f):
    t = sum(len(lst) for s in f["eligibility"] for lst in s)
    if not f["eligibilityRequired"] and t != 0:
        f["eligibilityRequired"] = [t]
    if f["eligibilitySlotsNeeded"] == -1:
        f["eligibilitySlotsNeeded"] = len(f["eligibilityRequired"])
    criteria = [c for arr in f["completion"] for c in arr]
    c = len(criteria)
    if not f["completionRequired"]:
        f["completionRequired"] = [c]
    s = len(f["completionRequired"])
    if f["completionSlotsNeeded"] == -1:
        f["completionSlotsNeeded"] = s
    if s == 1:
        f["completionSlotWeights"] = [c]
        return
    per = [sum(1 for x in criteria if x["slot"] == i) for i in range(s)]
    f["completionRequired"] = [per[i] if v == 0 else v for i, v in enumerate(f["completionRequired"])]
    f["completionSlotWeights"] = per


# --- streams -----------------------------------------------------------------

KINDS = {
    "character": (CHARACTER_DEFAULTS, CHARACTER_OPS, character_post),
    "location": (LOCATION_DEFAULTS, LOCATION_OPS, location_post),
    "item": (ITEM_DEFAULTS, ITEM_OPS, item_post),
    "effect": (EFFECT_DEFAULTS, EFFECT_OPS, None),
    "goal": (GOAL_DEFAULTS, GOAL_OPS, goal_post),
}


def stream(kind, parts, post=True):
    """parts: opcodes (random operands) or (opcode, raw bytes, apply) triples.
    Returns (file bytes, expected fields, opcodes used)."""
    defaults, ops, post_step = KINDS[kind]
    fields = copy.deepcopy(defaults)
    data = b""
    used = []
    for part in parts:
        if len(part) == 3:
            opcode, raw, apply = part
        else:
            opcode, (raw, apply) = part[0], ops[part[0]](part[1])
        data += u8(opcode) + raw
        apply(fields)
        used.append(opcode)
    if post and post_step:
        post_step(fields)
    return data + b"\x00", fields, used


def every_opcode(kind, rng):
    ops = list(KINDS[kind][1])
    rng.shuffle(ops)
    return stream(kind, [(op, rng) for op in ops])


def random_stream(kind, rng):
    ops = list(KINDS[kind][1])
    return stream(kind, [(rng.choice(ops), rng) for _ in range(rng.randrange(0, 16))])


def fixed(opcode, raw, apply=lambda f: None):
    return (opcode, raw, apply)


def edge_streams():
    """The edge lists of the formats, as (kind, name, parts)."""
    e = []
    # Characters.
    e.append(("character", "empty", []))
    e.append(("character", "attack_first", [fixed(30, text(ATTACK), lambda f: f["optionTexts"].__setitem__(0, ATTACK)),
                                            fixed(32, text("Talk"), lambda f: f["optionTexts"].__setitem__(2, "Talk"))]))
    e.append(("character", "scale_97_64", [fixed(97, u16(64), lambda f: f.update(scaleX=0.5, scaleZ=0.5))]))
    e.append(("character", "lightness_c0", [fixed(100, u8(0xC0), lambda f: f.update(lightness=0))]))
    e.append(("character", "value39_ff", [fixed(39, u8(0xFF), lambda f: f.update(value39=-5))]))
    e.append(("character", "value101_ff", [fixed(101, u8(0xFF), lambda f: f.update(value39=-5))]))
    e.append(("character", "slots_0005", [fixed(44, u16(5), lambda f: f.update(slotMapA=[0, -1, 1]))]))
    e.append(("character", "slots_0016", [fixed(45, u16(0x16), lambda f: f.update(slotMapB=[-1, 0, 1, -1, 2]))]))
    e.append(("character", "icons_02", [fixed(102, u8(2) + smart32(77) + u8(0),
                                              lambda f: f.update(iconIds=[-1, 77], iconSubIds=[-1, -1]))]))
    e.append(("character", "icon_flag_none", [fixed(134, u16(65535) * 4 + u8(3), lambda f: f.update(value134e=3))]))
    e.append(("character", "box", [fixed(179, bytes([0x41, 0x40, 0x42, 0x44, 0x48, 0x50]), lambda f: f.update(
        boundingBox=[1.0, -8.0, 2.0, 0.0, 4.0, -0.0, 16.0, -1.0]))]))
    e.append(("character", "value180_3", [fixed(180, u8(3), lambda f: f.update(value180=60))]))
    e.append(("character", "transform118_n0", [fixed(118, u16(7) + u16(8) + u16(9) + smart(0) + u16(42), lambda f: f.update(
        transformVarBitId=7, transformVariableId=8, transformList=[42, 9]))]))
    e.append(("character", "skips_113_114", [fixed(113, b"\x01\x02\x03\x04"), fixed(114, b"\x05\x06"),
                                             fixed(12, u8(3), lambda f: f.update(value12=3))]))
    e.append(("character", "token_9_kept", [fixed(128, u8(9))]))
    e.append(("character", "offsets_bad_index", [fixed(1, u8(1) + smart32(5), lambda f: f.update(modelIds=[5])),
                                                 fixed(121, u8(2) + bytes([0, 1, 2, 0xFF]) + bytes([4, 9, 9, 9]),
                                                       lambda f: f.update(modelOffsets=[[1.0, 2.0, -1.0]]))]))
    e.append(("character", "repeat_arrays", [fixed(42, u8(3) + b"\x01\x02\x03", lambda f: f.update(byteList42=[1, 2, 3])),
                                             fixed(42, u8(1) + b"\x09", lambda f: f.update(byteList42=[9]))]))
    # Locations.
    e.append(("location", "empty", []))
    e.append(("location", "op17", [fixed(17, b"", lambda f: f.update(value17=0, flag18=False))]))
    e.append(("location", "op74", [fixed(74, b"", lambda f: f.update(flag74=True))]))
    e.append(("location", "op75_zero", [fixed(75, u8(0), lambda f: f.update(value75=0))]))
    e.append(("location", "text1", [fixed(30, text("Open"), lambda f: f["optionTexts"].__setitem__(0, "Open"))]))
    e.append(("location", "type10", [fixed(1, u8(1) + u8(10) + u8(1) + smart32(3),
                                           lambda f: f.update(modelTypes=[10], modelIds=[[3]]))]))
    e.append(("location", "weights_112", [fixed(106, u8(3) + smart32(1) + u8(1) + smart32(2) + u8(1) + smart32(3) + u8(2),
                                                lambda f: f.update(weightedIds=[[1, 16383], [2, 16383], [3, 32767]]))]))
    e.append(("location", "weights_zero", [fixed(106, u8(2) + smart32(1) + u8(0) + smart32(2) + u8(0),
                                                 lambda f: f.update(weightedIds=[[1, 0], [2, 0]]))]))
    e.append(("location", "op24_none", [fixed(24, u16(32767))]))
    e.append(("location", "attachment_255", [fixed(255, u16(5) + u16(6) + u16(500), lambda f: attach(f).__setitem__(
        "values255", [5.0, 6.0, f32mul(500, 0.001)]))]))
    # Items.
    e.append(("item", "empty", []))
    e.append(("item", "offset_fffe", [fixed(7, b"\xff\xfe", lambda f: f.update(iconOffset1=-2))]))
    e.append(("item", "offset_7fff", [fixed(8, b"\x7f\xff", lambda f: f.update(iconOffset2=32767))]))
    e.append(("item", "slots_000b", [fixed(44, u16(0x0B), lambda f: f.update(slotMapA=[0, 1, 255, 2]))]))
    e.append(("item", "slots_8000", [fixed(45, u16(0x8000), lambda f: f.update(slotMapB=[255] * 15 + [0]))]))
    e.append(("item", "scale_111", [fixed(111, u16(32), lambda f: f.update(scaleX=1.0, scaleY=0.25, scaleZ=1.0,
                                                                            scalePresent=1))]))
    e.append(("item", "scale_110_64", [fixed(110, u16(64), lambda f: f.update(scaleX=0.5, scaleY=1.0, scaleZ=1.0,
                                                                               scalePresent=1))]))
    e.append(("item", "value114_fe", [fixed(114, u8(0xFE), lambda f: f.update(value114=-10))]))
    e.append(("item", "offset125", [fixed(125, bytes([1, 0xFF, 0]), lambda f: f.update(
        appearanceOffsetA=[4.0, -4.0, 0.0]))]))
    e.append(("item", "variant103", [fixed(103, u16(11) + u16(12), lambda f: f.update(
        countVariantIds=[0, 0, 0, 11, 0, 0, 0, 0, 0, 0], countVariantCounts=[0, 0, 0, 12, 0, 0, 0, 0, 0, 0]))]))
    e.append(("item", "idlist143", [fixed(143, u16(44), lambda f: f.update(idListA=[-1, 44, -1, -1, -1, -1]))]))
    e.append(("item", "unknown_9_250", [fixed(9, b""), fixed(250, b""), fixed(13, u8(4), lambda f: f.update(
        byteValue13=4))]))
    e.append(("item", "op96_clears_642", [fixed(96, u8(1), lambda f: f.update(byteValue96=1))]))
    # Graphic effects.
    e.append(("effect", "empty", []))
    e.append(("effect", "scale_128", [fixed(4, u16(128), lambda f: f.update(scaleHorizontal=1.0))]))
    e.append(("effect", "scale_64", [fixed(4, u16(64), lambda f: f.update(scaleHorizontal=0.5))]))
    e.append(("effect", "rotation_180", [fixed(6, u16(180), lambda f: f.update(rotation=f32(3.1415927)))]))
    e.append(("effect", "shade_ff", [fixed(7, u8(0xFF), lambda f: f.update(shade=63))]))
    e.append(("effect", "shade_7f", [fixed(7, u8(0x7F), lambda f: f.update(shade=191))]))
    e.append(("effect", "mode_9_15", [fixed(9, b"", lambda f: f.update(effectMode=3, effectModeValue=8224)),
                                      fixed(15, u16(5), lambda f: f.update(effectModeValue=5))]))
    e.append(("effect", "skips_44_45", [fixed(44, b"\x01\x02"), fixed(45, b"\x03\x04")]))
    # Goals.
    e.append(("goal", "empty", []))
    e.append(("goal", "numbered_first_wins", [fixed(2, bytes([2, 5, 0, 0x41, 0, 5, 0, 0x42, 0]),
                                                    lambda f: f.update(numberedTexts=[[5, "A"]]))]))
    e.append(("goal", "markers", [fixed(1, b"\x01", lambda f: None), fixed(7, b"\x00\x00", lambda f: None),
                                  fixed(5, u8(9), lambda f: f.update(points=9))]))
    slot7 = u8(7) + u16(3)
    e.append(("goal", "eligibility_slot7", [fixed(11, smart(1) + slot7, lambda f: f["eligibility"].__setitem__(
        5, [[] for _ in range(7)] + [[{"slot": 7, "ids": [3], "threshold": -1, "text": "", "bit": -1}]]))]))
    e.append(("goal", "op40_reads_nothing", [fixed(40, b""), fixed(18, u8(6), lambda f: f.update(op18Value=6))]))
    rec_b = lambda slot: u8(slot) + u16(7) + b"\x01" + smart(1) + u16(3)  # noqa: E731
    b_crit = lambda slot: {"slot": slot, "ids": [3], "threshold": 7, "text": "", "bit": -1}  # noqa: E731
    e.append(("goal", "op9_resize", [
        fixed(9, smart(1) + rec_b(5), lambda f: f["eligibility"].__setitem__(1, [[], [], [], [], [], [b_crit(5)]])),
        fixed(9, smart(2) + rec_b(0) + rec_b(1), lambda f: f["eligibility"].__setitem__(1, [[b_crit(0)],
                                                                                            [b_crit(1)]]))]))
    crit = lambda slot: {"slot": slot, "ids": [1], "threshold": -1, "text": "", "bit": -1}  # noqa: E731
    e.append(("goal", "slots_002", [fixed(15, smart(3) + u8(0) + u16(1) + u8(0) + u16(1) + u8(2) + u16(1),
                                          lambda f: f["completion"].__setitem__(5, [crit(0), crit(0), crit(2)])),
                                    fixed(30, smart(3) + smart(0) + smart(3) + smart(0),
                                          lambda f: f.update(completionRequired=[0, 3, 0]))]))
    return e


def build_streams(rng):
    """[(kind, name, bytes, fields, opcodes)] covering every opcode, the edges and random streams."""
    out = []
    for kind in KINDS:
        for i in range(2):
            data, fields, used = every_opcode(kind, rng)
            out.append((kind, "every_%d" % i, data, fields, used))
        for i in range(12):
            data, fields, used = random_stream(kind, rng)
            out.append((kind, "random_%d" % i, data, fields, used))
    for kind, name, parts in edge_streams():
        data, fields, used = stream(kind, parts)
        out.append((kind, "edge_" + name, data, fields, used))
    return out


# --- archives for the definition manager's tests ------------------------------

def item_file(parts):
    data, fields, _ = stream("item", parts)
    return data, fields


def build_world_archives(rng):
    """Archives 16, 18, 19, 21 and 57 with files the manager tests look up.

    Items (archive 19, group 0): templates and sources for every link kind,
    a source with divisor 4, one with 0xFFFF, one with 0, a restricted item,
    and items 20 and 21 that name each other (a template cycle)."""
    content = {}
    expected = {}
    items = {}

    def add_item(item_id, parts):
        data, _ = item_file(parts)
        items[item_id] = data

    set_u = lambda name, v: (lambda f: f.__setitem__(name, v))  # noqa: E731
    # 1: a template (model, icon); 2: a source with value 1000 and divisor 4.
    add_item(1, [fixed(1, smart32(500), set_u("modelReference", 500)), fixed(4, u16(900), set_u("iconZoom", 900)),
                 fixed(94, u16(7), set_u("value94", 7)), fixed(143, u16(33))])
    add_item(2, [fixed(2, text("Coins"), set_u("name", "Coins")), fixed(12, u32(1000), set_u("value", 1000)),
                 fixed(163, u16(4), set_u("divisor", 4)), fixed(65, b"")])
    add_item(3, [fixed(12, u32(1000)), fixed(163, u16(0xFFFF))])
    # 4 and 8 also show models 2 and 1 of the test world's models (archive 47):
    # the inventory's icons.
    add_item(4, [fixed(12, u32(1000)), fixed(163, u16(0)), fixed(1, smart32(2)), fixed(4, u16(700))])
    add_item(8, [fixed(1, smart32(1)), fixed(2, text("Cube")), fixed(4, u16(700)), fixed(11, b"")])
    worn = WORN_ITEM
    add_item(worn["id"], [fixed(2, text("Tunic")), fixed(23, smart32(worn["models"][0])),
                          fixed(25, smart32(worn["models"][1])), fixed(40, pairs_u16(worn["recolours"])),
                          fixed(41, pairs_u16(worn["retextures"]))])
    # 10-12: link 4 to template 1 with sources 2, 3, 4.
    for item_id, source in ((10, 2), (11, 3), (12, 4)):
        add_item(item_id, [fixed(164, text("Noted")), fixed(161, u16(source)), fixed(162, u16(1))])
    # 13: link 2 (source 2, template 1); 14: link 1 (source 2, template 1).
    add_item(13, [fixed(121, u16(2)), fixed(122, u16(1))])
    add_item(14, [fixed(97, u16(2)), fixed(98, u16(1))])
    # 15: restricted, with a value list and its own option text.
    add_item(15, [fixed(16, b""), fixed(132, u8(2) + u16(1) + u16(2)), fixed(30, text("Use")), fixed(65, b"")])
    # 20 and 21 name each other as templates.
    add_item(20, [fixed(97, u16(2)), fixed(98, u16(21))])
    add_item(21, [fixed(97, u16(2)), fixed(98, u16(20))])
    # 22: a link whose template is absent from the archive.
    add_item(22, [fixed(97, u16(2)), fixed(98, u16(200))])
    # 30 and 31: count variants {10 -> 2, 100 -> 3} and {100 -> 2, 10 -> 3}.
    add_item(30, [fixed(100, u16(2) + u16(10)), fixed(101, u16(3) + u16(100))])
    add_item(31, [fixed(100, u16(2) + u16(100)), fixed(101, u16(3) + u16(10))])
    content[19] = [(0, sorted(items.items()))]
    # The test world's models, one group per model (used when archive 47 is asked for).
    import modelgen
    content[47] = sorted((i, [(0, modelgen.model_file(m))]) for i, m in modelgen.test_world_models().items()
                         if not m.get("malformed"))
    expected["items"] = {
        "link4_divisor4": {"id": 10, "value": 250, "name": "Noted", "modelReference": 500, "iconZoom": 900,
                           "option7": "Combine", "option11": "Drop", "value94": 7, "idListA": [-1, 33, -1, -1, -1, -1]},
        "link4_divisor_ffff": {"id": 11, "value": -1000},
        "link4_divisor_0": {"id": 12, "value": -1000},
        "link2": {"id": 13, "value": 0, "name": "Coins", "option11": "Discard", "modelReference": 500},
        "link1": {"id": 14, "value": 1000, "name": "Coins", "modeByte": 1},
        "restricted": {"id": 15, "valueList": [1, 2], "option1": "Use"},
        "cycle": [20, 21],
        "missing_template": 22,
        "icons": {"4": {"modelReference": 2, "iconZoom": 700}, "8": {"modelReference": 1, "name": "Cube",
                                                                      "modeByte": 1}},
        # (item, stack count, id shown)
        "count_variants": [[30, 9, 30], [30, 10, 2], [30, 99, 2], [30, 100, 3], [30, 5000, 3],
                           [31, 150, 3], [31, 50, 3], [31, 5, 31]],
    }
    # Characters (archive 18, group 0): id 3 with a content text (opcode 150).
    # Every character names the test world's animation set (opcode 127,
    # tools/defgen/animgen.py): it stands and walks with its animations.
    chars = []
    moves = fixed(127, u16(animgen.ANIMATION_SET))
    data, _, _ = stream("character", [fixed(150, text("Trade")), fixed(2, text("Merchant")), moves])
    chars.append((3, data))
    data, _, _ = stream("character", [fixed(2, text("Guard")), moves])
    chars.append((4, data))
    # A character the game view offers: the cube (model 1) as its model, so
    # that it is drawn and the pointer finds it; its name, its first option
    # and the default sixth ("Examine"); one head icon, image 0 of sprite
    # set 1 (opcode 102: mask 1, the sprite index as smart32, the set id as
    # a smart value plus 1).
    data, _, _ = stream("character", [fixed(1, u8(1) + smart32(1)), fixed(2, text("Goblin")),
                                      fixed(30, text("Talk-to")),
                                      fixed(102, u8(1) + smart32(0) + smart(1 + 1)), moves])
    chars.append((6, data))
    # The character that paces near where the test world's player enters
    # (tools/gamepeer's pacing NPC): the cube (model 1) as its model, and a
    # first option, which a right-click on it in the game view offers.
    data, _, _ = stream("character", [fixed(1, u8(1) + smart32(1)), fixed(2, text("Sentry")),
                                      fixed(30, text("Talk-to")), moves])
    chars.append((PACING_CHARACTER, data))
    dyed = DYED_CHARACTER
    data, _, _ = stream("character", [fixed(1, u8(1) + smart32(1)), fixed(2, text("Dyer")),
                                      fixed(40, pairs_u16(dyed["recolours"])), fixed(41, pairs_u16(dyed["retextures"])),
                                      moves])
    chars.append((dyed["id"], data))
    # The acrobat: the cube whose top its animation frames move as its model.
    data, _, _ = stream("character", [fixed(1, u8(1) + smart32(ACROBAT_MODEL)), fixed(2, text("Acrobat")), moves])
    chars.append((ACROBAT_CHARACTER, data))
    content[18] = [(0, chars)]
    # Locations (archive 16, group 0): id 5 with a content text and flag 91.
    locs = []
    data, _, _ = stream("location", [fixed(150, text("Search")), fixed(91, b""),
                                     fixed(160, u8(1) + u16(9))])
    locs.append((5, data))
    content[16] = [(0, locs)]
    # Graphic effects (archive 21) and goals (archive 57, split by 7 bits:
    # group 0 short, group 1 full so ids beyond the id count exist).
    # Effect 3 shows the cube (model 1 of archive 47) and no animation: the
    # test world's projectiles and spot effects.
    effects = [(i, stream("effect", [(op, rng) for op in EFFECT_OPS])[0]) for i in range(3)]
    effects.append((CUBE_EFFECT, stream("effect", [fixed(1, smart32(1))])[0]))
    content[21] = [(0, effects)]
    goal_groups = [(0, [(i, goal_file(i)) for i in range(4)]), (1, [(i, goal_file(128 + i)) for i in range(128)])]
    content[57] = goal_groups
    expected["goals"] = {"upcoming_ids": [i for i in list(range(4)) + list(range(128, 256)) if goal_first_day(i) > 8999
                                          and not goal_disabled(i)],
                         "id_bound": 256, "category_7": [i for i in list(range(4)) + list(range(128, 256))
                                                         if goal_category(i) == 7 and not goal_disabled(i)]}
    expected["content"] = {"character": {"id": 3, "text": "Trade"}, "location": {"id": 5, "text": "Search"},
                           "offered_character": {"id": 6, "name": "Goblin", "options": ["Talk-to", "", "", "",
                                                                                       EXAMINE, ""]}}
    return expected, content


def goal_first_day(i):
    return 9000 if i % 3 == 0 else 100


def goal_disabled(i):
    return i % 10 == 9


def goal_category(i):
    return 7 if i % 2 == 0 else 8


def goal_file(i):
    parts = [fixed(6, u16(goal_first_day(i))), fixed(3, u16(goal_category(i))), fixed(16, u16(i % 4))]
    if goal_disabled(i):
        parts.append(fixed(17, b""))
    return stream("goal", parts)[0]


def with_world_archives(built, seed):
    """The manager's (expected, content) with the world archives added."""
    expected, content = built
    world, world_content = build_world_archives(random.Random(seed + 1))
    content.update(world_content)
    expected["world"] = world
    return expected, content


def put_files(content, archive, group, files):
    """Adds files (id -> bytes) to a group of an archive of content,
    replacing files of the same ids; the lists stay sorted."""
    groups = dict((g, dict(f)) for g, f in content.get(archive, []))
    groups.setdefault(group, {}).update(files)
    content[archive] = sorted((g, sorted(f.items())) for g, f in groups.items())


def cmd_world_streams(args):
    os.makedirs(args.out, exist_ok=True)
    manifest = []
    for kind, name, data, fields, used in build_streams(random.Random(args.seed)):
        file_name = "%s_%s.bin" % (kind, name)
        with open(os.path.join(args.out, file_name), "wb") as f:
            f.write(data)
        manifest.append({"kind": kind, "name": name, "file": file_name, "fields": fields, "opcodes": used})
    with open(os.path.join(args.out, "streams.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
        f.write("\n")


def add_command(sub):
    p = sub.add_parser("world-streams", help="files of the world kinds with the fields they decode to")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--out", required=True)
    p.set_defaults(run=cmd_world_streams)
