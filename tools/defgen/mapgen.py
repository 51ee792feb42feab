#!/usr/bin/env python3
"""Map-square files of the test world, written from the map-square formats.

    python3 tools/defgen/mapgen.py squares --out DIR
    python3 tools/defgen/mapgen.py cache --out DIR
    python3 tools/defgen/mapgen.py selfcheck

`squares` writes, for every test-world square (x, y), DIR/terrain_<x>_<y>.dat
(file 5: four level blocks of 66 x 66 tiles), DIR/locations_<x>_<y>.dat
(file 0: id groups of placements), DIR/volumes_<x>_<y>.dat (file 8) and
DIR/environment_<x>_<y>.dat (file 6: the 199-byte environment record, with a
sky model) and DIR/lights_<x>_<y>.dat (file 7: the square's point lights), and
DIR/squares.json with the ground definitions the squares name and, per
square, what a decoder and the ground build must give: the level blocks, a
few tiles' decoded fields and corner heights, the water tiles, the roofed
tiles, the placements (id, level, x, y, type, rotation, companions), the
volumes, the decoded environment record and the point lights as a decoder
must give them.

`cache` writes a cache folder (tools/cachegen) whose archive 5 holds one
group per test-world square, id x | (y << 7), with files 0 (locations), 5
(terrain), 6 (environment), 7 (point lights) and 8 (volumes); file 1 is absent.
DIR/squares.json as above.

`selfcheck` checks the writers against the formats' own examples through
small readers written here from the formats, not from the client.

Nothing here is shared with the client.
"""

import argparse
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SIDE = 66
SQUARES = [(50, 50), (51, 50)]
# The location the local game's cache gives a name and options (defgen.py).
OFFERED_LOCATION = 104
EMITTER_LOCATION = 105
# A scenery cube a few tiles ahead of the local player as the game view
# looks at it, merged with the square's other locations.
SCENERY_CUBE = 106
# A location that rocks: the cube of model 8, whose vertices are in the
# group its one animation (7) moves.
ROCKING_CUBE = 110
# The roof over the house: a roof piece of the cube on level 1.
HOUSE_ROOF = 107
# A location whose look follows player variable 12 (the one tools/gamepeer's
# state sequence sets to 5): its variants are the scenery cube (value 0),
# nothing (value 1) and, for every other value, the textured post (109).
VARIANT_LOCATION = 108
VARIANT_POST = 109
VARIANT_VARIABLE = 12
VARIANT_IDS = [SCENERY_CUBE, -1, VARIANT_POST]
# The map icon (map element) of the textured post; the cube has none.
VARIANT_POST_ICON = 3
# A billboard (model 13: one red quad, the world's one location drawn as
# quad meshes), in the open ground north-west of the player, merged with the
# square's other locations.
BILLBOARD_LOCATION = 111
BILLBOARD_MODEL = 13
# The house (tiles 40-45 x 10-14): walls of model 18 round both storeys,
# roof slabs of model 17 over every tile of the upper storey; a stone tower
# of model 19; the bridge's rails of model 20 along both sides of the
# bridge tiles over the river.
HOUSE_ROOF_SLAB = 112
HOUSE_WALL = 113
TOWER = 114
BRIDGE_RAIL = 115
# Trees of model 21 on the first hill's slopes, tilted to the slope under
# them (ground mode 3) and swaying with the slow location animation (8);
# a figure of model 22 by the house whose arms the other animation (7) moves.
TREE = 116
FIGURE = 117
TREE_TILES = [(9, 2), (16, 6), (12, 12), (7, 10)]
FIGURE_TILE = (37, 8)
# The tilt's parameter (opcode 93): the footprint sampled 512 units along x
# and z (32 x 16 each, bytes 0 and 1), the tilt unlimited (bytes 2 and 3 zero).
TREE_TILT = 32 | (32 << 8)
HOUSE_X, HOUSE_Z = (40, 45), (10, 14)
TOWER_TILE = (58, 20)
# The bridge crosses the river (and a bank tile each side) over these tiles;
# its level-1 tiles carry the bridge flag and stand 4 steps over the ground
# beneath them.
BRIDGE_X, BRIDGE_Z = (30, 32), (56, 61)
BRIDGE_HSL = (5 << 10) | (3 << 7) | 70
# The square that also holds the buildings made of ground tiles alone; the
# tiles below are square-local (0-63), terrain index = tile + 1.
FEATURE_SQUARE = (50, 50)
# A house roofed with overlay-only tiles: level-0 tiles roofed (flag 4)
# under level-1 tiles that carry the purple roof overlay and no underlay.
OVERLAY_HOUSE_X, OVERLAY_HOUSE_Z = (48, 52), (2, 6)
ROOF_OVERLAY = 3
# A building standing on level 1: its level-1 floor roofed for the level
# above (flag 4), four level-2 tiles over it (stone underlay, the green roof
# overlay, shapes 0, 1, 4 and 5, height byte 2) among bare level-2 cells,
# and one overlay-only level-3 tile (the purple roof overlay) over the first.
UPPER_BUILDING_X, UPPER_BUILDING_Z = (58, 59), (8, 9)
UPPER_ROOF_OVERLAY = 4
UPPER_LEVEL2_SHAPES = {(58, 8): 0, (59, 8): 1, (58, 9): 4, (59, 9): 5}
UPPER_LEVEL3_TILE = (58, 8)
STONE_HSL = 60


# --- terrain file (big-endian, smart values) --------------------------------

def smart(v):
    if v < 128:
        return bytes([v])
    return struct.pack(">H", v + 32768)


def tile_bytes(t):
    """One tile: t is a dict with r, height and the optional fields."""
    r = t.get("r", 0)
    if r == 0:
        return bytes([0, t["height"]])
    water = (r & 0x10) != 0
    out = bytearray([r, t["height"]])
    if water:
        out.append(t["surface"])
    underlay = t.get("underlay", -1) + 1
    out += smart(underlay)
    if underlay != 0:
        out += struct.pack(">H", t.get("hsl", 0))
    overlay = t.get("overlay", -1) + 1
    out += smart(overlay)
    if water:
        out += smart(t.get("water_overlay", -1) + 1)
    if overlay != 0:
        out.append(t.get("shape_byte", 0))
        if water:
            out += smart(t.get("second_underlay", -1) + 1)
    return bytes(out)


def terrain_file(levels):
    """levels: {level: function(x, z) -> tile dict}."""
    out = bytearray()
    for level in sorted(levels):
        out.append(level)
        for x in range(SIDE):
            for z in range(SIDE):
                out += tile_bytes(levels[level](x, z))
    return bytes(out)


