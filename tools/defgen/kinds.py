"""Opcode streams of the configuration kinds, written from their opcode tables.

Each kind is a table: opcode -> writer(rng, fields) that picks operand values,
writes their bytes and records in `fields` what a decoder must make of them.
`every_opcode` uses each opcode once (random order), `random_stream` any mix
with repeats, and EDGES lists the hand-made streams of the formats' edge
cases with the fields they must give. Nothing here is shared with the client.
"""

import copy
import struct

# Value types by id, with their one-byte codes, as the client registers them:
# id 0 (code 105) an integer, id 36 (code 115) a text, id 49 (code 140) a
# 64-bit integer.
INT_TYPE, TEXT_TYPE, LONG_TYPE = 0, 36, 49
TYPE_CODES = {INT_TYPE: 105, TEXT_TYPE: 115, LONG_TYPE: 140}


def u8(v):
    return bytes([v & 255])


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def s32(v):
    return v - (1 << 32) if v >= (1 << 31) else v


def smart(v):
    """0..32767: one byte below 128, else two bytes with the top bit set."""
    return bytes([v]) if v < 128 else struct.pack(">H", v | 0x8000)


def smart32(v):
    """-1 as 0x7FFF; 0..32766 in two bytes; larger values in four with the top bit."""
    if v == -1:
        return b"\x7f\xff"
    if 0 <= v < 32767:
        return struct.pack(">H", v)
    return struct.pack(">I", v | 0x80000000)


def rnd_smart32(rng):
    return rng.choice([-1, rng.randrange(32767), rng.randrange(32767, 1 << 31)])


def text(rng):
    return "".join(rng.choice("abcdefghij XYZ<>") for _ in range(rng.randrange(0, 9)))


def gstring(t):
    return t.encode("latin-1") + b"\x00"


def id16(rng):
    """A 16-bit id of which 65535 means none: (bytes, value)."""
    v = rng.choice([65535, rng.randrange(65535)])
    return u16(v), (-1 if v == 65535 else v)


def u24(v):
    return bytes([(v >> 16) & 255, (v >> 8) & 255, v & 255])


def rotl8(v):
    return s32(((v << 8) | (v >> 24)) & 0xFFFFFFFF)


def f32(value):
    return struct.unpack(">f", struct.pack(">f", value))[0]


def int16(v):
    return v - 65536 if v >= 32768 else v


# --- small kinds -------------------------------------------------------------

def flag_set_2(rng, f):
    idx = [rng.randrange(0, 500) for _ in range(rng.randrange(0, 5))]
    flags = [0] * 400
    for i in idx:
        if i < 400:
            flags[i] = 1
    f["flags"] = flags
    f["hasFlags"] = bool(idx)
    return smart(len(idx)) + b"".join(smart(i) for i in idx)


def flag_set_3(rng, f):
    n = rng.randrange(0, 4)
    return u8(rng.randrange(256)) + smart(n) + b"".join(smart(rng.randrange(300)) + u8(rng.randrange(256)) for _ in range(n))


FLAG_SET = {"defaults": {"flags": [], "hasFlags": False},
            "ops": {2: flag_set_2, 3: flag_set_3}}


def set_field(name, enc, value_of=None):
    """An opcode that reads one operand with enc and sets one field."""
    def op(rng, f):
        data, value = enc(rng)
        f[name] = value if value_of is None else value_of(value)
        return data
    return op


def set_const(name, value, operand=b""):
    def op(rng, f):
        f[name] = value
        return operand
    return op


def e_u8(rng):
    v = rng.randrange(256)
    return u8(v), v


def e_u16(rng):
    v = rng.randrange(65536)
    return u16(v), v


def e_s16(rng):
    v = rng.randrange(65536)
    return u16(v), int16(v)


def e_u32(rng):
    v = rng.getrandbits(32)
    return u32(v), s32(v)


def e_u24(rng):
    v = rng.randrange(1 << 24)
    return u24(v), v


def e_smart32(rng):
    v = rnd_smart32(rng)
    return smart32(v), v


def e_string(rng):
    t = text(rng)
    return gstring(t), t


def e_id16(rng):
    return id16(rng)


SPRITE_REF = {"defaults": {"spriteId": -1, "value2": 0, "flag3": False, "flag5": False},
              "ops": {1: set_field("spriteId", e_smart32), 2: set_field("value2", e_u24),
                      3: set_const("flag3", True), 4: set_const("spriteId", -1), 5: set_const("flag5", True)}}


def item_container_4(rng, f):
    n = rng.randrange(0, 6)
    data = u8(n)
    values = {int(k): v for k, v in f["valueMap"].items()}
    for _ in range(n):
        k, v = rng.choice([7, rng.randrange(65536)]), rng.randrange(65536)
        values[k] = v
        data += u16(k) + u16(v)
    f["count"] = n
    f["valueMap"] = {str(k): v for k, v in sorted(values.items())}
    return data


ITEM_CONTAINER = {"defaults": {"capacity": 0, "count": 0, "valueMap": {}},
                  "ops": {2: set_field("capacity", e_u16), 4: item_container_4}}


def e_type_code(rng):
    t = rng.choice([INT_TYPE, TEXT_TYPE, LONG_TYPE, None])
    return u8(TYPE_CODES[t] if t is not None else 2), (-1 if t is None else t)


def e_type_smart(rng):
    t = rng.choice([INT_TYPE, TEXT_TYPE, LONG_TYPE, None])
    return smart(t if t is not None else 2), (-1 if t is None else t)


PARAM = {"defaults": {"valueType": -1, "defaultInt": 0, "defaultString": "", "flag4": True},
         "ops": {1: set_field("valueType", e_type_code), 2: set_field("defaultInt", e_u32),
                 4: set_const("flag4", False), 5: set_field("defaultString", e_string),
                 101: set_field("valueType", e_type_smart)}}

COMPACT_RECORD = {"defaults": {"value1": 0, "value4": 0, "value3": 2048, "value2": 2048},
                  "ops": {1: set_field("value1", e_u8), 2: set_field("value2", e_u16),
                          3: set_field("value3", e_u16), 4: set_field("value4", e_s16)}}


