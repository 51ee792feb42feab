#!/usr/bin/env python3
"""Definition files for the client's tests, written from the kinds' opcode
tables, packed into a cache folder that tools/updateserver serves.

    python3 tools/defgen/defgen.py cache --out DIR [--seed S] [--bulk N | --manager [--archives 1,5,..]
                                        [--world-squares [--still-locations]]]
    python3 tools/defgen/defgen.py stream --kind environment --seed S --out FILE
    python3 tools/defgen/defgen.py streams --seed S --out FILE.json
    python3 tools/defgen/defgen.py login-screen --out DIR

`streams` writes, per configuration kind (tools/defgen/kinds.py holds their
opcode tables), streams that use every opcode, random valid streams and the
formats' edge cases, each with the fields a decoder must give.

`cache` writes a whole cache folder (as tools/cachegen does, see its README
section) with archive 2 group 76 (environment definitions) and archive 16 (a
kind split by 8 bits over several groups), and DIR/definitions.json: per kind
its archive, group or shift, and per id the fields a decoder must produce
(`"malformed": true` for files no decoder may accept, `"absent": true` for ids
the archive lacks).

Nothing here is shared with the client: the encodings are written from the
tables below, and the expected values are computed separately from the bytes.
"""

import argparse
import json
import os
import random
import struct
import sys

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS_DIR)

from cachegen import cache as cachegen_cache  # noqa: E402
import animgen  # noqa: E402
import kinds  # noqa: E402
import sprites  # noqa: E402
import worldkinds  # noqa: E402
import scriptkinds  # noqa: E402
import interfaces as interface_files  # noqa: E402


def f32(value):
    """The value rounded to single precision, as the client stores it."""
    return struct.unpack(">f", struct.pack(">f", value))[0]


# Environment definitions: opcode -> (member names, encoding).
#   u16 big-endian unsigned; s16 big-endian signed; u32 big-endian;
#   frac u16 / 256; byte_raw a byte as a float; byte_32 byte / 32;
#   byte_cent byte * 0.01; rgb24 three bytes high first; pair two u16;
#   frac3 three fractions.
ENVIRONMENT_OPS = {
    1: (["value1"], "u16"), 2: (["scale2"], "frac"), 3: (["value3"], "u16"), 4: (["scale4"], "frac"),
    5: (["scale5"], "frac"), 6: (["colour6"], "rgb24"), 7: (["value7a", "value7b"], "pair"),
    8: (["value8"], "u16"), 9: (["value9"], "u16"), 10: (["scale10"], "frac"), 11: (["value11"], "u16"),
    12: (["word12"], "u32"), 13: (["value13"], "u16"), 14: (["value14"], "u16"), 15: (["word15"], "u32"),
    16: (["value16"], "u16"), 17: (["value17"], "u16"), 18: (["scale18"], "byte_32"),
    19: (["scale19"], "byte_32"), 20: (["scale20"], "frac"), 21: (["value21"], "u16"),
    22: (["value22"], "u16"), 23: (["scale23"], "byte_raw"), 24: (["scale24"], "byte_cent"),
    25: (["scale25"], "frac"), 26: (["vector26_0", "vector26_1", "vector26_2"], "frac3"),
    27: (["value27"], "u16"), 28: (["value28"], "s16"), 29: (["value29"], "u16"), 30: (["value30"], "u16"),
}

ENVIRONMENT_DEFAULTS = {
    "value1": -1, "value29": -1, "scale2": 1.0, "value3": -1, "value30": -1, "scale4": 1.0,
    "value21": 0, "value22": -1, "scale23": 1.0, "scale24": 0.0, "value9": -1, "scale10": 1.0,
    "scale5": f32(0.7), "scale18": f32(0.9), "scale19": f32(0.9), "scale20": f32(0.17),
    "colour6": 0xFFFFFF, "value7a": 0, "value7b": 0, "value8": 0, "value16": 1, "value11": 0,
    "value13": 128, "value17": 256, "word12": 0x5168CCDD, "value14": 32, "word15": 0xFFFFFF03,
    "value28": 0, "scale25": 0.5, "vector26_0": 0.0, "vector26_1": 0.0, "vector26_2": 0.0, "value27": 800,
}