def read_smart(data, pos):
    if data[pos] < 128:
        return data[pos], pos + 1
    return struct.unpack(">H", data[pos:pos + 2])[0] - 32768, pos + 2


def read_tile(data, pos):
    r = data[pos]
    pos += 1
    t = {"r": r}
    if r == 0:
        t["height"] = data[pos]
        return t, pos + 1
    water = (r & 0x10) != 0
    t["height"] = data[pos]
    pos += 1
    if water:
        t["surface"] = data[pos]
        pos += 1
    v, pos = read_smart(data, pos)
    t["underlay"] = v - 1
    if v != 0:
        t["hsl"] = struct.unpack(">H", data[pos:pos + 2])[0]
        pos += 2
    v, pos = read_smart(data, pos)
    t["overlay"] = v - 1
    if water:
        w, pos = read_smart(data, pos)
        t["water_overlay"] = w - 1
    if v != 0:
        t["shape_byte"] = data[pos]
        pos += 1
        if water:
            s, pos = read_smart(data, pos)
            t["second_underlay"] = s - 1
    return t, pos


def corner_height(h, water):
    """Level-0 corner height of a height byte."""
    if h != 0:
        if water:
            return h * 32
        return 0 if h == 1 else h * 32
    return 0 if water else 960


# --- location file -----------------------------------------------------------

def extended_smart(v):
    out = bytearray()
    while v >= 32767:
        out += smart(32767)
        v -= 32767
    out += smart(v)
    return bytes(out)


def location_file(placements):
    """placements: list of dicts (id, level, x, y, type, rotation, block)."""
    out = bytearray()
    prev_id = -1
    by_id = {}
    for p in placements:
        by_id.setdefault(p["id"], []).append(p)
    for loc_id in sorted(by_id):
        out += extended_smart(loc_id - prev_id)
        prev_id = loc_id
        packed_prev = 0
        for p in sorted(by_id[loc_id], key=lambda q: (q["level"] << 12) | (q["x"] << 6) | q["y"]):
            packed = (p["level"] << 12) | (p["x"] << 6) | p["y"]
            out += smart(packed - packed_prev + 1)
            packed_prev = packed
            block = p.get("block")
            attribute = (p["type"] << 2) | p["rotation"] | (0x80 if block is not None else 0)
            out.append(attribute)
            if block is not None:
                out += block
        out.append(0)
    out.append(0)
    return bytes(out)


# --- volume file --------------------------------------------------------------

def volume_file(volumes):
    out = bytearray([len(volumes)])
    for v in volumes:
        out += struct.pack(">bbbbh", v["tx"], v["tz"], v["ex"], v["ez"], v["height"])
        out += struct.pack(">ffff", v["axis"][0], v["axis"][1], v["axis"][2], v["angle"])
        out += struct.pack(">Hbb", v["parameter"], v["dx"], v["dz"])
        out += struct.pack(">H", v["definition"])
    return bytes(out)


# --- environment record (199 bytes, big-endian) ---------------------------------

# The client's defaults of a record. "timed" holds the tone mapping's black,
# white, exposure key, maximum auto-exposure and adaptation speed; the white
# of 11.2 lies above the filmic curve's shoulder, so that a lit face of the
# test world rolls off below white instead of clipping.
ENV_DEFAULTS = {
    "sun_colour": 0xFFFFFF, "light_vector": (-50, -60, -60), "light_factors": (295, 179, 307),
    "light_extra": 1.0, "fog_colour": 0xC8C0A8, "fog_start": 0, "fog_enabled": 1,
    "fog": (0.0, 32.0, 8.0, 0.0), "scattering_enabled": 1, "scattering": (0.00001, 17500.0, 8.0, 1.5),
    "tint": (0.6, 0.6, 0.6), "outscattering": (0.3, 0.3, 0.3), "inscattering": (0.3, 0.3, 0.5),
    "values8": (0.0, 1.0, 1.0, 1.0, 1.0, 0.8, 0.8, 40.0), "colour_a": 0xFFB27F, "colour_b": 0x060606,
    "flag_c": 1, "count_c": 3, "timed": (0.01, 11.2, 0.55, 3.0, 0.5), "six": (0, 0, 0, 0, 0, 0),
    "id_a": -1, "id_b": -1, "flag_e": 0, "pairs": ((-1, 0.0), (-1, 0.0)),
}


def environment_file(fields):
    """Stored fields (the raw encoded values) in record order."""
    e = dict(ENV_DEFAULTS)
    e.update(fields)
    out = bytearray()
    out += struct.pack(">I", e["sun_colour"])
    out += struct.pack(">hhh", *e["light_vector"])
    out += struct.pack(">HHH", *e["light_factors"])
    out += struct.pack(">f", e["light_extra"])
    out += struct.pack(">I", e["fog_colour"])
    out += struct.pack(">HB", e["fog_start"], e["fog_enabled"])
    out += struct.pack(">4f", *e["fog"])
    out += struct.pack(">B", e["scattering_enabled"])
    out += struct.pack(">4f", *e["scattering"])
    for key in ("tint", "outscattering", "inscattering"):
        out += struct.pack(">3f", *e[key])
    out += struct.pack(">8f", *e["values8"])
    out += struct.pack(">II", e["colour_a"], e["colour_b"])
    out += struct.pack(">BB", e["flag_c"], e["count_c"])
    out += struct.pack(">5f", *e["timed"])
    out += struct.pack(">6f", *e["six"])
    out += struct.pack(">hhB", e["id_a"], e["id_b"], e["flag_e"])
    for (pid, value) in e["pairs"]:
        out += struct.pack(">hf", pid, value)
    return bytes(out)


