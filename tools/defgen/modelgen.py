#!/usr/bin/env python3
"""Model files for the test world, written from the model file format.

    python3 tools/defgen/modelgen.py models --out DIR
    python3 tools/defgen/modelgen.py selfcheck

`models` writes DIR/model_<id>.dat for every test-world model (and for the
models only the renderer's scene tests draw, which the world's cache leaves
out) and
DIR/models.json with, per id, what a decoder must produce: per triangle mesh
the face count, the five index-list lengths, the vertex count, the texture
slots of the faces, the group count and the first position; per billboard
the quad count and texture slots; the anchor ids; and "malformed": true for
files no decoder may accept.

`selfcheck` checks the writer against the format's own examples through a
small reader written here from the format, not from the client.

Nothing here is shared with the client.
"""

import argparse
import json
import os
import struct
import sys

NO_ID = 0xFFFF

FLAG_COLOURS = 0x01
FLAG_ALPHAS = 0x02
FLAG_TEXTURES = 0x04
FLAG_GROUPS = 0x08
FLAG_NO_DRAW = 0x10


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def s16(v):
    return struct.pack("<h", v)


def u32(v):
    return struct.pack("<I", v)


def f32(v):
    return struct.pack("<f", v)


def mesh_record(mesh):
    """Header (flags, draw byte, material number) and body of one triangle mesh."""
    flags = mesh.get("flags", 0)
    faces = mesh["faces"]
    out = bytearray()
    out += u32(flags) + u8(mesh.get("draw_byte", 0)) + u16(mesh.get("material", 0))
    out += u16(faces)
    if flags & FLAG_COLOURS:
        for c in mesh["colours"]:
            out += u16(c)
    if flags & FLAG_ALPHAS:
        for a in mesh["alphas"]:
            out += u8(a)
    if flags & FLAG_TEXTURES:
        for t in mesh["textures"]:
            out += u16(t)
    lists = mesh["lists"]
    out += u8(len(lists))
    for lst in lists:
        out += u16(mesh.get("bad_count", len(lst)) if lst is lists[0] else len(lst))
        for i in lst:
            out += u16(i)
    positions = mesh["positions"]
    out += u16(len(positions))
    if positions:
        for p in positions:
            out += s16(p[0]) + s16(p[1]) + s16(p[2])
        for n in mesh.get("normals", [(0, 127, 0)] * len(positions)):
            out += struct.pack("<bbb", *n)
        for t in mesh.get("tangents", [(127, 0, 0, 127)] * len(positions)):
            out += struct.pack("<bbbb", *t)
        # Texture coordinates are the one big-endian field.
        for uv in mesh.get("uvs", [(0, 0)] * len(positions)):
            out += struct.pack(">HH", *uv)
        if flags & FLAG_GROUPS:
            for g in mesh["groups"]:
                out += u16(g)
    return bytes(out)


def billboard_record(board):
    out = bytearray()
    out += u8(board.get("draw_byte", 0)) + u16(board.get("material", 0)) + u16(board.get("material2", 0))
    quads = board["quads"]
    out += u16(len(quads))
    for q in quads:
        out += f32(q["centre"][0]) + f32(q["centre"][1]) + f32(q["centre"][2])
        out += f32(q["a"]) + f32(q["b"])
        out += u16(q.get("colour", 0)) + u8(q.get("alpha", 255))
        out += u16(q.get("texture", NO_ID)) + u16(q.get("group", NO_ID)) + u16(q.get("third", NO_ID))
        out += struct.pack("<b", q.get("value", 0))
    return bytes(out)


def anchor_record(anchor, triple):
    out = bytearray(u16(anchor["id"]))
    for p in (anchor["points"] if triple else anchor["points"][:1]):
        out += f32(p[0]) + f32(p[1]) + f32(p[2]) + s16(p[3])
    return bytes(out)


def model_file(model):
    meshes = model.get("meshes", [])
    boards = model.get("billboards", [])
    triples = model.get("triples", [])
    points = model.get("points", [])
    out = bytearray(b"\x00\x00\x00")
    out += u16(len(meshes)) + u8(len(boards)) + u8(len(triples)) + u8(len(points))
    for m in meshes:
        out += mesh_record(m)
    for b in boards:
        out += billboard_record(b)
    for a in triples:
        out += anchor_record(a, True)
    for a in points:
        out += anchor_record(a, False)
    return bytes(out)


# ---------------------------------------------------------------- expectations