def encode_op(opcode, raw):
    """The bytes of one opcode with its raw operand values, and the member values."""
    names, kind = ENVIRONMENT_OPS[opcode]
    out = bytes([opcode])
    if kind in ("u16", "frac"):
        out += struct.pack(">H", raw[0])
        values = [raw[0] if kind == "u16" else raw[0] / 256.0]
    elif kind == "s16":
        out += struct.pack(">H", raw[0])
        values = [raw[0] - 65536 if raw[0] >= 32768 else raw[0]]
    elif kind == "u32":
        out += struct.pack(">I", raw[0])
        values = [raw[0]]
    elif kind == "byte_raw":
        out += bytes([raw[0]])
        values = [float(raw[0])]
    elif kind == "byte_32":
        out += bytes([raw[0]])
        values = [raw[0] / 32.0]
    elif kind == "byte_cent":
        out += bytes([raw[0]])
        values = [f32(f32(raw[0]) * f32(0.01))]
    elif kind == "rgb24":
        out += bytes(raw[:3])
        values = [(raw[0] << 16) | (raw[1] << 8) | raw[2]]
    elif kind == "pair":
        out += struct.pack(">HH", raw[0], raw[1])
        values = [raw[0], raw[1]]
    elif kind == "frac3":
        out += struct.pack(">HHH", *raw[:3])
        values = [r / 256.0 for r in raw[:3]]
    else:
        raise ValueError(kind)
    return out, dict(zip(names, values))


def random_raw(opcode, rng):
    kind = ENVIRONMENT_OPS[opcode][1]
    if kind == "u32":
        return [rng.getrandbits(32)]
    if kind in ("byte_raw", "byte_32", "byte_cent"):
        return [rng.randrange(256)]
    if kind == "rgb24":
        return [rng.randrange(256) for _ in range(3)]
    if kind == "pair":
        return [rng.randrange(65536), rng.randrange(65536)]
    if kind == "frac3":
        return [rng.randrange(65536) for _ in range(3)]
    return [rng.randrange(65536)]


def environment_stream(ops):
    """ops: [(opcode, raw)] -> (file bytes, expected fields)."""
    fields = dict(ENVIRONMENT_DEFAULTS)
    data = b""
    for opcode, raw in ops:
        encoded, values = encode_op(opcode, raw)
        data += encoded
        fields.update(values)
    return data + b"\x00", fields


def every_opcode(rng):
    order = list(ENVIRONMENT_OPS)
    rng.shuffle(order)
    return environment_stream([(op, random_raw(op, rng)) for op in order])


def random_stream(rng):
    """A random valid stream: any opcodes, repeats allowed (the last one counts)."""
    ops = [rng.choice(list(ENVIRONMENT_OPS)) for _ in range(rng.randint(0, 12))]
    return environment_stream([(op, random_raw(op, rng)) for op in ops])


def edge_stream():
    """The listed edge values; opcode 31 reads nothing, so the opcode 1 after it counts."""
    data, fields = environment_stream([(2, [512]), (23, [200]), (24, [50]), (18, [16]), (28, [0xFFFE]),
                                       (21, [0xFFFE]), (6, [0x12, 0x34, 0x56])])
    data = data[:-1] + bytes([31, 1, 0x00, 0x05, 0])
    fields["value1"] = 5
    return data, fields


def entry(data, fields, **extra):
    record = {"fields": fields, "length": len(data)}
    record.update(extra)
    return record