def read_environment(data):
    """The decoded record, read from the format (not from the client)."""
    f32 = lambda v: struct.unpack(">f", struct.pack(">f", v))[0]
    pos = [0]

    def take(fmt):
        values = struct.unpack_from(fmt, data, pos[0])
        pos[0] += struct.calcsize(fmt)
        return values

    r = {}
    r["sun_colour"] = ((take(">I")[0] << 8) | 0xFF) & 0xFFFFFFFF
    x, y, z = take(">hhh")
    r["light_vector"] = [float(x), float(-y), float(z)]
    r["light_factors"] = [v / 256.0 for v in take(">HHH")]
    r["light_extra"] = take(">f")[0]
    r["fog_colour"] = ((take(">I")[0] << 8) | 0xFF) & 0xFFFFFFFF
    r["fog_start"] = take(">H")[0]
    r["fog_enabled"] = take(">B")[0] == 1
    r["fog_end"], r["fog_density"], r["fog_exponent"], r["fog_extra"] = take(">4f")
    if not r["fog_enabled"]:
        r["fog_start"], r["fog_end"] = 0, 3.4028234663852886e38
    r["scattering_enabled"] = take(">B")[0] == 1
    r["scattering"] = list(take(">4f"))
    r["tint"], r["outscattering"], r["inscattering"] = list(take(">3f")), list(take(">3f")), list(take(">3f"))
    if not r["scattering_enabled"]:
        r["scattering"][0] = 0.0
        r["outscattering"], r["inscattering"] = [0.0] * 3, [0.0] * 3
    r["values8"] = list(take(">8f"))
    for key in ("colour_a", "colour_b"):
        v = take(">I")[0]
        r[key] = [f32(((v >> 16) & 0xFF) / 255.0), f32(((v >> 8) & 0xFF) / 255.0), f32((v & 0xFF) / 255.0)]
    r["flag_c"] = take(">B")[0] == 1
    r["count_c"] = take(">B")[0]
    r["timed"] = list(take(">5f"))
    a, b, c, d, e, f = take(">6f")
    pick = lambda second, first: second if (second != 0.0 and second == second) else first
    r["triple"] = [pick(d, a), pick(e, b), pick(f, c)]
    r["id_a"], r["id_b"] = take(">hh")
    r["flag_e"] = take(">B")[0] == 1
    r["pairs"] = [list(take(">hf")), list(take(">hf")), [-1, 0.0]]
    r["size"] = pos[0]
    return r


def world_environment(sx, sy):
    """A square's environment: its own sun colour and fog, and the sky model 11."""
    return {"sun_colour": 0xFFE0C0 - (sx - 50) * 0x100, "light_vector": (-40, -80, 30), "fog_colour": 0x8090A0,
            "fog_start": 2000, "fog": (30000.0, 24.0, 6.0, 0.0), "id_a": 11, "pairs": ((4, 0.5), (-1, 0.0))}


# --- the test world ------------------------------------------------------------

# --- point-light file (file 7, big-endian) -------------------------------------

def light_record(light):
    """One light: flags (level, toTop bit 3, fromGround bit 4), x, z, height,
    radius J, 2J + 1 spans (start, length), HSL colour, animation, signed
    value and, for type 31, the definition id."""
    j = light["j"]
    spans = light.get("spans", [(0, 2 * j + 1)] * (2 * j + 1))
    out = bytearray([light["level"] | (light.get("to_top", 0) << 3) | (light.get("from_ground", 0) << 4)])
    out += struct.pack(">HHHB", light["x"], light["z"], light["y"], j)
    for start, length in spans:
        out += bytes([start, length])
    animation = light.get("type", 0) | (light.get("phase", 0) << 5)
    out += struct.pack(">HBh", light["hsl"], animation, light.get("value", 0))
    if light.get("type", 0) == 31:
        out += struct.pack(">H", light.get("definition", 0))
    return bytes(out)


def light_file(lights):
    return bytes([len(lights)]) + b"".join(light_record(l) for l in lights)


def read_lights(data):
    """The format's reader: lights with J above 10 are skipped (their bytes
    read), spans clamped to the footprint, exact duplicates dropped."""
    count, pos, out = data[0], 1, []
    for _ in range(count):
        flags = data[pos]
        x, z, y, j = struct.unpack(">HHHB", data[pos + 1:pos + 8])
        pos += 8
        n = 2 * j + 1
        spans = []
        for _ in range(n):
            start = min(data[pos], n - 1)
            length = min(data[pos + 1], n - start)
            spans.append((start, length))
            pos += 2
        hsl, animation, value = struct.unpack(">HBh", data[pos:pos + 5])
        pos += 5
        definition = -1
        if animation & 31 == 31:
            definition = struct.unpack(">H", data[pos:pos + 2])[0]
            pos += 2
        light = {"level": flags & 7, "to_top": (flags >> 3) & 1, "from_ground": (flags >> 4) & 1, "x": x, "z": z,
                 "y": y, "j": j, "spans": spans, "hsl": hsl, "type": animation & 31, "value": value,
                 "definition": definition}
        if j <= 10 and light not in out:
            out.append(light)
    return out, pos


def world_lights(sx, sy):
    """The square's lights: a lamp by the house, a small light on level 1
    reaching down, and one near the east edge whose footprint crosses into
    the next square."""
    lights = [
        {"level": 0, "x": 10 * 512 + 256, "z": 20 * 512 + 256, "y": 300, "j": 2, "hsl": 0x2A50, "type": 0},
        {"level": 1, "x": 30 * 512 + 100, "z": 40 * 512 + 100, "y": 200, "j": 1, "hsl": 0x1234, "type": 0,
         "from_ground": 1, "spans": [(1, 1), (0, 3), (1, 1)]},
        {"level": 0, "x": 62 * 512 + 256, "z": 8 * 512 + 256, "y": 400, "j": 3, "hsl": 0x3F7F, "type": 0},
    ]
    if (sx, sy) != SQUARES[0]:
        lights = lights[:1]
    data = light_file(lights)
    expected, _ = read_lights(data)
    return data, expected


# --- location definitions (archive 16, group 0, file = id) ---------------------

def location_smart32(v):
    """A model or animation id: 0-32766 in two bytes, -1 as 32767."""
    return struct.pack(">H", 32767 if v == -1 else v)


def location_models(shape, model):
    """Opcode 1: one shape with its one model."""
    return bytes([1, 1, shape, 1]) + location_smart32(model)


def location_animations(pairs):
    """Opcode 106: a count, then (animation id, weight byte) pairs."""
    return bytes([106, len(pairs)]) + b"".join(location_smart32(a) + bytes([w]) for a, w in pairs)


def location_variants(variable, ids):
    """Opcode 92: variable-bit id (u16, none 65535), variable id (u16), the
    default id (the last entry), a count n - 1 (smart) and the n other ids,
    every id a smart32 value."""
    return (bytes([92]) + struct.pack(">HH", 65535, variable) + location_smart32(ids[-1]) + bytes([len(ids) - 2]) +
            b"".join(location_smart32(i) for i in ids[:-1]))