def texture_slots(mesh):
    """Per face: 0 for none, else the slot the id takes in first-met order."""
    if not mesh.get("flags", 0) & FLAG_TEXTURES:
        return [0] * mesh["faces"]
    slots, result = {}, []
    for t in mesh["textures"]:
        if t == NO_ID:
            result.append(0)
            continue
        if t not in slots:
            slots[t] = len(slots) + 1
        result.append(slots[t])
    return result


def expected(model):
    meshes = []
    for m in model.get("meshes", []):
        lists = [len(x) for x in m["lists"]]
        lists += [lists[-1]] * (5 - len(lists))
        groups = set(g for g in m.get("groups", []) if g != NO_ID) if m.get("flags", 0) & FLAG_GROUPS else set()
        meshes.append({
            "faces": m["faces"],
            "lists": lists,
            "vertices": len(m["positions"]),
            "texture_slots": texture_slots(m),
            "groups": len(groups),
            "first_position": list(m["positions"][0]) if m["positions"] else None,
            "no_draw": bool(m.get("flags", 0) & FLAG_NO_DRAW),
        })
    boards = []
    for b in model.get("billboards", []):
        slots, result = {}, []
        for q in b["quads"]:
            t = q.get("texture", NO_ID)
            if t == NO_ID:
                result.append(0)
                continue
            key = t & 0xFF
            if key not in slots:
                slots[key] = len(slots) + 1
            result.append(slots[key])
        boards.append({"quads": len(b["quads"]), "texture_slots": result})
    return {
        "meshes": meshes,
        "billboards": boards,
        "triples": [a["id"] for a in model.get("triples", [])],
        "points": [a["id"] for a in model.get("points", [])],
    }


# ---------------------------------------------------------------- the test world