def cursor_2(rng, f):
    x, y = rng.randrange(256), rng.randrange(256)
    f["hotspotX"], f["hotspotY"] = x, y
    return u8(x) + u8(y)


CURSOR = {"defaults": {"image": -1, "hotspotX": 0, "hotspotY": 0},
          "ops": {1: set_field("image", e_smart32), 2: cursor_2}}


def e_ordinal(rng):
    v = rng.randrange(3)
    return u8(v), v


def e_type_id(rng):
    t = rng.choice([INT_TYPE, TEXT_TYPE, LONG_TYPE, 2])
    return u8(t), (-1 if t == 2 else t)


VARIABLE = {"defaults": {"valueType": -1, "lifetime": 0, "setting5": 0, "value110": 0, "flag7": 1},
            "ops": {3: set_field("valueType", e_type_id), 4: set_field("lifetime", e_ordinal),
                    5: set_field("setting5", e_ordinal), 7: set_const("flag7", 0),
                    110: set_field("value110", e_u16)}}


def var_bit_2(rng, f):
    lo, hi = rng.randrange(32), rng.randrange(32)
    f["lowBit"], f["highBit"] = lo, hi
    return u8(lo) + u8(hi)


# Opcode 1 names a variable, which needs a manager: the streams leave it out.
VAR_BIT = {"defaults": {"lowBit": 0, "highBit": 0, "hasVariable": False}, "ops": {2: var_bit_2}}


# --- body kits ----------------------------------------------------------------

def slot_map(mask):
    if mask == 0:
        return []
    high = mask.bit_length() - 1
    out, below = [], 0
    for n in range(high + 1):
        if mask >> n & 1:
            out.append(below)
            below += 1
        else:
            out.append(-1)
    return out


def body_models(rng, f):
    vals = [rnd_smart32(rng) for _ in range(rng.randrange(0, 5))]
    f["models"] = vals
    return u8(len(vals)) + b"".join(smart32(v) for v in vals)


def body_pairs(a, b):
    def op(rng, f):
        n = rng.randrange(0, 4)
        pairs = [(rng.randrange(65536), rng.randrange(65536)) for _ in range(n)]
        f[a] = [p[0] for p in pairs]
        f[b] = [p[1] for p in pairs]
        return u8(n) + b"".join(u16(x) + u16(y) for x, y in pairs)
    return op


def body_mask(name):
    def op(rng, f):
        mask = rng.choice([0, rng.randrange(65536), 0x16, 0x8000])
        f[name] = slot_map(mask)
        return u16(mask)
    return op


def body_head(i):
    def op(rng, f):
        v = rnd_smart32(rng)
        f["headModels"] = f["headModels"][:i] + [v] + f["headModels"][i + 1:]
        return smart32(v)
    return op


BODY_KIT = {"defaults": {"bodyPart": -1, "models": [], "headModels": [-1] * 5, "recolourFrom": [], "recolourTo": [],
                         "recolourSlots": [], "retextureFrom": [], "retextureTo": [], "retextureSlots": [],
                         "flagged": 0},
            "ops": {1: set_field("bodyPart", e_u8), 2: body_models, 3: set_const("flagged", 1),
                    40: body_pairs("recolourFrom", "recolourTo"), 41: body_pairs("retextureFrom", "retextureTo"),
                    44: body_mask("recolourSlots"), 45: body_mask("retextureSlots"),
                    **{60 + i: body_head(i) for i in range(5)}}}


# --- ground layers ------------------------------------------------------------