def world_location_definitions():
    """The definitions of the locations the squares place (id 40000 has
    none): a wall of the cube (100), a wall corner of the textured model 2
    (101), an animated scenery object fitted to the ground (102: mode 2 of
    opcode 81, two tiles wide), a wall decoration of the quad model (103)
    and, near where the local player enters, a scenery object of model 4,
    whose triple anchor carries particle emitter 9 (105; 104 is the crate,
    whose definition defgen writes), a scenery object of the cube (106) and
    the house's roof piece of the cube (107, shape 12), the location whose
    variants player variable 12 chooses (108) and its textured post of
    model 2 with map icon 3 (109) and the billboard of model 13 (111);
    the house's roof slab (112, shape 12) and wall (113, shape 0), the
    tower (114), the bridge's rail (115, shape 0), the tree (116, tilted to
    the ground by mode 3, swaying with animation 8) and the figure (117,
    its arms moved by animation 7). A location with
    animations stands on its own; the others are merged into their
    square's models, which keep the anchors of the models they merge."""
    return {
        100: location_models(0, 1) + b"\x00",
        101: location_models(2, 2) + b"\x00",
        102: location_models(10, 1) + location_animations([(7, 1), (8, 1)]) + bytes([81, 2, 14, 2]) + b"\x00",
        103: location_models(4, 3) + b"\x00",
        EMITTER_LOCATION: location_models(10, 4) + b"\x00",
        SCENERY_CUBE: location_models(10, 1) + b"\x00",
        HOUSE_ROOF: location_models(12, 1) + b"\x00",
        VARIANT_LOCATION: location_variants(VARIANT_VARIABLE, VARIANT_IDS) + b"\x00",
        VARIANT_POST: location_models(10, 2) + bytes([107]) + struct.pack(">H", VARIANT_POST_ICON) + b"\x00",
        ROCKING_CUBE: location_models(10, 8) + location_animations([(7, 1)]) + b"\x00",
        BILLBOARD_LOCATION: location_models(10, BILLBOARD_MODEL) + b"\x00",
        HOUSE_ROOF_SLAB: location_models(12, 17) + b"\x00",
        HOUSE_WALL: location_models(0, 18) + b"\x00",
        TOWER: location_models(10, 19) + b"\x00",
        BRIDGE_RAIL: location_models(0, 20) + b"\x00",
        TREE: location_models(10, 21) + bytes([93]) + struct.pack(">H", TREE_TILT) +
        location_animations([(8, 1)]) + b"\x00",
        FIGURE: location_models(10, 22) + location_animations([(7, 1)]) + b"\x00",
    }


UNDERLAYS = [{"id": 0, "texture": -1, "scale": 1.0}, {"id": 1, "texture": 5, "scale": 2.0}]
# "colour" is 0xRRGGBBAA; the definition file carries its RGB part, which
# the client turns into its palette colour when it decodes the file.
OVERLAYS = [{"id": 0, "colour": 0x808080FF, "texture": -1, "scale": 1.0, "value": 3},
            {"id": 2, "colour": 0x2050B0FF, "texture": -1, "scale": 1.0, "value": 0},
            {"id": ROOF_OVERLAY, "colour": 0xB030B0FF, "texture": -1, "scale": 1.0, "value": 8},
            {"id": UPPER_ROOF_OVERLAY, "colour": 0x30A030FF, "texture": -1, "scale": 1.0, "value": 8}]


def overlay_file(o):
    """An overlay definition: opcode 1 with the 24-bit RGB colour (absent
    when there is none), opcode 3 with the texture id (16 bits), opcode 9
    with the texture scale in 128ths (16 bits), opcode 11 with the value
    byte, each only when it differs from the definition's default, then the
    end opcode 0."""
    out = bytearray()
    rgb = (o.get("colour", 0) >> 8) & 0xFFFFFF
    if o.get("colour", 0) != 0 and rgb != 0xFF00FF:
        out += bytes([1]) + rgb.to_bytes(3, "big")
    if o.get("texture", -1) >= 0:
        out += bytes([3]) + struct.pack(">H", o["texture"])
    if o.get("scale", 1.0) != 1.0:
        out += bytes([9]) + struct.pack(">H", int(o["scale"] * 128))
    if o.get("value", 8) != 8:
        out += bytes([11, o["value"]])
    return bytes(out) + b"\x00"


# The ground's colour: an earthy ochre of mid lightness (hue 7 of 64,
# saturation 3 of 7, lightness 72 of 127, which the ground build scales
# by 74 / 127), a step of lightness apart from tile column to tile column.
GROUND_HSL = (7 << 10) | (3 << 7) | 72
# Two hills, (centre x, centre z, radius in tiles, height in steps of 32
# units at the top), away from where the local player enters (40, 32), the
# house and the pond.
HILLS = [(12, 7, 7, 30), (56, 48, 8, 16)]
# The river runs across the square from west to east over these tile rows.
RIVER_ROWS = (57, 60)


def ground_height(x, z, seed):
    """A tile's height byte on level 0: a few steps of unevenness everywhere
    and the hills' smooth domes on top."""
    height = 5 + (x * 3 + z * 5 + seed) % 7
    for cx, cz, radius, top in HILLS:
        d2 = (x - cx) ** 2 + (z - cz) ** 2
        if d2 < radius * radius:
            height += top * (radius * radius - d2) // (radius * radius)
    return height


def river(x, z):
    return RIVER_ROWS[0] <= z <= RIVER_ROWS[1]


def edge_walls(location, level, xs, zs, taken=()):
    """Walls (type 0) round the rectangle of tiles xs x zs: rotation 0 on
    its west edge, 1 north, 2 east, 3 south. A tile holds one wall, so the
    corner tiles take the west or east wall only, and the tiles in `taken`
    (which hold a wall already) none."""
    out = []
    for z in range(zs[0], zs[1] + 1):
        out.append({"id": location, "level": level, "x": xs[0], "y": z, "type": 0, "rotation": 0})
        out.append({"id": location, "level": level, "x": xs[1], "y": z, "type": 0, "rotation": 2})
    for x in range(xs[0] + 1, xs[1]):
        out.append({"id": location, "level": level, "x": x, "y": zs[1], "type": 0, "rotation": 1})
        out.append({"id": location, "level": level, "x": x, "y": zs[0], "type": 0, "rotation": 3})
    return [p for p in out if (p["x"], p["y"]) not in taken]


def house_placements():
    """Both storeys' walls and a roof slab (type 12) on every upper tile;
    on the ground floor the south-west and south-east corners keep the
    older walls 100 and 101."""
    out = (edge_walls(HOUSE_WALL, 0, HOUSE_X, HOUSE_Z, taken=((40, 10), (45, 10))) +
           edge_walls(HOUSE_WALL, 1, HOUSE_X, HOUSE_Z))
    for x in range(HOUSE_X[0], HOUSE_X[1] + 1):
        for z in range(HOUSE_Z[0], HOUSE_Z[1] + 1):
            out.append({"id": HOUSE_ROOF_SLAB, "level": 1, "x": x, "y": z, "type": 12, "rotation": 0})
    return out


def bridge_placements():
    """The rails along the bridge's west and east sides, on its level."""
    out = []
    for z in range(BRIDGE_Z[0], BRIDGE_Z[1] + 1):
        out.append({"id": BRIDGE_RAIL, "level": 1, "x": BRIDGE_X[0], "y": z, "type": 0, "rotation": 0})
        out.append({"id": BRIDGE_RAIL, "level": 1, "x": BRIDGE_X[1], "y": z, "type": 0, "rotation": 2})
    return out