def build_definitions(seed):
    rng = random.Random(seed)
    expected = {}
    content = {}

    # Archive 2, group 76: ids 0, 1, 2, 5, 6 (3 and 4 absent), then a zero-length
    # file (7) and one cut inside an operand (8).
    env_files = []
    env_ids = {}
    data, fields = every_opcode(rng)
    env_files.append((0, data)); env_ids[0] = entry(data, fields, every_opcode=True)
    data, fields = environment_stream([])
    env_files.append((1, data)); env_ids[1] = entry(data, fields)
    data, fields = edge_stream()
    env_files.append((2, data)); env_ids[2] = entry(data, fields)
    for file_id in (5, 6):
        data, fields = random_stream(rng)
        env_files.append((file_id, data)); env_ids[file_id] = entry(data, fields)
    env_files.append((7, b"")); env_ids[7] = {"malformed": True, "length": 0}
    full, _ = every_opcode(rng)
    cut = full[:len(full) // 2]
    if cut and cut[-1] == 0:
        cut = cut[:-1]
    env_files.append((8, cut)); env_ids[8] = {"malformed": True, "length": len(cut)}
    for absent in (3, 4, 9):
        env_ids[absent] = {"absent": True}
    content[2] = [(76, env_files)]
    expected["environment"] = {"archive": 2, "group": 76, "shift": 0, "ids": env_ids}

    # Archive 16, split by 8 bits: group 0 short (10 files), group 1 full, group 2
    # absent, group 3 with files 0, 1, 2, 5, 6, group 4 holding one file.
    split_groups = []
    split_ids = {}
    layout = [(0, list(range(10))), (1, list(range(256))), (3, [0, 1, 2, 5, 6]), (4, [0])]
    for group, file_ids in layout:
        files = []
        for file_id in file_ids:
            data, fields = random_stream(rng)
            files.append((file_id, data))
            split_ids[(group << 8) | file_id] = entry(data, fields)
        split_groups.append((group, files))
    for absent in (10, 255, 512, 515, 1024 + 1):
        split_ids[absent] = {"absent": True}
    content[16] = split_groups
    spans = {0: 10, 1: 256, 3: 7, 4: 1}
    expected["split"] = {"archive": 16, "shift": 8, "ids": split_ids,
                         "group_count": 5, "id_count": sum(spans.values()),
                         "id_bound": (4 << 8) + spans[4],
                         "group_units": {str(g): spans[g] + 1 for g in spans}, "absent_groups": [2]}
    return expected, content


def build_bulk(seed, count):
    """One fixed group of `count` random environment definitions (benchmarks)."""
    rng = random.Random(seed)
    files = [(file_id, random_stream(rng)[0]) for file_id in range(count)]
    expected = {"environment": {"archive": 2, "group": 76, "shift": 0, "ids": {}, "count": count}}
    return expected, {2: [(76, files)]}


# The archives the definition manager waits for (the rest of its tables are
# filled with cachegen's random groups).
MANAGER_ARCHIVES = [2, 3, 8, 12, 13, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 49, 57]

# Named groups of a manager cache: the chat-text code lengths ("huffman", archive
# 10 group 0), every byte value coded in 8 bits, so a compressed text is its
# plain bytes (as tools/gamepeer writes chat lines).
MANAGER_GROUP_NAMES = {(10, 0): "huffman"}
CHAT_CODE_LENGTHS = bytes([8] * 256)


def coordinate_map(key, pairs, values):
    """Opcode 2 (24-bit key), 3 (coordinate pairs), 4 (coordinate values)."""
    data = bytes([2, (key >> 16) & 255, (key >> 8) & 255, key & 255])
    for a, b in pairs:
        data += bytes([3]) + struct.pack(">II", a & 0xFFFFFFFF, b & 0xFFFFFFFF)
    for a, v in values:
        data += bytes([4]) + struct.pack(">Ii", a & 0xFFFFFFFF, v)
    return data + b"\x00"


def font_file(rng, kerning=False, divisor=1, version=0):
    """A font of archive 13 as its format says; the fields a decoder must give."""
    if version != 0:
        return bytes([version, 0, 0]), {"empty": True}
    advance = [rng.randrange(1, 200) for _ in range(256)]
    rows = [0] * 256
    first = [0] * 256
    if kerning:
        advance[1] = advance[2] = 50
        first[1], rows[1], first[2], rows[2] = 0, 2, 1, 2
        first[32], rows[32] = 3, 9
    data = bytes([0, 1 if kerning else 0]) + bytes(advance) + bytes(rows) + bytes(first)
    data += struct.pack(">HH", 7, 9)
    data += b"".join(struct.pack(">h", rng.randrange(-300, 300)) for _ in range(512))
    fields = {}
    if kerning:
        left = {k: [] for k in range(256)}
        right = {k: [] for k in range(256)}
        left[2] = [3, 1]     # running sums 3, 4
        right[1] = [10, 10]  # running sums 10, 20
        for profile in (left, right):
            for k in range(256):  # one delta per row the glyph occupies
                deltas = (profile[k] + [0] * rows[k])[:rows[k]]
                data += bytes(d & 255 for d in deltas)
        fields["kerning_1_2"] = -23 // divisor if divisor != 1 else -23
        fields["kerning_3_4"] = -min(advance[3], advance[4])
        fields["line_height"] = (first[32] + rows[32]) // divisor
    else:
        data += bytes([9])
        fields["line_height"] = 9 // divisor if divisor else 0
    data += bytes([4, 5, 11, 3, divisor])
    if divisor == 0:
        return data, {"malformed": True}
    fields["advance_65"] = advance[65] // divisor
    fields["ascent"] = 11 // divisor
    return data, fields


def game_string(text):
    return text.encode("latin-1") + b"\x00"


def template_file(text, params=(), references=(), clear_flag=False):
    """A message template: 1 text, 3 typed parameters with their extras, 2 references, 4."""
    extras = {0: 1, 4: 1, 7: 1, 8: 1, 9: 1, 14: 1, 6: 2, 11: 2, 16: 2}
    data = bytes([1]) + game_string(text)
    if params:
        data += bytes([3, len(params)])
        for kind in params:
            data += bytes([kind]) + b"".join(struct.pack(">H", 100 + i) for i in range(extras.get(kind, 0)))
    if references:
        data += bytes([2, len(references)]) + b"".join(struct.pack(">H", r) for r in references)
    if clear_flag:
        data += bytes([4])
    parts = [p for p in text.replace("<", "\x00").split("\x00") if p]
    if text.endswith("<"):
        parts.append("")
    if text.startswith("<"):
        parts.insert(0, "")
    return data + b"\x00", {"text": "...".join(parts), "flag": not clear_flag}


def pair_list_file(name, pairs):
    data = bytes([1]) + game_string(name) + bytes([2, len(pairs)])
    data += b"".join(struct.pack(">HB", i, c) for i, c in pairs)
    return data + b"\x00"


def build_manager(seed):
    """Archives for a whole definition manager run (see MANAGER_ARCHIVES)."""
    rng = random.Random(seed)
    expected, content = build_definitions(seed)
    # Kind 83 (preloaded): ids 0-9 of group 83, ids 4 and 9 share a key, id 6 absent.
    maps = []
    keys = {}
    for map_id in (0, 1, 2, 3, 4, 5, 7, 8, 9):
        key = 0x123456 if map_id in (4, 9) else 0x010000 + map_id
        maps.append((map_id, coordinate_map(key, [((1 << 28) | (64 << 14) | 5, -1)], [(map_id, map_id * 3)])))
        keys.setdefault(key, map_id)
    content[2].append((83, maps))
    expected["coordinate_maps"] = {"key_index": {str(k): v for k, v in keys.items()}, "ids": [m for m, _ in maps]}
    # Fonts: plain (divisor 2), kerned, an empty one (version 1), one with divisor 0.
    fonts = {}
    font_groups = []
    for group, kwargs in ((0, {"divisor": 2}), (1, {"kerning": True}), (2, {"version": 1}), (4, {"divisor": 0})):
        data, fields = font_file(rng, **kwargs)
        if kwargs.get("divisor") == 0:
            fields = {"malformed": True}
        fonts[str(group)] = fields
        font_groups.append((group, [(0, data)]))
    # A drawable font (group 5) with its glyph sheet as sprite 5, and two
    # small sprite sets (archive 8).
    font_data, font_fields = sprites.font_metrics()
    font_groups.append((5, [(0, font_data)]))
    fonts["5"] = font_fields
    content[13] = font_groups
    expected["fonts"] = fonts
    sprite_sets = sprites.example_sprites()
    content[8] = sorted([(5, [(0, sprites.font_sheet())])] +
                        [(group, [(0, data)]) for group, (data, _) in sprite_sets.items()])
    expected["sprites"] = {str(group): images for group, (_, images) in sprite_sets.items()}
    expected["sprites"]["font_sheet"] = 5
    # Client scripts: first files of groups 0, 1, 3; group 5 holds a 1-byte file.
    scripts = {}
    script_groups = []
    for group, length in ((0, 40), (1, 3), (3, 100), (5, 1)):
        files = [(0, rng.randbytes(length))] + ([(1, rng.randbytes(5))] if group == 3 else [])
        script_groups.append((group, files))
        scripts[str(group)] = {"malformed": True} if length < 2 else {"length": length}
    # The login screen's scripts, one per group of their ids.
    login_files, login_scripts, login_expected = interface_files.login_screen()
    lobby_files, lobby_scripts = interface_files.lobby_screen()
    frame_files, frame_scripts, frame_expected = interface_files.game_frame()
    for sid, data in sorted({**login_scripts, **lobby_scripts, **frame_scripts}.items()):
        script_groups.append((sid, [(0, data)]))
        scripts[str(sid)] = {"length": len(data)}
    content[12] = script_groups
    expected["scripts"] = scripts
    # Interfaces: groups of several files (with gaps in their ids), and the
    # login screen as its component records.
    interfaces = {}
    interface_groups = []
    for group, ids in ((0, [0, 1, 2]), (2, [0]), (7, [0, 3, 4])):
        files = [(i, rng.randbytes(rng.randrange(1, 60))) for i in ids]
        interface_groups.append((group, files))
        interfaces[str(group)] = [len(f) for _, f in files]
    interface_groups.append((interface_files.LOGIN_INTERFACE, list(enumerate(login_files))))
    interfaces[str(interface_files.LOGIN_INTERFACE)] = [len(f) for f in login_files]
    interface_groups.append((interface_files.LOBBY_INTERFACE, list(enumerate(lobby_files))))
    interfaces[str(interface_files.LOBBY_INTERFACE)] = [len(f) for f in lobby_files]
    interface_groups.append((interface_files.GAME_FRAME_INTERFACE, list(enumerate(frame_files))))
    interfaces[str(interface_files.GAME_FRAME_INTERFACE)] = [len(f) for f in frame_files]
    dialogue_files, dialogue_expected = interface_files.dialogue()
    interface_groups.append((interface_files.DIALOGUE_INTERFACE, list(enumerate(dialogue_files))))
    interfaces[str(interface_files.DIALOGUE_INTERFACE)] = [len(f) for f in dialogue_files]
    expected["dialogue"] = dialogue_expected
    expected["game_frame"] = frame_expected
    expected["compass"] = TEST_WORLD_COMPASS
    expected["login_screen"] = login_expected
    content[3] = interface_groups
    expected["interfaces"] = interfaces
    # Message templates: 3 in archive 24, 2 in archive 25 (ids 32768, 32769).
    index = []
    texts = {24: ["You have <<coins.", "<", "plain"], 25: ["<start", "a<b<c"]}
    for archive, base in ((24, 0), (25, 32768)):
        files = []
        for i, text in enumerate(texts[archive]):
            data, entry = template_file(text, params=(6, 1) if i == 0 else (), references=(5,),
                                        clear_flag=i == 1)
            files.append((i, data))
            index.append(dict(id=base + i, **entry))
        pairs = [(0, pair_list_file("list%d" % archive, [(7, 1), (9, 2)]))]
        content[archive] = [(0, pairs), (1, files)]
    expected["message_index"] = index
    # Kinds that reach other kinds: variables of domain 0 (group 60, ids 7 and 9;
    # id 12 is the player variable that tools/gamepeer's state sequence sets),
    # a bit field of variable 9 (group 69: bits 4-5), tasks over both (group 35),
    # a flag set with flags (group 77, id 3) and animations linking flag sets 3
    # and 4 (archive 20, ids 1 and 2; flag set 4 is absent).
    import mapgen
    content[2] += [
        (60, [(7, b"\x00"), (9, b"\x00"), (12, b"\x00")]),
        # Server variable 3 (domain 6, group 66) of value type 5: the type
        # whose value the game tick copies into the client's first flag.
        (66, [(3, bytes([3, 5, 0]))]),
        (69, [(0, bytes([1, 0, 0x00, 0x09, 2, 4, 5, 0]))]),
        (35, [(0, bytes([3, 2]) + struct.pack(">HIIHII", 7, 0, 10, 9, 0, 1) + b"\x00"),
              (1, bytes([4, 1]) + struct.pack(">HII", 0, 0, 2) + b"\x00")]),
        (77, [(3, bytes([2, 1, 5, 0]))]),
        # Map element 3, the icon of the test world's textured post
        # (mapgen.VARIANT_POST_ICON): image 1 as its sprite, shown only while
        # player variable 12 lies in [5, 5] (opcode 9: no bit field,
        # variable 12, minimum and maximum).
        (36, [(mapgen.VARIANT_POST_ICON, bytes([1, 0, 1, 9, 0xFF, 0xFF, 0, 12]) + struct.pack(">ii", 5, 5) +
                                          b"\x00")]),
    ]
    content[2].sort(key=lambda group: group[0])
    # Archive 28: the eight settings groups, one file each; group 4's file is cut.
    settings = {
        1: bytes([1, 0, 5, 10, 0, 7, 0]),
        # The interface style ids of opcode 22 (0 to 5, two signed bytes, 8 to
        # 14): style ids 8 and 10, the click-marker and markup image sheets of
        # the graphics defaults, and 5, 9, 13 and 3 the minimap's marker
        # sheets (dots, hint icons, hint arrows, flags) name sprite set 1;
        # 12, the compass image, names the compass sprite (TEST_WORLD_COMPASS);
        # 2, the label font, names the drawable font (group 5); the others none.
        3: bytes([22]) + b"".join(kinds.smart32(v) for v in (-1, -1, 5, 1, -1, 1)) + bytes([0, 0]) +
        b"".join(kinds.smart32(v) for v in (1, 1, 1, -1, TEST_WORLD_COMPASS["sprite"], 1, -1)) + bytes([0]),
        4: bytes([1, 0, 0]),
        6: bytes([1, 4, 0, 2, 2, 5, 7, 0, 3, 1, 2, 0]),
        7: bytes([12, 0, 0, 0, 9, 11, 0]),
        9: bytes([2, 1, 0, 0, 2]) + struct.pack(">II", 10, 20) + bytes([255, 1, 1, 0, 0, 9, 7, 5, 0, 0, 0]),
        10: bytes([2, 0x80, 0x11, 0x22, 0x33, 108, 0, 9, 0]),
        12: bytes([1, 0, 3, 0, 4, 0]),
    }
    content[28] = [(group, [(0, data)]) for group, data in sorted(settings.items())]
    expected["settings"] = {
        "group1": [5, 7], "group3_offsets_y": [0, 20, 40, 60], "group4": None,
        "group6": {"listA": [0, 2, 2, 5], "zeros": 1, "twos": 2, "listB": [-1, 2, 0, 1]},
        "group7": [9, 0, 1], "group9_cap_threshold": 200, "group10": {"colourT": 0x11223380, "cell1": 9},
        "group12": [3, 4],
        "graphics_defaults": [-1, -1, 5, TEST_WORLD_COMPASS["sprite"], 1, 1, 1, 1, 1, -1, -1, 1]}
    # The renderer's materials (archive 26) and texture parameters (archive 29).
    import materialgen
    material_files, expected["materials"] = materialgen.test_world_materials()
    content[26] = [(0, material_files)]
    texture_files, expected["texture_params"] = materialgen.test_world_texture_params()
    content[29] = [(0, texture_files)]
    # The ground's texture in each texture archive a material atlas reads
    # (52 DDS, 54 uncompressed, 55 KTX), under its texture id.
    import groundtextures
    content.update(groundtextures.texture_content())
    # The particle emitter and effector definitions (archive 27).
    import particlegen
    emitter_files, effector_files, expected["particles"] = particlegen.test_world_particles()
    content[27] = [(0, emitter_files), (1, effector_files)]
    content[20] = [(0, [(1, bytes([24, 0, 3, 0])), (2, bytes([24, 0, 4, 0]))])]
    content[10] = [(0, [(0, CHAT_CODE_LENGTHS)])]
    expected["linked_kinds"] = {"task_variable_thresholds": [[7, 10], [9, 1]], "varbit": {"variable": 9, "low": 4,
                                                                                       "high": 5},
                                "animation_modes": {"1": 2, "2": 0}}
    return expected, content


def underlay_file(u):
    """An underlay definition: opcode 2 with the material id (16 bits) and
    opcode 3 with the texture scale in 128ths (16 bits) when it has a
    material, then the end opcode 0."""
    if u["texture"] < 0:
        return b"\x00"
    return bytes([2]) + struct.pack(">H", u["texture"]) + bytes([3]) + struct.pack(">H", int(u["scale"] * 128)) + b"\x00"


# The overhead mark of the test world's hit marks (tools/gamepeer sends one).
TEST_WORLD_HIT_MARK = 1
# The overhead bar a test gives an NPC (archive 2, group 72): its fill and
# background sprites for bar style 0 (archive 8), 30 x 5 of pure green and
# pure red, and how long it stays after its update's duration, in ticks.
TEST_WORLD_BAR = {"id": 1, "fill": 60, "background": 61, "width": 30, "height": 5, "display": 60000}


# The compass image of the game frame's compass (the graphics defaults'
# fourth entry, archive 8): a true-colour 32 x 32 sprite, transparent but for
# an opaque orange needle from the centre to the top edge (columns 14 to 17,
# rows 1 to 15), so that a turned compass shows where its needle points.
TEST_WORLD_COMPASS = {"sprite": 62, "size": 32, "needle": [14, 1, 4, 15], "rgb": [255, 128, 0]}


def test_world_compass_content(content):
    c = TEST_WORLD_COMPASS
    x0, y0, w, h = c["needle"]
    pixels = [tuple(c["rgb"]) + (255,) if x0 <= x < x0 + w and y0 <= y < y0 + h else (0, 0, 0, 0)
              for y in range(c["size"]) for x in range(c["size"])]
    data = sprites.true_colour_sprite(c["size"], c["size"], [pixels], 1)
    content[8] = sorted(content.get(8, []) + [(c["sprite"], [(0, data)])])


def test_world_bar_content(content, groups):
    """The bar definition of TEST_WORLD_BAR in the archive-2 groups and its
    two sprites in archive 8: opcode 5 the display duration, opcodes 7 and 8
    the fill and background sprites of bar style 0, then the end opcode."""
    bar = TEST_WORLD_BAR
    groups.setdefault(72, {})[bar["id"]] = (bytes([5]) + struct.pack(">H", bar["display"]) + bytes([7]) +
                                            kinds.smart32(bar["fill"]) + bytes([8]) +
                                            kinds.smart32(bar["background"]) + bytes([0]))
    area = bar["width"] * bar["height"]
    fill = sprites.true_colour_sprite(bar["width"], bar["height"], [[(0, 255, 0)] * area], 0)
    background = sprites.true_colour_sprite(bar["width"], bar["height"], [[(255, 0, 0)] * area], 0)
    content[8] = sorted(content.get(8, []) + [(bar["fill"], [(0, fill)]), (bar["background"], [(0, background)])])


def add_world_squares(content, still_locations=False):
    """The test world's map squares (tools/defgen/mapgen.py) in archive 5,
    one group per square (x | y << 7) with its locations, terrain,
    environment record (with a sky model), point lights and volumes; the
    definitions of the locations they place (archive 16, group 0, with the
    crate near the player); the
    ground definitions they name (archive 2: underlays in group 1, overlays
    in group 4; an underlay names its material and scale, an overlay its
    colour, texture, scale and value), the body kit the local player
    wears (archive 2, group 3, kit 0: model 1, the cube), the overhead
    mark of the player's hit mark (archive 2, group 46), the overhead bar
    a test gives an NPC (group 72, with its sprites in archive 8) and the
    actors' animations (archives 1, 2, 14, 20 and 48;
    tools/defgen/animgen.py). `still_locations`: the locations' animation
    frames move nothing (the swaying trees and the figure's arms stand in
    their rest pose)."""
    import mapgen
    squares = []
    for (sx, sy) in mapgen.SQUARES:
        terrain, placed, volumes, _ = mapgen.world_square(sx, sy)
        lights, _ = mapgen.world_lights(sx, sy)
        squares.append((sx | (sy << 7), [(0, placed), (5, terrain), (6, mapgen.world_environment_file(sx, sy)),
                                         (7, lights), (8, volumes)]))
    content[5] = sorted(squares)
    worldkinds.put_files(content, 16, 0, mapgen.world_location_definitions())
    # The crate the squares place near the player (its own stream, after the
    # squares' definitions): a name and one option (the sixth, "Examine",
    # is the location's default), shown as the cube; it rocks with the
    # animated scenery's first animation, so it stands on its own as a
    # location entity with its own model rather than merged into its square's.
    models = mapgen.location_models(10, 1)
    rocking = mapgen.location_animations([(7, 1)])
    crate, _, _ = worldkinds.stream("location", [worldkinds.fixed(2, worldkinds.text("Crate")),
                                                 worldkinds.fixed(models[0], models[1:]),
                                                 worldkinds.fixed(rocking[0], rocking[1:]),
                                                 worldkinds.fixed(30, worldkinds.text("Search"))])
    worldkinds.put_files(content, 16, 0, {mapgen.OFFERED_LOCATION: crate})
    # The actors' animation set, its animations, their frames and frame base
    # and the walk's step sound (tools/defgen/animgen.py).
    animgen.add_to_content(content, still_locations)
    groups = dict((g, dict(f)) for g, f in content.get(2, []))
    groups.setdefault(1, {}).update((u["id"], underlay_file(u)) for u in mapgen.UNDERLAYS)
    groups.setdefault(4, {}).update((o["id"], mapgen.overlay_file(o)) for o in mapgen.OVERLAYS)
    groups.setdefault(3, {})[0] = bytes([2, 1, 0, 1, 0])
    # The hit mark the game peer shows above the player (archive 2, group 46,
    # mark 1): 60000 ticks long, yellow text "%1" in the default font, no
    # sprites.
    groups.setdefault(46, {})[TEST_WORLD_HIT_MARK] = (bytes([9]) + struct.pack(">H", 60000) + bytes([2, 0xFF, 0xFF, 0x00]) +
                                                      bytes([8, 0]) + b"%1\0" + bytes([0]))
    test_world_bar_content(content, groups)
    test_world_compass_content(content)
    content[2] = sorted((g, sorted(f.items())) for g, f in groups.items())


def add_world_map(content):
    """The test world's world map (tools/defgen/worldmapgen.py): its details,
    geometry and pictures in archive 23, the area data and positions of its
    area "Main Land" in archives 41 and 42; answers the groups' names."""
    import worldmapgen
    world_map, names = worldmapgen.world_map_content()
    content.update(world_map)
    return names


def cmd_cache(args):
    group_names = dict(MANAGER_GROUP_NAMES) if args.manager else {}
    if args.bulk:
        expected, content = build_bulk(args.seed, args.bulk)
        archives = sorted(content)
    elif args.manager:
        expected, content = scriptkinds.with_script_kinds(
            worldkinds.with_world_archives(build_manager(args.seed), args.seed))
        archives = sorted(set(MANAGER_ARCHIVES) | set(args.archives))
        if args.world_squares:
            add_world_squares(content, args.still_locations)
            archives = sorted(set(archives) | {1, 2, 5, 14, 20, 48})
            group_names.update(add_world_map(content))
            archives = sorted(set(archives) | {23, 41, 42})
            if args.seeded_worlds:
                import seededworld
                seededworld.add_to_content(content, args.seeded_worlds)
    else:
        expected, content = build_definitions(args.seed)
        archives = sorted(content)
    opts = cachegen_cache.Options(seed=args.seed, archives=archives, content=content, groups=(1, 3), files=(1, 3),
                                  file_size=(0, 200),
                                  compression="gzip" if args.bulk else "mixed", index_compression="none",
                                  digests=not args.bulk, group_names=group_names)
    cachegen_cache.generate(args.out, opts)
    for kind in expected.values():
        if isinstance(kind, dict) and isinstance(kind.get("ids"), dict):
            kind["ids"] = {str(k): v for k, v in sorted(kind["ids"].items())}
    with open(os.path.join(args.out, "definitions.json"), "w") as f:
        json.dump(expected, f, indent=1, sort_keys=True)
        f.write("\n")
    if getattr(args, "seeded_worlds", None) and args.world_squares:
        import seededworld
        with open(os.path.join(args.out, "seeded_worlds.json"), "w") as f:
            json.dump({"seeds": seededworld.describe(args.seeded_worlds)}, f, indent=1)


def cmd_stream(args):
    rng = random.Random(args.seed)
    data, fields = every_opcode(rng) if args.every else random_stream(rng)
    with open(args.out, "wb") as f:
        f.write(data)
    print(json.dumps(fields, sort_keys=True))


def cmd_streams(args):
    import kinds
    streams = kinds.build_streams(args.seed, args.random)
    with open(args.out, "w") as f:
        json.dump(streams, f, indent=None, sort_keys=True)
        f.write("\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    worldkinds.add_command(sub)
    p = sub.add_parser("cache")
    p.add_argument("--out", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--bulk", type=int, default=0, help="only one group of this many definitions")
    p.add_argument("--manager", action="store_true", help="every archive the definition manager needs")
    p.add_argument("--archives", type=lambda t: [int(a) for a in t.split(",") if a], default=[],
                   help="with --manager: more archives (comma-separated ids) of random groups")
    p.add_argument("--world-squares", action="store_true",
                   help="with --manager: the test world's map squares in archive 5, their ground definitions "
                        "and the world map (archives 23, 41 and 42)")
    p.add_argument("--still-locations", action="store_true",
                   help="with --world-squares: the animated locations play frames that move nothing, so the world "
                        "frame stands still once the world has loaded (for tests comparing frames)")
    p.add_argument("--seeded-worlds", type=lambda t: [int(a) for a in t.split(",") if a], default=[],
                   help="with --world-squares: the worlds of these seeds (tools/defgen/seededworld.py), their "
                        "squares and definitions, described in DIR/seeded_worlds.json")
    p.set_defaults(run=cmd_cache)
    p = sub.add_parser("stream")
    p.add_argument("--kind", default="environment")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--every", action="store_true")
    p.add_argument("--out", required=True)
    p.set_defaults(run=cmd_stream)
    p = sub.add_parser("streams", help="opcode streams of every configuration kind with their fields")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--random", type=int, default=20, help="random valid streams per kind")
    p.add_argument("--out", required=True)
    p.set_defaults(run=cmd_streams)
    p = sub.add_parser("login-screen", help="the login screen's component files and scripts")
    p.add_argument("--out", required=True)
    p.set_defaults(run=lambda a: interface_files.write_login_screen(a.out))
    args = parser.parse_args(argv)
    args.run(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