def cube(size, colour, material=0, texture=NO_ID):
    h = size // 2
    corners = [(x, y, z) for x in (-h, h) for y in (0, size) for z in (-h, h)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    tris = []
    for a, b, c, d in quads:
        tris += [a, b, c, a, c, d]
    faces = len(tris) // 3
    mesh = {"flags": FLAG_COLOURS | (FLAG_TEXTURES if texture != NO_ID else 0), "faces": faces,
            "colours": [colour] * faces, "lists": [tris, tris[:18]], "positions": corners, "material": material}
    if texture != NO_ID:
        mesh["textures"] = [texture if f % 2 == 0 else NO_ID for f in range(faces)]
    return mesh


def group_cube(size, colour):
    """The cube with every vertex in vertex group 0, the group the animated
    locations' frames move (tools/defgen/animgen.py)."""
    mesh = cube(size, colour)
    mesh["flags"] |= FLAG_GROUPS
    mesh["groups"] = [0] * len(mesh["positions"])
    return mesh


def stretching_cube(size, colour):
    """The cube whose four top corners are in vertex group 0, the group the
    actors' animation frames move (tools/defgen/animgen.py), and whose four
    bottom corners are in group 1, which no frame moves: an actor showing it
    keeps its base on the ground while its top rises and falls frame by
    frame."""
    mesh = cube(size, colour)
    mesh["flags"] |= FLAG_GROUPS
    mesh["groups"] = [0 if y == size else 1 for _, y, _ in mesh["positions"]]
    return mesh


def quad_mesh(z=0, colour=0x3F7F):
    """A square facing the camera that covers most of the view; used by the draw test."""
    positions = [(-90, -90, z), (90, -90, z), (90, 90, z), (-90, 90, z)]
    return {"flags": FLAG_COLOURS, "faces": 2, "colours": [colour, colour], "lists": [[0, 1, 2, 0, 2, 3]],
            "positions": positions, "uvs": [(0, 0), (0xFFFF, 0), (0xFFFF, 0xFFFF), (0, 0xFFFF)]}


def faceted_cube(size, colour):
    """A cube whose six faces have four vertices each with the face's own
    normal, so that each face is lit flat: the lighting tests compare a face
    with the sun's angle to it."""
    h = size // 2
    corners = [(x, y, z) for x in (-h, h) for y in (0, size) for z in (-h, h)]
    quads = [((0, 1, 3, 2), (-127, 0, 0)), ((4, 6, 7, 5), (127, 0, 0)), ((0, 4, 5, 1), (0, -127, 0)),
             ((2, 3, 7, 6), (0, 127, 0)), ((0, 2, 6, 4), (0, 0, -127)), ((1, 5, 7, 3), (0, 0, 127))]
    positions, normals, tris = [], [], []
    for quad, normal in quads:
        base = len(positions)
        positions += [corners[i] for i in quad]
        normals += [normal] * 4
        tris += [base, base + 1, base + 2, base, base + 2, base + 3]
    faces = len(tris) // 3
    return {"flags": FLAG_COLOURS, "faces": faces, "colours": [colour] * faces, "lists": [tris],
            "positions": positions, "normals": normals}


def box(x0, x1, y0, y1, z0, z1, colour):
    """A box between the given bounds whose six faces have four vertices
    each with the face's own normal, lit flat face by face."""
    corners = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    quads = [((0, 1, 3, 2), (-127, 0, 0)), ((4, 6, 7, 5), (127, 0, 0)), ((0, 4, 5, 1), (0, -127, 0)),
             ((2, 3, 7, 6), (0, 127, 0)), ((0, 2, 6, 4), (0, 0, -127)), ((1, 5, 7, 3), (0, 0, 127))]
    positions, normals, tris = [], [], []
    for quad, normal in quads:
        base = len(positions)
        positions += [corners[i] for i in quad]
        normals += [normal] * 4
        tris += [base, base + 1, base + 2, base, base + 2, base + 3]
    faces = len(tris) // 3
    return {"flags": FLAG_COLOURS, "faces": faces, "colours": [colour] * faces, "lists": [tris],
            "positions": positions, "normals": normals}


def grouped(mesh, group):
    """The mesh with every vertex in one vertex group."""
    mesh = dict(mesh)
    mesh["flags"] |= FLAG_GROUPS
    mesh["groups"] = [group] * len(mesh["positions"])
    return mesh


def floor_and_wall(half, colour):
    """A square floor (y = 0, facing up) and a wall along its far edge
    (z = +half, facing -z, as high as the floor is wide) meeting in a
    concave edge, with the faces' own normals."""
    a = half
    positions = [(-a, 0, -a), (-a, 0, a), (a, 0, a), (a, 0, -a),
                 (-a, 0, a), (-a, 2 * a, a), (a, 2 * a, a), (a, 0, a)]
    normals = [(0, 127, 0)] * 4 + [(0, 0, -127)] * 4
    tris = [0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7]
    return {"flags": FLAG_COLOURS, "faces": 4, "colours": [colour] * 4, "lists": [tris],
            "positions": positions, "normals": normals}


def sky_box(size, colour):
    """A cube centred on the camera with its faces turned inward, so the
    faces culling keeps are the ones seen from inside: the sky."""
    mesh = cube(size, colour)
    h = size // 2
    mesh["positions"] = [(x, y - h, z) for x, y, z in mesh["positions"]]
    lists = []
    for indices in mesh["lists"]:
        turned = []
        for i in range(0, len(indices), 3):
            a, b, c = indices[i:i + 3]
            turned += [a, c, b]
        lists.append(turned)
    mesh["lists"] = lists
    return mesh


def skinned_mesh():
    positions = [(0, 0, 0), (2, 4, 6), (10, 0, 0), (10, 10, 0)]
    return {"flags": FLAG_COLOURS | FLAG_GROUPS, "faces": 2, "colours": [100, 200], "lists": [[0, 1, 2, 1, 2, 3]],
            "positions": positions, "groups": [5, 5, 7, NO_ID]}


# How high the house's roof slab stands over its level's floor.
ROOF_BASE = 800


def test_world_models():
    models = {
        1: {"meshes": [cube(128, 0x2A5F)]},
        2: {"meshes": [cube(256, 0x0C40, material=3, texture=500), cube(64, 0x9A3F)]},
        3: {"meshes": [quad_mesh()]},
        4: {"meshes": [skinned_mesh()],
            "triples": [{"id": 9, "points": [(1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12)]}],
            "points": [{"id": 2, "points": [(20, 30, 40, 5)]}]},
        5: {"billboards": [{"draw_byte": 1, "material": 4, "material2": 0, "quads": [
            {"centre": (0, 100, 0), "a": 32, "b": 64, "colour": 0x1234, "alpha": 200, "texture": 0x0105, "group": 1,
             "third": 0x0101, "value": -3},
            {"centre": (50, 100, 0), "a": 16, "b": 16, "texture": 0x0205, "third": 0x0001, "value": 7}]}]},
        6: {"meshes": [dict(cube(32, 0x1111), flags=FLAG_COLOURS | FLAG_NO_DRAW)]},
        8: {"meshes": [group_cube(128, 0x2A5F)]},
        # The environment records' sky: a light blue box round the camera.
        11: {"meshes": [sky_box(512, 0x97B2)]},
        # A second sky of a clearly different colour (red), for the sky's
        # cross-fade when an environment names it.
        12: {"meshes": [sky_box(512, 0x03B2)]},
        # A billboard standing in the world: one red quad, 192 units wide and
        # 320 high, whose lower edge is at the model's origin, of material 0.
        13: {"billboards": [{"draw_byte": 0, "material": 1, "material2": 0, "quads": [
            {"centre": (0, 160, 0), "a": 96, "b": 160, "colour": 0x03B2, "alpha": 255}]}]},
        # The acrobat's cube (tools/defgen/worldkinds.py), whose top its
        # standing and walking frames move.
        14: {"meshes": [stretching_cube(128, 0x2A5F)]},
        # The house (tools/defgen/mapgen.py): a roof slab over a whole tile,
        # high over its level's floor, of a slate blue; a wall panel along the
        # tile's west edge, a storey high, of a light plaster colour.
        17: {"meshes": [box(-256, 256, ROOF_BASE, ROOF_BASE + 96, -256, 256, 0xA232)]},
        18: {"meshes": [box(-256, -224, 0, 960, -256, 256, 0x1858)]},
        # A stone tower a tile wide and five storeys high, grey.
        19: {"meshes": [box(-224, 224, 0, 4800, -224, 224, 0x0048)]},
        # The bridge's rail along the tile's west edge: a low brown beam.
        20: {"meshes": [box(-256, -224, 0, 160, -256, 256, 0x15A8)]},
        # A tree: a brown trunk and a green crown; the crown's vertices are
        # in vertex group 0, which the locations' frames move along x
        # (tools/defgen/animgen.py), so an animated tree sways its crown.
        21: {"meshes": [box(-40, 40, 0, 640, -40, 40, 0x1530),
                        grouped(box(-224, 224, 560, 1120, -224, 224, 0x5250), 0)]},
        # A figure: legs and body of blue cloth, a skin-coloured head and
        # arms; the arms are in vertex group 0.
        22: {"meshes": [box(-48, 48, 0, 360, -32, 32, 0xA9A0), box(-24, 24, 360, 430, -24, 24, 0x0DDA),
                        grouped(box(-96, 96, 300, 340, -20, 20, 0x0DDA), 0)]},
    }
    # An index count that is not a multiple of 3: the whole file is refused.
    bad = cube(16, 0x2222)
    bad["bad_count"] = len(bad["lists"][0]) - 1
    bad["lists"][0] = bad["lists"][0][:-1]
    models[7] = {"meshes": [bad, cube(16, 0x3333)], "malformed": True}
    return models


def scene_test_models():
    """Models only the renderer's scene tests draw (written beside the test
    world's, but not part of its cache): a cube lit face by face and a floor
    meeting a wall."""
    return {
        9: {"meshes": [faceted_cube(256, 0x1E50)]},
        10: {"meshes": [floor_and_wall(1024, 0x0064)]},
        # The same cube in mid grey (no saturation, half lightness) and in a
        # light grey, for the world view's exposure and bloom.
        15: {"meshes": [faceted_cube(256, 0x0040)]},
        16: {"meshes": [faceted_cube(256, 0x0076)]},
    }


def all_models():
    models = dict(test_world_models())
    models.update(scene_test_models())
    return models


# ---------------------------------------------------------------- self-check reader

class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("short")
        value = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return value if len(value) > 1 else value[0]


def read_mesh_body(r, flags):
    faces = r.take("<H")
    colours = [r.take("<H") for _ in range(faces)] if flags & FLAG_COLOURS else [NO_ID] * faces
    alphas = [r.take("<B") for _ in range(faces)] if flags & FLAG_ALPHAS else [0xFF] * faces
    textures = [r.take("<H") for _ in range(faces)] if flags & FLAG_TEXTURES else None
    count = r.take("<B")
    lists = []
    for _ in range(count):
        n = r.take("<H")
        if n % 3:
            raise ValueError("count")
        lists.append([r.take("<H") for _ in range(n)])
    while len(lists) < 5:
        lists.append(list(lists[-1]))
    vertices = r.take("<H")
    positions = [r.take("<hhh") for _ in range(vertices)]
    for _ in range(vertices):
        r.take("<bbb")
    for _ in range(vertices):
        r.take("<bbbb")
    uvs = [r.take(">HH") for _ in range(vertices)]
    slots = {}
    face_slots = []
    if textures is not None:
        for t in textures:
            if t == NO_ID:
                face_slots.append(0)
            else:
                slots.setdefault(t, len(slots) + 1)
                face_slots.append(slots[t])
    if flags & FLAG_GROUPS and vertices:
        for _ in range(vertices):
            r.take("<H")
    return {"lists": [len(x) for x in lists], "colours": colours, "alphas": alphas, "uvs": uvs,
            "positions": positions, "face_slots": face_slots}


def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append(f"{name}: {got!r} != {want!r}")

    # L = 2 with lists of 30 and 12 indices gives 30, 12, 12, 12, 12.
    m = {"faces": 10, "lists": [list(range(3)) * 10, list(range(3)) * 4], "positions": [(0, 0, 0)] * 3}
    rec = mesh_record(m)
    check("lists", read_mesh_body(Reader(rec, 7), 0)["lists"], [30, 12, 12, 12, 12])
    # Texture ids 500, 0xFFFF, 500, 17 give slots 1, none, 1, 2.
    m = {"flags": FLAG_TEXTURES, "faces": 4, "textures": [500, NO_ID, 500, 17], "lists": [[0, 1, 2] * 4],
         "positions": [(0, 0, 0)] * 3}
    check("slots", read_mesh_body(Reader(mesh_record(m), 7), FLAG_TEXTURES)["face_slots"], [1, 0, 1, 2])
    check("expected slots", texture_slots(m), [1, 0, 1, 2])
    # Texture coordinate bytes 0x12 0x34 decode to 0x1234.
    m = {"faces": 0, "lists": [[]], "positions": [(-32768, 32767, 0)], "uvs": [(0x1234, 0x0001)]}
    rec = mesh_record(m)
    check("uv bytes", rec[-4:-2], b"\x12\x34")
    body = read_mesh_body(Reader(rec, 7), 0)
    check("uv", body["uvs"][0], (0x1234, 1))
    check("extremes", body["positions"][0], (-32768, 32767, 0))
    # Without flag bits 0 and 1 colours are all 0xFFFF and alphas all 0xFF.
    m = {"faces": 2, "lists": [[0, 0, 0, 0, 0, 0]], "positions": [(0, 0, 0)]}
    body = read_mesh_body(Reader(mesh_record(m), 7), 0)
    check("colours", body["colours"], [NO_ID, NO_ID])
    check("alphas", body["alphas"], [0xFF, 0xFF])
    # An empty file header: all counts 0.
    empty = model_file({})
    check("empty", empty, b"\x00" * 8)
    # Record sizes of the format.
    check("quad", len(billboard_record({"quads": [{"centre": (0, 0, 0), "a": 1, "b": 1}]})) - 7, 30)
    check("triple", len(anchor_record({"id": 1, "points": [(0, 0, 0, 0)] * 3}, True)), 44)
    check("point", len(anchor_record({"id": 1, "points": [(0, 0, 0, 0)]}, False)), 16)
    # Every test-world model reads back with the expected lists.
    for mid, model in all_models().items():
        data = model_file(model)
        r = Reader(data, 3)
        na, nb, nc, nd = r.take("<H"), r.take("<B"), r.take("<B"), r.take("<B")
        try:
            for i in range(na):
                flags = r.take("<I")
                r.take("<B")
                r.take("<H")
                body = read_mesh_body(r, flags)
                check(f"model {mid} mesh {i}", body["lists"], expected(model)["meshes"][i]["lists"])
            ok = True
        except ValueError:
            ok = False
        check(f"model {mid} malformed", not ok, bool(model.get("malformed")))
    for f in failures:
        print("modelgen selfcheck:", f)
    print("modelgen selfcheck:", "ok" if not failures else f"{len(failures)} failures")
    return 0 if not failures else 1


def cmd_models(args):
    os.makedirs(args.out, exist_ok=True)
    listing = {}
    for mid, model in all_models().items():
        with open(os.path.join(args.out, f"model_{mid}.dat"), "wb") as f:
            f.write(model_file(model))
        entry = expected(model)
        if model.get("malformed"):
            entry = {"malformed": True}
        listing[str(mid)] = entry
    with open(os.path.join(args.out, "models.json"), "w") as f:
        json.dump(listing, f, indent=1, sort_keys=True)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    models = sub.add_parser("models")
    models.add_argument("--out", required=True)
    sub.add_parser("selfcheck")
    args = parser.parse_args(argv)
    if args.command == "models":
        return cmd_models(args)
    return selfcheck()


if __name__ == "__main__":
    sys.exit(main())