def pond(x, z):
    return 20 <= x <= 26 and 20 <= z <= 26


def house(x, z):
    return HOUSE_X[0] <= x <= HOUSE_X[1] and HOUSE_Z[0] <= z <= HOUSE_Z[1]


def bridge(x, z):
    return BRIDGE_X[0] <= x <= BRIDGE_X[1] and BRIDGE_Z[0] <= z <= BRIDGE_Z[1]


def road(x, z):
    return x == 8 and 1 <= z <= 48


def in_tiles(xs, zs, x, z):
    """Whether terrain index (x, z) is one of the square-local tiles xs x zs."""
    return xs[0] + 1 <= x <= xs[1] + 1 and zs[0] + 1 <= z <= zs[1] + 1


BARE_TILE = {"r": 0, "height": 0}


def square_levels(sx, sy):
    """The tiles of square (sx, sy) as functions of their terrain index, one
    per level the square's terrain file holds; asked for the square's own
    tiles (index 1-64) only: its border tiles are its neighbours' own
    (`bordered_levels`)."""
    seed = sx * 7 + sy * 13
    features = (sx, sy) == FEATURE_SQUARE

    def overlay_house(x, z):
        return features and in_tiles(OVERLAY_HOUSE_X, OVERLAY_HOUSE_Z, x, z)

    def upper_building(x, z):
        return features and in_tiles(UPPER_BUILDING_X, UPPER_BUILDING_Z, x, z)

    # The house and the bridge are made of locations too, placed by
    # square-local tile (0-63): their ground tiles lie at terrain index
    # tile + 1, under their walls and rails.
    def house_tile(x, z):
        return house(x - 1, z - 1)

    def bridge_tile(x, z):
        return bridge(x - 1, z - 1)

    def level0(x, z):
        height = ground_height(x, z, seed)
        # The pond's and the river's beds lie 16 steps (512 units) under
        # their surface: deep enough for the water to take its own colour
        # over the bed.
        if pond(x, z) or river(x, z):
            return {"r": 0x10, "height": 16, "surface": 10, "underlay": 0, "hsl": 0x2A50, "water_overlay": 2}
        roofed = house_tile(x, z) or overlay_house(x, z)
        r = 0x02 | (0x08 if roofed else 0)  # flag 4 marks the roofed tiles
        t = {"r": r, "height": height, "underlay": (x + z) % 2, "hsl": GROUND_HSL + (x % 3)}
        if road(x, z):
            t["overlay"] = 0
            t["shape_byte"] = z - 1  # shapes 0-11, every rotation
        return t

    def level1(x, z):
        if house_tile(x, z):
            return {"r": 0x02, "height": 0, "underlay": 1, "hsl": 0x0040}
        if overlay_house(x, z):
            return {"r": 0x02, "height": 0, "overlay": ROOF_OVERLAY, "shape_byte": 0}
        if upper_building(x, z):
            # Flag 4 on the building's floor: roofed for the level above.
            return {"r": 0x0A, "height": 0, "underlay": 1, "hsl": 0x0040}
        if bridge_tile(x, z):
            # Flag 2 (R bit 2): a bridge tile; its deck a little over the
            # ground or water below.
            return {"r": 0x06, "height": 4, "underlay": 0, "hsl": BRIDGE_HSL}
        return BARE_TILE

    def level2(x, z):
        shape = UPPER_LEVEL2_SHAPES.get((x - 1, z - 1))
        if not features or shape is None:
            return BARE_TILE
        return {"r": 0x02, "height": 2, "underlay": 0, "hsl": STONE_HSL, "overlay": UPPER_ROOF_OVERLAY,
                "shape_byte": shape << 2}

    def level3(x, z):
        if not features or (x - 1, z - 1) != UPPER_LEVEL3_TILE:
            return BARE_TILE
        return {"r": 0x02, "height": 0, "overlay": ROOF_OVERLAY, "shape_byte": 0}

    levels = {0: level0, 1: level1}
    if features:
        levels.update({2: level2, 3: level3})
    return levels


def tile_owner(s, index):
    """The square and own index (1-64) of a square's terrain index 0-65
    along one axis: index 0 is the last own tile of the square before, 65
    the first of the square after."""
    g = s * 64 + index - 1
    return g // 64, g % 64 + 1


def bordered_levels(sx, sy):
    """The terrain file's tiles of square (sx, sy): its own tiles, and round
    them the border tiles exactly as the neighbouring squares have them, so
    that two squares agree on their shared edge (a neighbour without the
    level gives a bare tile)."""
    own = {}

    def levels_of(square):
        if square not in own:
            own[square] = square_levels(*square)
        return own[square]

    def level_tiles(level):
        def tile(x, z):
            ox, ix = tile_owner(sx, x)
            oz, iz = tile_owner(sy, z)
            f = levels_of((ox, oz)).get(level)
            return f(ix, iz) if f is not None else BARE_TILE
        return tile

    return {level: level_tiles(level) for level in levels_of((sx, sy))}