def palette_index(c):
    """The 16-bit HSL index of a 24-bit colour, lightness scaled to 0..74, in single precision."""
    r, g, b = f32(((c >> 16) & 255) / 256.0), f32(((c >> 8) & 255) / 256.0), f32((c & 255) / 256.0)
    mx, mn = max(r, g, b), min(r, g, b)
    l = f32(f32(mx + mn) * 0.5)
    hue, s = 0, 0.0
    if mx != mn:
        d = f32(mx - mn)
        s = f32(d / f32(mx + mn)) if l < 0.5 else f32(d / f32(2.0 - f32(mx + mn)))
        if r == mx:
            h = f32(f32(g - b) / d)
        elif g == mx:
            h = f32(f32(f32(b - r) / d) + 2.0)
        else:
            h = f32(f32(f32(r - g) / d) + 4.0)
        import math
        hi = math.floor(f32(h * f32(42.666668)))
        hue = (hi >> 2) * 1024
    import math
    si = min(255, max(0, math.floor(f32(s * 256.0))))
    li = math.floor(f32(l * 256.0))
    light = 0
    if li > 255:
        light, si = 127, si >> 4
    elif li >= 0:
        light = li >> 1
        if li > 243:
            si >>= 4
        elif li > 217:
            si >>= 3
        elif li > 192:
            si >>= 2
        elif li > 179:
            si >>= 1
    index = (hue + ((si >> 5) << 7) + light) & 0xFFFF
    return (index & 0xFF80) | (((index & 0x7F) * 74) // 127)


def overlay_colour(name):
    def op(rng, f):
        c = rng.choice([0xFF00FF, 0xFFFFFF, 0, rng.randrange(1 << 24)])
        f[name] = -1 if c == 0xFF00FF else palette_index(c)  # the palette index, -1 for no colour
        return u24(c)
    return op


def underlay_1(rng, f):
    f["colour"] = 0
    return u24(rng.randrange(1 << 24))


def e_scale(rng):
    v = rng.randrange(65536)
    return u16(v), v / 128.0


UNDERLAY = {"defaults": {"colour": 0, "texture": -1, "textureScale": 1.0, "flag4": 1, "fixedFlag": 1},
            "ops": {1: underlay_1, 2: set_field("texture", e_id16), 3: set_field("textureScale", e_scale),
                    4: set_const("flag4", 0)}}


def e_bool_byte(rng):
    v = rng.choice([0, 1, rng.randrange(256)])
    return u8(v), (1 if v else 0)


def e_times4(rng):
    v = rng.randrange(256)
    return u8(v), v * 4


OVERLAY = {"defaults": {"colour": -1, "texture": -1, "textureScale": 1.0, "secondaryColour": -1, "option11": 8,
                        "flag12": 0, "flag10": 1, "fixedFlag": 1, "rawColour13": 0, "scaled14": 64,
                        "option16": 255, "value20": 63, "flag21": 0, "value22": 64},
           "ops": {1: overlay_colour("colour"), 2: set_field("texture", e_u8), 3: set_field("texture", e_id16),
                   7: overlay_colour("secondaryColour"), 9: set_field("textureScale", e_scale),
                   10: set_const("flag10", 0), 11: set_field("option11", e_u8), 12: set_const("flag12", 1),
                   13: set_field("rawColour13", e_u24), 14: set_field("scaled14", e_times4),
                   16: set_field("option16", e_u8), 20: set_field("value20", e_u16),
                   21: set_field("flag21", e_bool_byte), 22: set_field("value22", e_u16)}}


# --- overhead marks and bars -------------------------------------------------------

def mark_2(rng, f):
    c = rng.randrange(1 << 24)
    f["textColour"], f["hasTextColour"] = c, 1
    return u24(c)


def mark_8(rng, f):
    if rng.random() < 0.3:
        f["textFormat"] = ""
        return u8(1 + rng.randrange(255))
    t = text(rng)
    f["textFormat"] = t
    return u8(0) + gstring(t)


def id_selection(rng, with_last):
    """Two ids, [a last id], a count n and n + 1 ids: (bytes, first, second, the list ending with the last)."""
    a, first = id16(rng)
    b, second = id16(rng)
    data = a + b
    last = -1
    if with_last:
        c, last = id16(rng)
        data += c
    n = rng.randrange(0, 4)
    ids = [id16(rng) for _ in range(n + 1)]
    data += u8(n) + b"".join(i[0] for i in ids)
    return data, first, second, [i[1] for i in ids] + [last]


def mark_transforms(with_default):
    def op(rng, f):
        data, f["transformSelectorA"], f["transformSelectorB"], f["transforms"] = id_selection(rng, with_default)
        return data
    return op


def mark_16(rng, f):
    a, b = rng.randrange(65536), rng.randrange(65536)
    f["offset16a"], f["offset16b"] = int16(a), int16(b)
    return u16(a) + u16(b)


MARK = {"defaults": {"hasTextColour": 0, "font": -1, "textColour": 0xFFFFFF, "duration": 70, "sprite3": -1,
                     "sprite5": -1, "sprite4": -1, "sprite6": -1, "offset7": 0, "offset10": 0, "timing": -1,
                     "textFormat": "", "replaceMode": -1, "offset13": 0, "offset16a": 0, "offset16b": 0,
                     "transforms": [], "transformSelectorB": -1, "transformSelectorA": -1, "value19": 1,
                     "value20": 1},
        "ops": {1: set_field("font", e_smart32), 2: mark_2, 3: set_field("sprite3", e_smart32),
                4: set_field("sprite4", e_smart32), 5: set_field("sprite5", e_smart32),
                6: set_field("sprite6", e_smart32), 7: set_field("offset7", e_s16), 8: mark_8,
                9: set_field("duration", e_u16), 10: set_field("offset10", e_s16), 11: set_const("timing", 0),
                12: set_field("replaceMode", e_u8), 13: set_field("offset13", e_s16),
                14: set_field("timing", e_u16), 16: mark_16, 17: mark_transforms(False),
                18: mark_transforms(True), 19: set_field("value19", e_s16), 20: set_field("value20", e_s16)}}


def skip(n):
    def op(rng, f):
        return bytes(rng.randrange(256) for _ in range(n))
    return op


BAR = {"defaults": {"sortKey": 255, "option3": 255, "timing": -1, "flagOne": 1, "duration": 70, "sprite7": -1,
                    "sprite8": -1, "sprite9": -1, "sprite10": -1, "sprite12": -1, "sprite13": -1},
       "ops": {1: skip(2), 6: skip(2), 2: set_field("sortKey", e_u8), 3: set_field("option3", e_u8),
               4: set_const("timing", 0), 5: set_field("duration", e_u16),
               **{k: set_field("sprite%d" % k, e_smart32) for k in (7, 8, 9, 10, 12, 13)},
               11: set_field("timing", e_u16)}}


# --- animation sets -------------------------------------------------------------

ANIMATION_SET_IDS = list(range(2, 10)) + list(range(38, 45)) + list(range(46, 52))


def set_1(rng, f):
    a, b = rnd_smart32(rng), rnd_smart32(rng)
    f["animation1"], f["animation1b"] = a, b
    return smart32(a) + smart32(b)


def set_scaled(a, b):
    def op(rng, f):
        x, y = rng.randrange(256), rng.randrange(256)
        f[a], f[b] = x * 4, y * 4
        return u8(x) + u8(y)
    return op


def set_counted_skip(per):
    def op(rng, f):
        n = rng.randrange(0, 4)
        return u8(n) + bytes(rng.randrange(256) for _ in range(per * n))
    return op


def set_52(rng, f):
    n = rng.randrange(0, 4)
    anims, weights, extras = [], [], []
    data = u8(n)
    for _ in range(n):
        a, w = rnd_smart32(rng), rng.randrange(256)
        e = [rng.randrange(256) for _ in range(rng.randrange(0, 3))]
        anims.append(a)
        weights.append(w)
        extras.append(e)
        data += smart32(a) + u8(w) + u8(len(e)) + bytes(e)
    f["idleAnimations"], f["idleWeights"], f["idleExtras"] = anims, weights, extras
    f["idleWeightTotal"] += sum(weights)
    return data


ANIMATION_SET = {"defaults": {"animation1": -1, "animation1b": -1, "idleAnimations": [], "idleWeights": [],
                              "idleExtras": [], "idleWeightTotal": 0, "scaled26a": 0, "scaled26b": 0,
                              "scaled54a": 0, "scaled54b": 0, "value45": -1, "enabled": 1,
                              **{"animation%d" % k: -1 for k in ANIMATION_SET_IDS}},
                 "ops": {1: set_1, **{k: set_field("animation%d" % k, e_smart32) for k in ANIMATION_SET_IDS},
                         26: set_scaled("scaled26a", "scaled26b"), 27: set_counted_skip(2), 28: set_counted_skip(1),
                         **{k: skip(1) for k in (29, 31, 34, 37)}, **{k: skip(2) for k in (30, 32, 33, 35, 36)},
                         45: set_field("value45", e_u16), 52: set_52, 53: set_const("enabled", 0),
                         54: set_scaled("scaled54a", "scaled54b"), 55: skip(3), 56: skip(7)}}


# --- animations -----------------------------------------------------------------

def frame_ids(rng, n):
    lows = [rng.randrange(65536) for _ in range(n)]
    highs = [rng.randrange(65536) for _ in range(n)]
    return b"".join(u16(v) for v in lows) + b"".join(u16(v) for v in highs), [l | (h << 16) for l, h in zip(lows, highs)]


def anim_1(rng, f):
    n = rng.randrange(0, 5)
    durations = [rng.randrange(65536) for _ in range(n)]
    data, ids = frame_ids(rng, n)
    f["frameDurations"], f["frameIds"] = durations, ids
    return u16(n) + b"".join(u16(d) for d in durations) + data


def anim_second(wide):
    def op(rng, f):
        n = rng.randrange(0, 5)
        data, ids = frame_ids(rng, n)
        f["secondFrameIds"] = ids
        return (u16(n) if wide else u8(n)) + data
    return op


def anim_3(rng, f):
    n = rng.randrange(0, 4)
    return smart(n) + b"".join(smart(rng.randrange(32768)) for _ in range(n))


def extras(f):
    if f["extras"] is None:
        f["extras"] = {"frameLists": [], "frameBytes": [], "framePairA": [], "framePairB": [], "value22": -1}
    return f["extras"]


def anim_13(rng, f):
    e = extras(f)
    n = rng.randrange(0, 5)
    lists, data = [], u16(n)
    for _ in range(n):
        m = rng.randrange(0, 4)
        data += u8(m)
        if m == 0:
            lists.append([])
            continue
        first = rng.randrange(1 << 24)
        rest = [rng.randrange(65536) for _ in range(m - 1)]
        data += u24(first) + b"".join(u16(v) for v in rest)
        lists.append([first] + rest)
    e["frameLists"] = lists
    return data


def anim_byte(wide):
    def op(rng, f):
        e = extras(f)
        n = len(e["frameLists"])
        index = rng.randrange(0, n + 2)
        value = rng.randrange(256)
        if not e["frameBytes"]:
            e["frameBytes"] = [255] * n
        if index < len(e["frameBytes"]):
            e["frameBytes"][index] = value
        return (u16(index) if wide else u8(index)) + u8(value)
    return op


def anim_pair(wide):
    def op(rng, f):
        e = extras(f)
        n = len(e["frameLists"])
        index = rng.randrange(0, n + 2)
        a, b = rng.randrange(65536), rng.randrange(65536)
        if not e["framePairA"]:
            e["framePairA"], e["framePairB"] = [256] * n, [256] * n
        if index < len(e["framePairA"]):
            e["framePairA"][index], e["framePairB"][index] = a, b
        return (u16(index) if wide else u8(index)) + u16(a) + u16(b)
    return op


def anim_22(rng, f):
    v = rng.randrange(256)
    extras(f)["value22"] = v
    return u8(v)


def anim_post(f):
    # No flag-set provider in a plain stream: the link stays empty.
    if f["mode9"] == 4:
        f["mode9"] = 0
    if f["mode10"] == 3:
        f["mode10"] = 0
    f["totalDuration"] = sum(f["frameDurations"])


ANIMATION = {"defaults": {"frameIds": [], "secondFrameIds": [], "frameDurations": [], "value25": -1, "value2": -1,
                          "value5": 5, "value6": -1, "value7": -1, "value8": 99, "totalDuration": 0, "mode9": 4,
                          "mode10": 3, "value11": 2, "extras": None},
             "ops": {1: anim_1, 2: set_field("value2", e_u16), 3: anim_3, 5: set_field("value5", e_u8),
                     6: set_field("value6", e_u16), 7: set_field("value7", e_u16), 8: set_field("value8", e_u8),
                     9: set_field("mode9", e_u8), 10: set_field("mode10", e_u8), 11: set_field("value11", e_u8),
                     12: anim_second(False), 112: anim_second(True), 13: anim_13, 14: skip(0), 15: skip(0),
                     16: skip(0), 18: skip(0), 19: anim_byte(False), 119: anim_byte(True), 20: anim_pair(False),
                     120: anim_pair(True), 22: anim_22, 23: skip(2), 24: skip(2),
                     25: set_field("value25", e_u16)},
             "post": anim_post}


# --- tasks ---------------------------------------------------------------------

def e_optional_string(rng):
    if rng.random() < 0.3:
        return u8(1 + rng.randrange(255)), ""
    t = text(rng)
    return u8(0) + gstring(t), t


def task_thresholds(name):
    def op(rng, f):
        n = rng.randrange(0, 4)
        recs = [[rng.randrange(65536), s32(rng.getrandbits(32)), s32(rng.getrandbits(32))] for _ in range(n)]
        f[name] = recs
        return u8(n) + b"".join(u16(a) + u32(b) + u32(c) for a, b, c in recs)
    return op


def unpack(packed):
    if packed == -1:
        return [-1, 0, 0]
    return [(packed >> 28) & 3, (packed >> 14) & 0x3FFF, packed & 0x3FFF]


def e_coord(rng):
    p = rng.choice([-1, rng.getrandbits(30), (1 << 28) | (3200 << 14) | 3100])
    return u32(p), unpack(p)


def task_10(rng, f):
    coords = [e_coord(rng) for _ in range(rng.randrange(0, 4))]
    f["coordinates"] = [c[1] for c in coords]
    return u8(len(coords)) + b"".join(c[0] for c in coords)


def task_13(rng, f):
    vals = [rng.randrange(65536) for _ in range(rng.randrange(0, 4))]
    f["valueList13"] = vals
    return u8(len(vals)) + b"".join(u16(v) for v in vals)


def task_14(rng, f):
    reqs = [[rng.randrange(256), rng.randrange(256)] for _ in range(rng.randrange(0, 4))]
    f["statRequirements"] = reqs
    return u8(len(reqs)) + b"".join(u8(a) + u8(b) for a, b in reqs)


def task_records(name):
    def op(rng, f):
        recs = [[s32(rng.getrandbits(32)), s32(rng.getrandbits(32)), s32(rng.getrandbits(32)), text(rng)]
                for _ in range(rng.randrange(0, 3))]
        f[name] = recs
        return u8(len(recs)) + b"".join(u32(a) + u32(b) + u32(c) + gstring(t) for a, b, c, t in recs)
    return op


def task_post(f):
    if f["text2"] == "":
        f["text2"] = f["text1"]


TASK = {"defaults": {"text1": "", "text2": "", "variableThresholds": [], "varBitThresholds": [], "value5": -1,
                     "value6": 0, "value7": 0, "flag8": False, "points": 0, "coordinates": [],
                     "coordinate": [-1, 0, 0], "valueList13": [], "statRequirements": [], "value15": 0,
                     "records18": [], "records19": [], "value17": -1},
        "ops": {1: set_field("text1", e_optional_string), 2: set_field("text2", e_optional_string),
                3: task_thresholds("variableThresholds"), 4: task_thresholds("varBitThresholds"),
                5: set_field("value5", e_u16), 6: set_field("value6", e_u8), 7: set_field("value7", e_u8),
                8: set_const("flag8", True), 9: set_field("points", e_u8), 10: task_10,
                12: set_field("coordinate", e_coord), 13: task_13, 14: task_14, 15: set_field("value15", e_u16),
                17: set_field("value17", e_smart32), 18: task_records("records18"), 19: task_records("records19")},
        "post": task_post}


# --- map elements ---------------------------------------------------------------

def cross(p, c, q):
    return (p[0] - q[0]) * (c[1] - q[1]) - (p[1] - q[1]) * (c[0] - q[0])


def triangulate(points):
    """Ear clipping as the format describes it: three indices per triangle."""
    n = len(points)
    if n < 3:
        return []
    neg = pos = 0
    for i in range(n):
        if cross(points[i - 1], points[i], points[(i + 1) % n]) < 0:
            neg += 1
        else:
            pos += 1
    work = list(range(n))
    tris = []
    while len(work) >= 3:
        m = len(work)
        found = False
        for c in range(m):
            pi, qi = (c - 1) % m, (c + 1) % m
            p, cp, q = points[work[pi]], points[work[c]], points[work[qi]]
            t = cross(p, cp, q)
            if neg <= pos:
                t = -t
            if t >= 0:
                continue
            inside = False
            for v in range(m):
                if v in (pi, c, qi):
                    continue
                vp = points[work[v]]
                d1 = (vp[0] - cp[0]) * (p[1] - cp[1]) - (vp[1] - cp[1]) * (p[0] - cp[0]) < 0
                d2 = (vp[0] - p[0]) * (q[1] - p[1]) - (vp[1] - p[1]) * (q[0] - p[0]) < 0
                d3 = (vp[0] - q[0]) * (cp[1] - q[1]) - (vp[1] - q[1]) * (cp[0] - q[0]) < 0
                if d1 == d2 == d3:
                    inside = True
                    break
            if inside:
                continue
            tris += [work[qi], work[c], work[pi]] if neg > pos else [work[pi], work[c], work[qi]]
            del work[c]
            found = True
            break
        if not found:
            break
    return tris


def polygon(f):
    if f["polygon"] is None:
        f["polygon"] = {"points": [], "fillColour": 0, "values23": [-1, -1, -1], "colours": [],
                        "pointValues": [], "triangles": [], "bounds": [2147483647, 2147483647, -2147483648,
                                                                       -2147483648]}
    return f["polygon"]


def polygon_block(rng, f, raw=None):
    poly = polygon(f)
    if raw is None:
        shape = rng.choice(["square", "closed", "random", "line"])
        if shape == "square":
            raw = [(0, 0), (4, 0), (4, 4), (0, 4)]
        elif shape == "closed":
            raw = [(0, 0), (4, 0), (4, 4), (0, 4), (0, 0)]
        elif shape == "line":
            raw = [(0, 0), (1, 1), (2, 2)]
        else:
            raw = [(rng.randrange(-40, 40), rng.randrange(-40, 40)) for _ in range(rng.randrange(0, 7))]
    data = u8(len(raw)) + b"".join(u16(x) + u16(y) for x, y in raw)
    fill = rng.getrandbits(32)
    colours = [rng.getrandbits(32) for _ in range(rng.randrange(0, 3))]
    values = [rng.randrange(256) for _ in raw]
    data += u32(fill) + u8(len(colours)) + b"".join(u32(c) for c in colours) + bytes(values)
    points = [[x * 512, y * 512] for x, y in raw]
    if points and points[0] == points[-1]:
        points.pop()
    poly["points"] = points
    poly["fillColour"] = rotl8(fill)
    poly["colours"] = [rotl8(c) for c in colours]
    poly["pointValues"] = [v - 256 if v >= 128 else v for v in values]
    poly["triangles"] = triangulate(points)
    return data


def map_23(rng, f):
    vals = [rng.randrange(256) for _ in range(3)]
    polygon(f)["values23"] = vals
    return bytes(vals)


def map_colour(name):
    def op(rng, f):
        c = rng.randrange(1 << 24)
        f[name] = s32((c << 8) | 0xFF)
        return u24(c)
    return op


def map_rotated(name):
    def op(rng, f):
        v = rng.getrandbits(32)
        f[name] = rotl8(v)
        return u32(v)
    return op


def map_7(rng, f):
    b = rng.randrange(4)
    if not b & 1:
        f["shown"] = False
    if b & 2:
        f["flag2"] = True
    return u8(b)


def map_8(rng, f):
    b = rng.choice([0, 1, 2])
    f["flag3"] = b == 1
    return u8(b)


def map_condition(n):
    def op(rng, f):
        a, va = id16(rng)
        b, vb = id16(rng)
        lo, hi = rng.getrandbits(32), rng.getrandbits(32)
        f["condition%dVarBit" % n], f["condition%dVariable" % n] = va, vb
        f["condition%dMinimum" % n], f["condition%dMaximum" % n] = s32(lo), s32(hi)
        return a + b + u32(lo) + u32(hi)
    return op


def map_option(i):
    def op(rng, f):
        t = text(rng)
        if not f["optionTexts"]:
            f["optionTexts"] = [""] * 5
        f["optionTexts"] = f["optionTexts"][:i] + [t] + f["optionTexts"][i + 1:]
        return gstring(t)
    return op


def map_24(rng, f):
    x, y = rng.randrange(65536), rng.randrange(65536)
    f["offsetX"], f["offsetY"] = int16(x) * 512, int16(y) * 512
    return u16(x) + u16(y)


def map_selection(last_from_stream):
    def op(rng, f):
        data, f["condition1VarBit"], f["condition1Variable"], f["valueSelection"] = id_selection(rng, last_from_stream)
        return data
    return op


def map_post(f):
    poly = f["polygon"]
    if poly is None or not poly["points"]:
        return

    def trunc(v):
        return int(v / 512)
    xs = [trunc(p[0]) for p in poly["points"]]
    ys = [trunc(p[1]) for p in poly["points"]]
    poly["bounds"] = [min(xs), min(ys), max(xs), max(ys)]


MAP_ELEMENT = {"defaults": {"value1": -1, "value2": -1, "label": "", "colour1": 0, "colour2": -1, "labelClass": 0,
                            "colour4": 0, "colour3": 0, "shown": True, "flag2": False, "flag3": True,
                            "optionTexts": [], "name": "", "value18": -1, "condition1Minimum": -1,
                            "condition1Maximum": -1, "condition1VarBit": -1, "condition1Variable": -1,
                            "condition2Minimum": -1, "condition2Maximum": -1, "condition2VarBit": -1,
                            "condition2Variable": -1, "valueSelection": [], "polygon": None, "offsetX": 0,
                            "offsetY": 0, "flag16": True, "category": -1, "value25": -1, "value28": -1,
                            "value29": 1, "value30": 1},
               "ops": {1: set_field("value1", e_smart32), 2: set_field("value2", e_smart32),
                       3: set_field("label", e_string), 4: map_colour("colour1"), 5: map_colour("colour2"),
                       6: set_field("labelClass", e_u8), 7: map_7, 8: map_8, 9: map_condition(1),
                       **{10 + i: map_option(i) for i in range(5)}, 15: polygon_block,
                       16: set_const("flag16", False), 17: set_field("name", e_string),
                       18: set_field("value18", e_smart32), 19: set_field("category", e_u16),
                       20: map_condition(2), 21: map_rotated("colour3"), 22: map_rotated("colour4"), 23: map_23,
                       24: map_24, 25: set_field("value25", e_smart32), 26: map_selection(False),
                       27: map_selection(True), 28: set_field("value28", e_u8), 29: set_field("value29", e_u8),
                       30: set_field("value30", e_u8)},
               "post": map_post}


# --- key/value tables -------------------------------------------------------------

def kv_keyed(strings):
    def op(rng, f):
        n = rng.randrange(0, 5)
        data = u16(n)
        entries = dict(f["entriesByKey"])
        for _ in range(n):
            key = rng.choice([3, s32(rng.getrandbits(32))])
            if strings:
                t = text(rng)
                data += u32(key) + gstring(t)
                entries[str(key)] = t
            else:
                v = rng.getrandbits(32)
                data += u32(key) + u32(v)
                entries[str(key)] = s32(v)
        f["entriesByKey"] = entries
        f["entryCount"] = n
        return data
    return op


def kv_indexed(strings):
    def op(rng, f):
        size = rng.choice([0, 4, 6, len(f["entriesByIndex"])])
        n = rng.randrange(0, 5)
        table = f["entriesByIndex"]
        if size == 0:
            table = []
        elif not table or len(table) == size:
            table = [None] * size
        table = list(table)
        data = u16(size) + u16(n)
        for _ in range(n):
            index = rng.randrange(0, size + 2)
            if strings:
                t = text(rng)
                data += u16(index) + gstring(t)
                value = t
            else:
                v = rng.getrandbits(32)
                data += u16(index) + u32(v)
                value = s32(v)
            if index < len(table):
                table[index] = value
        f["entriesByIndex"] = table
        f["entryCount"] = n
        return data
    return op


KEY_VALUE = {"defaults": {"keyType": -1, "valueType": -1, "defaultInt": 0, "defaultString": "",
                          "entriesByKey": {}, "entriesByIndex": [], "entryCount": 0},
             "ops": {1: set_field("keyType", e_type_code), 2: set_field("valueType", e_type_code),
                     3: set_field("defaultString", e_string), 4: set_field("defaultInt", e_u32),
                     5: kv_keyed(True), 6: kv_keyed(False), 7: kv_indexed(True), 8: kv_indexed(False),
                     101: set_field("keyType", e_type_smart), 102: set_field("valueType", e_type_smart)}}


# --- data tables and rows -----------------------------------------------------------

def column_value(rng, type_id):
    if type_id == TEXT_TYPE:
        t = text(rng)
        return gstring(t), t
    if type_id == LONG_TYPE:
        v = rng.getrandbits(64)
        return struct.pack(">Q", v), v - (1 << 64) if v >= (1 << 63) else v
    v = rng.getrandbits(32)
    return u32(v), s32(v)


def column_block(rng, with_flag_bit, defaults_field):
    """(bytes, types per column, cells per column) for one columns opcode."""
    n = rng.randrange(0, 4)
    types = [[] for _ in range(n)]
    cells = [[] for _ in range(n)]
    has_cells = False
    data = u8(n)
    for column in rng.sample(range(n), rng.randrange(0, n + 1)) if n else []:
        t = [rng.choice([INT_TYPE, TEXT_TYPE, LONG_TYPE]) for _ in range(rng.randrange(0, 3))]
        with_values = not with_flag_bit or rng.random() < 0.6
        data += u8(column | (0x80 if with_flag_bit and with_values else 0))
        data += u8(len(t)) + b"".join(smart(x) for x in t)
        types[column] = t
        if with_values:
            has_cells = True
            e = rng.randrange(0, 3)
            data += smart(e)
            values = []
            for _ in range(e):
                for type_id in t:
                    b, v = column_value(rng, type_id)
                    data += b
                    values.append(v)
            cells[column] = values
    data += u8(255)
    if with_flag_bit and not has_cells:
        cells = []
    return data, types, cells


def table_1(rng, f):
    data, types, cells = column_block(rng, True, "columnDefaults")
    f["columnTypes"], f["columnDefaults"] = types, cells
    return data


def row_3(rng, f):
    data, types, cells = column_block(rng, False, "columnValues")
    f["columnTypes"], f["columnValues"] = types, cells
    return data


def row_4(rng, f):
    v = rng.choice([5, 150, rng.getrandbits(28)])
    out = b""
    x = v
    while True:
        b = x & 0x7F
        x >>= 7
        out += u8(b | (0x80 if x else 0))
        if not x:
            break
    f["tableId"] = v
    return out


DATA_TABLE = {"defaults": {"columnTypes": [], "columnDefaults": []}, "ops": {1: table_1}}
DATA_ROW = {"defaults": {"columnValues": [], "columnTypes": [], "tableId": 0xFFFFFFFF}, "ops": {3: row_3, 4: row_4}}


KINDS = {
    "flag_set": FLAG_SET, "sprite_ref": SPRITE_REF, "item_container": ITEM_CONTAINER, "param": PARAM,
    "compact_record": COMPACT_RECORD, "cursor": CURSOR, "variable": VARIABLE, "var_bit": VAR_BIT,
    "body_kit": BODY_KIT, "ground_underlay": UNDERLAY, "ground_overlay": OVERLAY, "overhead_mark": MARK,
    "overhead_bar": BAR, "animation_set": ANIMATION_SET, "animation": ANIMATION, "task": TASK,
    "map_element": MAP_ELEMENT, "key_value_table": KEY_VALUE, "data_table": DATA_TABLE, "data_row": DATA_ROW,
}


def stream(kind, ops, rng):
    f = copy.deepcopy(kind["defaults"])
    data = b""
    for op in ops:
        data += bytes([op]) + kind["ops"][op](rng, f)
    if "post" in kind:
        kind["post"](f)
    return data + b"\x00", f


def every_opcode(kind, rng):
    order = list(kind["ops"])
    rng.shuffle(order)
    return stream(kind, order, rng)


def random_stream(kind, rng):
    ops = [rng.choice(list(kind["ops"])) for _ in range(rng.randint(0, 10))]
    return stream(kind, ops, rng)


def h(*parts):
    return b"".join(bytes(p) if isinstance(p, (list, tuple)) else p for p in parts).hex()


# The formats' edge cases: (kind, label, stream hex, expected fields, status).
EDGES = [
    ("flag_set", "flags 5 and 300", "020205812c00", {"hasFlags": True, "flag_5": 1, "flag_300": 1, "flag_6": 0}, "done"),
    ("flag_set", "no flags", "020000", {"hasFlags": False, "flag_count": 400}, "done"),
    ("flag_set", "index 400 ignored", "020181900000", {"hasFlags": True, "flag_count": 400}, "done"),
    ("flag_set", "second opcode 2 clears", "020105" + "020106" + "00", {"flag_5": 0, "flag_6": 1}, "done"),
    ("item_container", "last pair wins", "040200070001000700020" + "0", {"count": 2, "valueMap": {"7": 2}}, "done"),
    ("compact_record", "only opcode 0", "00", {"value1": 0, "value4": 0, "value3": 2048, "value2": 2048}, "done"),
    ("compact_record", "opcode 1 keeps 2048", "010700", {"value1": 7, "value3": 2048, "value2": 2048}, "done"),
    ("compact_record", "unknown opcode 5", "0500", {}, "failed"),
    ("param", "unregistered code", "010200", {"valueType": -1}, "done"),
    ("variable", "ordinal 3", "040300", {}, "failed"),
    ("variable", "value110 65535", "6effff00", {"value110": 65535}, "done"),
    ("cursor", "hotspot", "02801000", {"hotspotX": 128, "hotspotY": 16}, "done"),
    ("body_kit", "slot map 0x0016", "2c001600", {"recolourSlots": [-1, 0, 1, -1, 2]}, "done"),
    ("body_kit", "slot map 0x8000", "2c800000", {"recolourSlots": [-1] * 15 + [0]}, "done"),
    ("body_kit", "slot map 0x0001", "2c000100", {"recolourSlots": [0]}, "done"),
    ("body_kit", "first and last head", "3c0005" + "400009" + "00", {"headModels": [5, -1, -1, -1, 9]}, "done"),
    ("body_kit", "no models", "020000", {"models": []}, "done"),
    ("ground_overlay", "no colour", "01ff00ff00", {"colour": -1}, "done"),
    ("ground_overlay", "white", "01ffffff00", {"colour": 74}, "done"),
    ("ground_overlay", "black", "0100000000", {"colour": 0}, "done"),
    ("ground_overlay", "texture byte and none", "02ff00", {"texture": 255}, "done"),
    ("ground_overlay", "texture none", "03ffff00", {"texture": -1}, "done"),
    ("ground_overlay", "raw colour", "0dff00ff00", {"rawColour13": 0xFF00FF}, "done"),
    ("ground_underlay", "colour skipped", "0112345600", {"colour": 0}, "done"),
    ("overhead_mark", "transforms n 0", "1100010002" + "00" + "000700", {"transforms": [7, -1]}, "done"),
    ("overhead_mark", "default none", "1200010002ffff" + "00" + "000700", {"transforms": [7, -1]}, "done"),
    ("overhead_mark", "marker 1", "080100", {"textFormat": ""}, "done"),
    ("overhead_mark", "empty text", "08000000", {"textFormat": ""}, "done"),
    ("overhead_mark", "timing back to 0", "0e0005" + "0b" + "00", {"timing": 0}, "done"),
    ("overhead_mark", "black text colour", "0200000000", {"textColour": 0, "hasTextColour": 1}, "done"),
    ("overhead_bar", "opcode 1 two bytes", "01abcd" + "020900", {"sortKey": 9, "duration": 70}, "done"),
    ("animation_set", "weights 10 and 30", "3402" + "0007" + "0a00" + "0008" + "1e00" + "00",
     {"idleWeightTotal": 40, "idleAnimations": [7, 8]}, "done"),
    ("animation_set", "empty idle list", "3400" + "00", {"idleAnimations": [], "idleWeightTotal": 0}, "done"),
    ("animation_set", "skips", "1b03" + "000000000000" + "1c03" + "000000" + "2dffff" + "1a1020" + "00",
     {"value45": 65535, "scaled26a": 64, "scaled26b": 128}, "done"),
    ("animation", "frames", "010002" + "00030004" + "000a000b" + "00010000" + "00",
     {"frameIds": [65546, 11], "totalDuration": 7, "mode9": 0, "mode10": 0}, "done"),
    ("animation", "explicit mode 4", "0904" + "00", {"mode9": 0}, "done"),
    ("animation", "one-entry frame list", "0d0001" + "01123456" + "00", {"extras_frameLists": [[0x123456]]}, "done"),
    ("animation", "frame bytes", "0d0005" + "0000000000" + "130207" + "00",
     {"extras_frameBytes": [255, 255, 7, 255, 255]}, "done"),
    ("animation", "operands dropped", "030201" + "02" + "170005" + "04" + "11" + "15" + "00", {"value2": -1}, "done"),
    ("task", "optional text", "010041620000", {"text1": "Ab", "text2": "Ab"}, "done"),
    ("task", "empty text", "010100", {"text1": ""}, "done"),
    ("task", "coordinate none", "0cffffffff00", {"coordinate": [-1, 0, 0]}, "done"),
    ("task", "coordinate unpacked", "0c" + u32((1 << 28) | (3200 << 14) | 3100).hex() + "00",
     {"coordinate": [1, 3200, 3100]}, "done"),
    ("task", "stat requirement", "0e01054600", {"statRequirements": [[5, 70]]}, "done"),
    ("map_element", "flags 0", "070000", {"shown": False, "flag2": False}, "done"),
    ("map_element", "flags 3", "070300", {"shown": True, "flag2": True}, "done"),
    ("map_element", "category 65535", "13ffff00", {"category": 65535}, "done"),
    ("map_element", "offsets", "18ffff000100", {"offsetX": -512, "offsetY": 512}, "done"),
    ("map_element", "colour 3", "158011223300", {"colour3": s32(0x11223380)}, "done"),
    ("map_element", "selection 26", "1affff0001" + "00" + "0009" + "00", {"valueSelection": [9, -1],
                                                                           "condition1VarBit": -1}, "done"),
    ("map_element", "selection 27", "1bffff00010004" + "00" + "0009" + "00", {"valueSelection": [9, 4]}, "done"),
    ("map_element", "closed square",
     "0f05" + "00000000" + "00040000" + "00040004" + "00000004" + "00000000" + "00000000" + "00" + "0000000000" + "00",
     {"polygon_pointCount": 4, "polygon_triangleCount": 2}, "done"),
    ("map_element", "open square",
     "0f04" + "00000000" + "00040000" + "00040004" + "00000004" + "00000000" + "00" + "00000000" + "00",
     {"polygon_pointCount": 4, "polygon_triangleCount": 2}, "done"),
    ("map_element", "collinear", "0f03" + "00000000" + "00010001" + "00020002" + "00000000" + "00" + "000000" + "00",
     {"polygon_triangleCount": 0}, "done"),
    ("map_element", "bounds", "0f03" + "fffe0000" + "00030005" + "00000005" + "00000000" + "00" + "000000" + "00",
     {"polygon_bounds": [-2, 0, 3, 5], "polygon_triangleCount": 1}, "done"),
    ("key_value_table", "repeated key", "060003" + "0000000100000005" + "0000000100000006" + "0000000200000007" + "00",
     {"entryCount": 3, "entriesByKey": {"1": 6, "2": 7}}, "done"),
    ("key_value_table", "indexed", "08000a0002" + "000100000005" + "000700000009" + "00",
     {"find_1": 5, "find_7": 9, "find_0": None, "find_9": None, "find_10": None}, "done"),
    ("key_value_table", "unregistered key type", "010200", {"keyType": -1}, "done"),
    ("data_table", "no columns", "0100ff00", {"columnTypes": [], "columnDefaults": []}, "done"),
    ("data_table", "column 3 without defaults", "010403" + "0100" + "ff00",
     {"columnTypes": [[], [], [], [0]], "columnDefaults": []}, "done"),
    ("data_table", "column 3 with defaults", "010483" + "0100" + "01" + "00000009" + "ff00",
     {"columnDefaults": [[], [], [], [9]]}, "done"),
    ("data_table", "column out of range", "010105" + "00" + "ff00", {}, "failed"),
    ("data_table", "unregistered type with values", "010180" + "0102" + "01" + "00000001" + "ff00", {}, "failed"),
    ("data_row", "column 131", "038483" + "0100" + "00" + "ff00",
     {"columnTypes": [[]] * 131 + [[0]], "columnValues": [[]] * 132}, "done"),
    ("data_row", "table id 5", "040500", {"tableId": 5}, "done"),
    ("data_row", "table id 150", "04960100", {"tableId": 150}, "done"),
]


def build_streams(seed, random_count=20):
    """Per kind: every opcode twice, random valid streams and the edge cases."""
    import random
    rng = random.Random(seed)
    out = {}
    for name, kind in KINDS.items():
        data, fields = stream(kind, [], rng)
        cases = [{"label": "defaults", "hex": data.hex(), "fields": fields, "status": "done", "full": True}]
        for i in range(2):
            data, fields = every_opcode(kind, rng)
            cases.append({"label": "every opcode %d" % i, "hex": data.hex(), "fields": fields, "status": "done",
                          "full": True, "opcodes": sorted(kind["ops"])})
        for i in range(random_count):
            data, fields = random_stream(kind, rng)
            cases.append({"label": "random %d" % i, "hex": data.hex(), "fields": fields, "status": "done",
                          "full": True})
        out[name] = cases
    for name, label, data, fields, status in EDGES:
        out[name].append({"label": label, "hex": data, "fields": fields, "status": status, "full": False})
    return out