def world_square(sx, sy):
    levels = square_levels(sx, sy)
    level0 = levels[0]
    terrain = terrain_file(bordered_levels(sx, sy))
    placements = [
        {"id": 100, "level": 0, "x": 40, "y": 10, "type": 0, "rotation": 1},
        {"id": 101, "level": 0, "x": 45, "y": 10, "type": 2, "rotation": 3},
        {"id": 102, "level": 0, "x": 12, "y": 30, "type": 10, "rotation": 0,
         "block": bytes([0x10]) + struct.pack(">h", 192)},
        {"id": 40000, "level": 1, "x": 42, "y": 12, "type": 8, "rotation": 2},
        # The house's roof, over its roofed floor tiles.
        {"id": HOUSE_ROOF, "level": 1, "x": 43, "y": 12, "type": 12, "rotation": 0},
        {"id": 103, "level": 0, "x": 40, "y": 10, "type": 5, "rotation": 1},
        # A crate a few tiles from where the test world's player stands (40, 32).
        {"id": OFFERED_LOCATION, "level": 0, "x": 43, "y": 29, "type": 10, "rotation": 0},
        # The emitter's carrier, four tiles east of where the local player enters.
        {"id": EMITTER_LOCATION, "level": 0, "x": 44, "y": 32, "type": 10, "rotation": 0},
        # The scenery cube, in the open ground the game view shows beside the player.
        {"id": SCENERY_CUBE, "level": 0, "x": 26, "y": 38, "type": 10, "rotation": 0},
        # The location of variants, off the tiles the game view's tests look at round the player.
        {"id": VARIANT_LOCATION, "level": 0, "x": 36, "y": 35, "type": 10, "rotation": 0},
        # The rocking cube, away from the player's view.
        {"id": ROCKING_CUBE, "level": 0, "x": 10, "y": 52, "type": 10, "rotation": 0},
        # The billboard, in the open ground the game view shows beyond the
        # scenery cube, off the tiles round the player the ground's tests look at.
        {"id": BILLBOARD_LOCATION, "level": 0, "x": 26, "y": 34, "type": 10, "rotation": 0},
        {"id": TOWER, "level": 0, "x": TOWER_TILE[0], "y": TOWER_TILE[1], "type": 10, "rotation": 0},
        {"id": FIGURE, "level": 0, "x": FIGURE_TILE[0], "y": FIGURE_TILE[1], "type": 10, "rotation": 0},
    ]
    placements += [{"id": TREE, "level": 0, "x": x, "y": z, "type": 10, "rotation": (x + z) % 4}
                   for x, z in TREE_TILES]
    placements += house_placements() + bridge_placements()
    volumes = [{"tx": 23, "tz": 23, "ex": 8, "ez": 8, "height": 320, "axis": (0.0, 1.0, 0.0), "angle": 0.0,
                "parameter": 7, "dx": 50, "dz": 0, "definition": 3}]
    expected_tiles = []
    for (x, z) in ((5, 5), (23, 23), (8, 5), (42, 12)):
        t = level0(x, z)
        water = (t["r"] & 0x10) != 0
        e = {"x": x, "z": z, "height": t["height"], "water": water,
             "corner_height": (corner_height(t["surface"], False) - corner_height(t["height"], True)) if water
             else corner_height(t["height"], False),
             "overlay": t.get("overlay", -1)}
        expected_tiles.append(e)
    companions = {2: 23, 8: 24}
    expected_placements = []
    for p in sorted(placements, key=lambda q: (q["id"], (q["level"] << 12) | (q["x"] << 6) | q["y"])):
        expected_placements.append({k: p[k] for k in ("id", "level", "x", "y", "type", "rotation")})
        if p["type"] in companions:
            expected_placements.append({"id": p["id"], "level": p["level"], "x": p["x"], "y": p["y"],
                                        "type": companions[p["type"]],
                                        "rotation": (p["rotation"] + (1 if p["type"] == 2 else 2)) & 3})
    water_tiles = sum(1 for x in range(SIDE) for z in range(SIDE) if pond(x, z) or river(x, z))
    roofed = sum(1 for x in range(SIDE) for z in range(SIDE) if house(x, z))
    bridged = sum(1 for x in range(SIDE) for z in range(SIDE) if bridge(x, z))
    # The level-1 cells that carry a surface (all of them full tiles): the
    # house's floor, the bridge's deck, the overlay-only roof and the upper
    # building's floor; the overlay-only roof is level 1's second roof region.
    level1 = levels[1]
    own = [(x, z) for x in range(1, SIDE - 1) for z in range(1, SIDE - 1)]
    surfaced = sum(1 for x, z in own if level1(x, z).get("r", 0) != 0)
    overlay_roofed = sum(1 for x, z in own if level1(x, z).get("overlay", -1) == ROOF_OVERLAY)
    expected = {"x": sx, "y": sy, "levels": sorted(levels), "tiles": expected_tiles, "water_tiles": water_tiles,
                "roofed_tiles": roofed, "bridge_tiles": bridged, "level1_surface_tiles": surfaced,
                "overlay_roof_tiles": overlay_roofed,
                "upper_tiles": [sum(1 for x, z in own if level in levels and levels[level](x, z).get("r", 0) != 0)
                                if level >= 2 else 0 for level in range(4)],
                "placements": expected_placements,
                "volumes": [{"position_x": v["tx"] * 512 + 256, "position_z": v["tz"] * 512 + 256,
                             "extent_x": v["ex"] * 512, "direction_x": v["dx"] * 0.02, "definition": v["definition"]}
                            for v in volumes]}
    environment = environment_file(world_environment(sx, sy))
    decoded = read_environment(environment)
    expected["environment"] = {"sun_colour": decoded["sun_colour"], "light_vector": decoded["light_vector"],
                               "fog_colour": decoded["fog_colour"], "fog_start": decoded["fog_start"],
                               "fog_end": decoded["fog_end"], "sky_model": decoded["id_a"],
                               "pairs": decoded["pairs"]}
    return terrain, location_file(placements), volume_file(volumes), expected


def world_environment_file(sx, sy):
    return environment_file(world_environment(sx, sy))


def cmd_squares(args):
    os.makedirs(args.out, exist_ok=True)
    squares = []
    for (sx, sy) in SQUARES:
        terrain, locations, volumes, expected = world_square(sx, sy)
        environment = world_environment_file(sx, sy)
        lights, expected["lights"] = world_lights(sx, sy)
        for name, data in (("terrain", terrain), ("locations", locations), ("volumes", volumes),
                           ("environment", environment), ("lights", lights)):
            with open(os.path.join(args.out, "%s_%d_%d.dat" % (name, sx, sy)), "wb") as f:
                f.write(data)
        squares.append(expected)
    with open(os.path.join(args.out, "squares.json"), "w") as f:
        json.dump({"underlays": UNDERLAYS, "overlays": OVERLAYS, "squares": squares}, f, indent=1)
    return 0


def cmd_cache(args):
    from cachegen import cache as cachegen_cache
    groups = []
    squares = []
    for (sx, sy) in SQUARES:
        terrain, locations, volumes, expected = world_square(sx, sy)
        lights, expected["lights"] = world_lights(sx, sy)
        groups.append((sx | (sy << 7), [(0, locations), (5, terrain), (6, world_environment_file(sx, sy)),
                                        (7, lights), (8, volumes)]))
        squares.append(expected)
    opts = cachegen_cache.Options(seed=5, archives=[5], content={5: sorted(groups)}, compression="gzip",
                                  index_compression="none")
    cachegen_cache.generate(args.out, opts)
    with open(os.path.join(args.out, "squares.json"), "w") as f:
        json.dump({"underlays": UNDERLAYS, "overlays": OVERLAYS, "squares": squares}, f, indent=1)
    return 0


# --- selfcheck ------------------------------------------------------------------

def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got, want))

    # The format's tile examples, byte for byte and read back.
    check("water tile", tile_bytes({"r": 0x10, "height": 5, "surface": 7, "underlay": 0, "hsl": 0x1234,
                                    "water_overlay": 2}), bytes([0x10, 5, 7, 0x01, 0x12, 0x34, 0x00, 0x03]))
    check("shaped tile", tile_bytes({"r": 0x0E, "height": 9, "overlay": 4, "shape_byte": 7}),
          bytes([0x0E, 9, 0x00, 0x05, 0x07]))
    t, pos = read_tile(bytes([0x0E, 9, 0x00, 0x05, 0x07]), 0)
    check("shaped tile read", (t["overlay"], t["shape_byte"] >> 2, t["shape_byte"] & 3, pos), (4, 1, 3, 5))
    check("two-byte smart", read_smart(bytes([0x80, 0x05]), 0), (5, 2))
    check("plain tile", tile_bytes({"r": 0, "height": 12}), bytes([0, 12]))
    # Overlay definitions: the colour's RGB high byte first, the value byte,
    # and nothing but the end opcode for an overlay of defaults.
    check("water overlay", overlay_file({"id": 2, "colour": 0x2050B0FF, "texture": -1, "scale": 1.0, "value": 0}),
          bytes([1, 0x20, 0x50, 0xB0, 11, 0, 0]))
    check("textured overlay", overlay_file({"id": 1, "colour": 0, "texture": 300, "scale": 2.0, "value": 8}),
          bytes([3, 0x01, 0x2C, 9, 0x01, 0x00, 0]))
    check("default overlay", overlay_file({"id": 3}), bytes([0]))
    check("corner heights", [corner_height(5, False), corner_height(1, False), corner_height(0, False)],
          [160, 0, 960])
    # A whole terrain file reads back block by block.
    terrain, locations, volumes, expected = world_square(*SQUARES[0])
    pos = 0
    levels = []
    while pos < len(terrain):
        levels.append(terrain[pos])
        pos += 1
        for _ in range(SIDE * SIDE):
            _, pos = read_tile(terrain, pos)
    check("terrain blocks", (levels, pos), (expected["levels"], len(terrain)))
    # Location examples: a lone 0 is an empty file; 32767 + 5 is one delta.
    check("empty locations", location_file([]), bytes([0]))
    check("extended smart", extended_smart(32772), bytes([0xFF, 0xFF, 0x05]))
    same_tile = location_file([{"id": 0, "level": 0, "x": 1, "y": 1, "type": 10, "rotation": 0},
                               {"id": 0, "level": 0, "x": 1, "y": 1, "type": 10, "rotation": 0}])
    check("same tile twice", same_tile[3], 1)
    # Volume examples: 28 bytes a record; tile 3, -1 at 1792, -256.
    v = volume_file([{"tx": 3, "tz": -1, "ex": 2, "ez": -1, "height": 0, "axis": (0.0, 1.0, 0.0), "angle": 0.25,
                      "parameter": 0, "dx": 0, "dz": 0, "definition": 1}])
    check("volume size", len(v), 1 + 28)
    tx, tz, ex, ez = struct.unpack(">bbbb", v[1:5])
    check("volume position", (tx * 512 + 256, tz * 512 + 256, ex * 512, ez * 512), (1792, -256, 1024, -512))
    # Light examples: a light with J = 11 is skipped but its 23 spans are
    # read, so the next light decodes; a span (250, 4) in a footprint of 5 is
    # (4, 1) and (250, 0) is (4, 0); type 31 carries the definition id; two
    # identical lights give one.
    big = {"level": 0, "x": 1, "z": 2, "y": 3, "j": 11, "hsl": 5, "type": 0}
    small = {"level": 2, "x": 700, "z": 800, "y": 9, "j": 2, "hsl": 7, "type": 31, "definition": 4660,
             "spans": [(250, 4), (250, 0), (0, 5), (1, 3), (2, 1)]}
    data = light_file([big, small, small])
    check("light record size", len(light_record(small)), 1 + 6 + 1 + 2 * 5 + 5 + 2)
    lights, pos = read_lights(data)
    check("lights read whole", pos, len(data))
    check("skipped and duplicate lights", len(lights), 1)
    check("clamped spans", lights[0]["spans"][:2], [(4, 1), (4, 0)])
    check("definition id", (lights[0]["type"], lights[0]["definition"]), (31, 4660))
    check("light flags", light_record({"level": 3, "x": 0, "z": 0, "y": 0, "j": 0, "hsl": 0, "to_top": 1,
                                       "from_ground": 1})[0], 3 | 8 | 16)
    _, world = world_lights(*SQUARES[0])
    check("test world lights", len(world), 3)
    # Environment examples: 199 bytes; the default record reads back as the
    # defaults; a fog byte 0 gives start 0 and the largest float as the end;
    # a scattering byte 0 zeroes the amounts and the first parameter only;
    # the triple takes a second value only when it is non-zero.
    plain = environment_file({})
    check("environment size", len(plain), 199)
    r = read_environment(plain)
    check("default light vector", r["light_vector"], [-50.0, 60.0, -60.0])
    check("default factors", r["light_factors"], [1.15234375, 0.69921875, 1.19921875])
    check("default colours", (r["sun_colour"], r["fog_colour"]), (0xFFFFFFFF, 0xC8C0A8FF))
    r = read_environment(environment_file({"fog_enabled": 0, "fog_start": 700, "fog": (9.0, 1.0, 2.0, 3.0)}))
    check("fog off", (r["fog_start"], r["fog_end"], r["fog_density"]), (0, 3.4028234663852886e38, 1.0))
    r = read_environment(environment_file({"scattering_enabled": 0, "scattering": (2.0, 3.0, 4.0, 5.0)}))
    check("scattering off", (r["scattering"], r["outscattering"], r["inscattering"], r["tint"][0]),
          ([0.0, 3.0, 4.0, 5.0], [0.0] * 3, [0.0] * 3, struct.unpack(">f", struct.pack(">f", 0.6))[0]))
    r = read_environment(environment_file({"six": (1.0, 2.0, 3.0, 0.0, 5.0, float("nan"))}))
    check("triple", r["triple"], [1.0, 5.0, 3.0])
    # Location definitions: opcode 1 with one shape and one model is
    # 01 01 <shape> 01 <model u16>; opcode 106 is a count and (u16 id, weight)
    # pairs; each file ends with 0.
    locs = world_location_definitions()
    check("emitter location", locs[EMITTER_LOCATION], bytes([1, 1, 10, 1, 0, 4, 0]))
    check("animated location", locs[102][6:14], bytes([106, 2, 0, 7, 1, 0, 8, 1]))
    check("placed ids defined", sorted(i for i in {p["id"] for p in expected["placements"]} if i in locs),
          [100, 101, 102, 103, EMITTER_LOCATION, SCENERY_CUBE, HOUSE_ROOF, VARIANT_LOCATION, ROCKING_CUBE,
           BILLBOARD_LOCATION, HOUSE_ROOF_SLAB, HOUSE_WALL, TOWER, BRIDGE_RAIL, TREE, FIGURE])
    # The tree: one shape-10 model, opcode 93 with the tilt's parameter
    # 0x2020, then its animation.
    check("tree", locs[TREE], bytes([1, 1, 10, 1, 0, 21, 93, 0x20, 0x20, 106, 1, 0, 8, 1, 0]))
    check("house", (sum(1 for p in expected["placements"] if p["id"] == HOUSE_WALL),
                    sum(1 for p in expected["placements"] if p["id"] == HOUSE_ROOF_SLAB)), (18 + 18 - 2, 30))
    # The bridge's level-1 tiles: R 0x06 (flags 1 and the bridge flag 2),
    # height byte 4, the plain underlay (smart 1) with its colour.
    t, _ = read_tile(tile_bytes({"r": 0x06, "height": 4, "underlay": 0, "hsl": BRIDGE_HSL}), 0)
    check("bridge tile", (t["r"] >> 1 & 7, t["height"], t["underlay"]), (3, 4, 0))
    check("variant location", locs[VARIANT_LOCATION],
          bytes([92, 0xFF, 0xFF, 0, 12, 0, VARIANT_POST, 1, 0, SCENERY_CUBE, 0x7F, 0xFF, 0]))
    check("scenery cube", locs[SCENERY_CUBE], bytes([1, 1, 10, 1, 0, 1, 0]))
    check("rocking cube", locs[ROCKING_CUBE], bytes([1, 1, 10, 1, 0, 8, 106, 1, 0, 7, 1, 0]))
    check("billboard", locs[BILLBOARD_LOCATION], bytes([1, 1, 10, 1, 0, BILLBOARD_MODEL, 0]))
    # Two squares side by side agree on their shared edge: a square's
    # border index 0 is the last own tile (64) of the square before it, its
    # border 65 the first own tile (1) of the square after it, on every level
    # both hold (read back from the terrain files, column x outer).
    check("tile owners", [tile_owner(50, 0), tile_owner(50, 1), tile_owner(50, 64), tile_owner(50, 65)],
          [(49, 64), (50, 1), (50, 64), (51, 1)])

    def read_terrain(data):
        out, pos = {}, 0
        while pos < len(data):
            level = data[pos]
            pos += 1
            grid = [[None] * SIDE for _ in range(SIDE)]
            for x in range(SIDE):
                for z in range(SIDE):
                    grid[x][z], pos = read_tile(data, pos)
            out[level] = grid
        return out

    west, east, north = (read_terrain(terrain_file(bordered_levels(*sq))) for sq in ((50, 50), (51, 50), (50, 51)))
    for level in sorted(set(west) & set(east)):
        check("east edge, level %d" % level,
              [(west[level][65][z], west[level][64][z]) for z in range(SIDE)],
              [(east[level][1][z], east[level][0][z]) for z in range(SIDE)])
    for level in sorted(set(west) & set(north)):
        check("north edge, level %d" % level,
              [(west[level][x][65], west[level][x][64]) for x in range(SIDE)],
              [(north[level][x][1], north[level][x][0]) for x in range(SIDE)])
    check("square levels", (sorted(west), sorted(east)), ([0, 1, 2, 3], [0, 1]))
    # The overlay-only roof tile: R with flag 1, height 0, no underlay
    # (smart 0), the overlay smart (id + 1) and the full-tile shape byte.
    check("overlay-only tile", tile_bytes({"r": 0x02, "height": 0, "overlay": ROOF_OVERLAY, "shape_byte": 0}),
          bytes([0x02, 0, 0x00, ROOF_OVERLAY + 1, 0x00]))
    ox, oz = OVERLAY_HOUSE_X[0] + 1, OVERLAY_HOUSE_Z[0] + 1
    check("overlay house", (west[0][ox][oz]["r"] >> 1 & 7, west[1][ox][oz]["underlay"], west[1][ox][oz]["overlay"]),
          (5, -1, ROOF_OVERLAY))
    # The upper building: its floor's flags 1 and 4 (R 0x0A); the level-2
    # tiles' shapes read back as S >> 2; the level-3 tile over the first.
    ux, uz = UPPER_BUILDING_X[0] + 1, UPPER_BUILDING_Z[0] + 1
    check("upper floor", west[1][ux][uz]["r"] >> 1 & 7, 5)
    check("upper level 2", sorted((x - 1, z - 1, west[2][x][z]["shape_byte"] >> 2, west[2][x][z]["height"],
                                   west[2][x][z]["underlay"], west[2][x][z]["overlay"])
                                  for x in range(SIDE) for z in range(SIDE) if west[2][x][z]["r"] != 0),
          sorted((x, z, shape, 2, 0, UPPER_ROOF_OVERLAY) for (x, z), shape in UPPER_LEVEL2_SHAPES.items()))
    check("upper level 3", [(x - 1, z - 1) for x in range(SIDE) for z in range(SIDE) if west[3][x][z]["r"] != 0],
          [UPPER_LEVEL3_TILE])
    check("roof overlays", [o["id"] for o in OVERLAYS], [0, 2, ROOF_OVERLAY, UPPER_ROOF_OVERLAY])
    # Locations stand by square-local tile, terrain tiles by index tile + 1:
    # the house's walls stand on its roofed tiles (flag 4), the bridge's
    # rails on its bridge tiles (flag 2 on level 1).
    check("house walls on roofed tiles",
          sorted({(p["x"], p["y"]) for p in house_placements()
                  if west[0][p["x"] + 1][p["y"] + 1]["r"] >> 1 & 4 == 0}), [])
    check("bridge rails on bridge tiles",
          sorted({(p["x"], p["y"]) for p in bridge_placements()
                  if west[1][p["x"] + 1][p["y"] + 1]["r"] >> 1 & 2 == 0}), [])
    r = read_environment(world_environment_file(*SQUARES[0]))
    check("world sky model", (r["id_a"], r["pairs"][0], r["size"]), (11, [4, 0.5], 199))
    for f in failures:
        print("FAIL", f)
    print("mapgen selfcheck:", "ok" if not failures else "%d failures" % len(failures))
    return 1 if failures else 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    squares = sub.add_parser("squares")
    squares.add_argument("--out", required=True)
    cache = sub.add_parser("cache")
    cache.add_argument("--out", required=True)
    sub.add_parser("selfcheck")
    args = parser.parse_args(argv)
    if args.command == "squares":
        return cmd_squares(args)
    if args.command == "cache":
        return cmd_cache(args)
    return selfcheck()


if __name__ == "__main__":
    sys.exit(main())
