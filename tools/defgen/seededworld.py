#!/usr/bin/env python3
"""Worlds made from a seed, for the tests that look at the picture.

    python3 tools/defgen/seededworld.py describe --seeds 1,2 --out FILE.json
    python3 tools/defgen/seededworld.py selfcheck

Each seed makes a block of 2 x 2 map squares (SQUARES_PER_SIDE) of hills
and flats whose terrain is one height function of the block's tiles, so
that two squares write the same tiles on their shared edge (each square's
one-tile border is its neighbour's first or last row). On the block:

- a field of tiles with every tile shape (0-11) in every rotation, each
  with an overlay over an underlay and with an overlay alone, textured and
  plain;
- buildings of one to four levels: walls on every storey, each storey's
  tiles flagged as roofed for the level above (tile flag 4), the floors of
  the upper storeys in a colour of their own (LEVEL_HSL), and a roof on the
  top level made of overlay-only tiles, of underlay tiles or of both (a
  one-level building is roofed with roof locations); one building stands
  over the tile where the local player enters, so that its roof is the
  roof over the player;
- a bridge (tile flag 2 on level 1 over level-0 ground);
- locations of every shape (0-22, one definition each, the cube as model)
  placed on the hills' slopes in every rotation;
- a crowd: CROWD_PLAYERS players who share one look, CROWD_NPCS NPCs of one
  definition and CROWD_PILES piles of a stackable and an unstackable item,
  each on a tile of its own, and six cameras (eye and focus) from the seed
  round the crowd.

The squares reuse the map-square writers of mapgen.py; the packets that
bring the block into the client's view and the crowd into the world
reuse tools/gamepeer's writers. `describe` writes, per seed, the squares'
positions, the ground heights at the tiles the tests look at (as the level
build computes them from the height bytes), the buildings, the crowd and
its packets as the local game's control lines (tools/localgame
--peer-control), and the cameras. defgen.py's `cache --seeded-worlds`
puts the squares and their definitions into the test world's cache.

Nothing here is shared with the client.
"""

import argparse
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gamepeer"))
import mapgen  # noqa: E402
import gamepeer  # noqa: E402
import gameworld  # noqa: E402
from gamepeer import Bits, frame  # noqa: E402

SQUARES_PER_SIDE = 2
BLOCK_TILES = 64 * SQUARES_PER_SIDE
# Seed i's block starts at map square (FIRST_SQUARE[0] + 2 i, FIRST_SQUARE[1]),
# away from the test world's own squares (50, 50) and (51, 50).
FIRST_SQUARE = (20, 20)
# The test world's region as the client enters it (tools/gamepeer
# test_world_region): base chunk (400, 400); the seeded block is shown in
# it chunk for chunk, from that base.
REGION_BASE_CHUNK = (400, 400)
REGION_CENTRE_CHUNK = (404, 404)
REGION_FIRST_TILE = (REGION_BASE_CHUNK[0] * 8, REGION_BASE_CHUNK[1] * 8)
# Where the local player stands, as block tiles (tools/gamepeer START).
PLAYER_TILE = (gameworld.START[0] - REGION_FIRST_TILE[0], gameworld.START[1] - REGION_FIRST_TILE[1])

# Ground: underlay 0 plain, 1 textured (mapgen.UNDERLAYS); the overlays of
# the shape field and the roofs (written here, archive 2 group 4).
PLAIN_UNDERLAY, TEXTURED_UNDERLAY = 0, 1
OVERLAYS = [{"id": 20, "colour": 0xA06030FF, "texture": -1, "scale": 1.0, "value": 8},
            {"id": 21, "colour": 0x909090FF, "texture": 5, "scale": 1.0, "value": 8},
            {"id": 22, "colour": 0x8A2020FF, "texture": -1, "scale": 1.0, "value": 8}]
SHAPE_OVERLAY, TEXTURED_OVERLAY, ROOF_OVERLAY = 20, 21, 22
# An earthy ground colour (hue 7, saturation 3, lightness 60-78).
GROUND_HSL = (7 << 10) | (3 << 7) | 60
# The floors of the upper storeys: level 1 green, 2 orange, 3 yellow
# (hue, saturation 7, lightness 60), so that a picture tells them apart.
LEVEL_HSL = {1: (21 << 10) | (7 << 7) | 60, 2: (5 << 10) | (7 << 7) | 70, 3: (10 << 10) | (7 << 7) | 70}
ROOF_HSL = (0 << 10) | (6 << 7) | 40
ROOF_KINDS = ("overlay", "underlay", "both")

# Locations: one definition per shape 0-22, each the cube (model 1); the
# walls of the buildings are the test world's wall (mapgen.HOUSE_WALL) and
# the one-level buildings' roofs its roof slab (mapgen.HOUSE_ROOF_SLAB).
SHAPE_LOCATION_BASE = 300
SHAPES = range(23)

CROWD_PLAYERS = 4
CROWD_NPCS = 4
CROWD_PILES = 3
CROWD_FIRST_INDEX = 100  # player indices of the crowds, a fresh range per seed
NPC_FIRST_INDEX = 0x0200
NPC_DEFINITION = 8  # the test world's "Sentry" (the cube)
STACKABLE_ITEM, UNSTACKABLE_ITEM = 8, 4
CAMERAS = 6
# How far east the local player steps to stand outside its house (two tiles
# past the house's east wall).
OUTSIDE_STEPS = 5


def block_square(seed_index):
    return (FIRST_SQUARE[0] + SQUARES_PER_SIDE * seed_index, FIRST_SQUARE[1])


def location_definitions():
    """One location a shape, each the cube: opcode 1 (one shape, one model), end."""
    return {SHAPE_LOCATION_BASE + s: mapgen.location_models(s, 1) + b"\x00" for s in SHAPES}


class Block:
    """One seed's world: tiles by block coordinates (0..127 on each axis)."""

    def __init__(self, seed, seed_index):
        self.seed = seed
        self.index = seed_index
        rng = random.Random(seed)
        self.rng = rng
        # Hills away from the crowd's ground and the house over the player.
        self.hills = []
        for _ in range(rng.randint(2, 4)):
            while True:
                cx, cz = rng.randint(4, 90), rng.randint(4, 90)
                if abs(cx - 42) > 14 or abs(cz - 42) > 14:
                    break
            self.hills.append((cx, cz, rng.randint(6, 12), rng.randint(12, 40)))
        self.flat_base = rng.randint(4, 8)
        # The shape field: 12 shapes x 4 rotations x {with, without
        # underlay} x {plain, textured}, in 16 columns of 12 rows.
        self.field = (rng.randint(60, 66), rng.randint(60, 66))
        self.buildings = []
        self.levels = {}  # (level, bx, bz) -> tile dict
        self.placements = []  # block coordinates
        self.bridge = None
        self._buildings(rng)
        self._bridge(rng)
        self._locations(rng)
        self._crowd(rng)
        self._cameras(rng)

    # --- ground ---------------------------------------------------------------
    def height_byte(self, bx, bz):
        h = self.flat_base + (bx * 3 + bz * 5 + self.seed) % 3
        for cx, cz, radius, top in self.hills:
            d2 = (bx - cx) ** 2 + (bz - cz) ** 2
            if d2 < radius * radius:
                h += top * (radius * radius - d2) // (radius * radius)
        return h

    def corner_height(self, level, bx, bz):
        """The level build's corner height at block tile (bx, bz): level 0
        from its height byte; an upper level stands on the level below
        (960 over it for height byte 0, else 32 a step)."""
        h0 = mapgen.corner_height(self.height_byte(bx, bz), False)
        for lv in range(1, level + 1):
            t = self.levels.get((lv, bx, bz))
            h = t["height"] if t is not None else 0
            h0 += 960 if h == 0 else h * 32
        return h0

    def centre_height(self, level, bx, bz):
        return sum(self.corner_height(level, bx + dx, bz + dz) for dx in (0, 1) for dz in (0, 1)) // 4

    def field_tile(self, bx, bz):
        fx, fz = bx - self.field[0], bz - self.field[1]
        if not (0 <= fx < 16 and 0 <= fz < 12):
            return None
        n = fz * 16 + fx  # 0..191
        shape, rotation = (n // 4) % 12, n % 4
        with_underlay = (n // 48) % 2 == 0
        textured = n // 96 == 1
        return shape, rotation, with_underlay, textured

    def level0(self, bx, bz):
        r = 0x01
        if any(b["x0"] <= bx <= b["x1"] and b["z0"] <= bz <= b["z1"] and b["levels"] >= 2 for b in self.buildings):
            r |= 0x08  # flag 4: the level above is this tile's roof
        t = {"r": r, "height": self.height_byte(bx, bz), "underlay": (bx // 7 + bz // 5) % 2,
             "hsl": GROUND_HSL + (bx * 7 + bz * 3) % 18}
        field = self.field_tile(bx, bz)
        if field is not None:
            shape, rotation, with_underlay, textured = field
            if not with_underlay:
                t.pop("underlay")
                t.pop("hsl")
            t["overlay"] = TEXTURED_OVERLAY if textured else SHAPE_OVERLAY
            t["shape_byte"] = shape << 2 | rotation
        return t

    def tile(self, level, bx, bz):
        if level == 0:
            return self.level0(bx, bz)
        return self.levels.get((level, bx, bz), {"r": 0, "height": 0})

    # --- buildings --------------------------------------------------------------
    def _buildings(self, rng):
        # The house over the player first, then three more round the crowd's ground.
        px, pz = PLAYER_TILE
        sites = [(px - 2, pz - 2, 5, 5)]
        # Within the ground the client shows in full round the player (the
        # region's edge is 16 tiles away from them at least).
        spots = [(16, 24), (54, 22), (16, 52), (52, 54), (24, 22), (30, 54)]
        rng.shuffle(spots)
        for sx, sz in spots[:3]:
            sites.append((sx, sz, rng.randint(4, 6), rng.randint(4, 6)))
        for i, (x0, z0, w, d) in enumerate(sites):
            # Over the seeds the house over the player takes each roof kind
            # and two to four levels in turn; the others every level count.
            levels = [4, 3, 2, 1][(i + self.index) % 4] if i > 0 else 2 + self.index % 3
            roof = ROOF_KINDS[(i + self.index + (1 if i > 0 else 0)) % 3]
            b = {"x0": x0, "z0": z0, "x1": x0 + w - 1, "z1": z0 + d - 1, "levels": levels, "roof": roof,
                 "over_player": i == 0}
            self.buildings.append(b)
            self._building_tiles(b)

    def _building_tiles(self, b):
        top = b["levels"] - 1  # the roof's level (a one-level building has roof locations)
        for level in range(1, top + 1):
            # Upper storeys step in by one tile a level on the east and
            # north, so every storey shows a strip of its own floor from
            # outside; the roof covers the top storey's tiles.
            for bx in range(b["x0"], b["x1"] + 1 - (level - 1)):
                for bz in range(b["z0"], b["z1"] + 1 - (level - 1)):
                    roofed_above = level < top
                    r = 0x01 | (0x08 if roofed_above else 0)
                    if level < top:
                        t = {"r": r, "height": 0, "underlay": PLAIN_UNDERLAY, "hsl": LEVEL_HSL[level]}
                    elif b["roof"] == "overlay":
                        t = {"r": r, "height": 0, "overlay": ROOF_OVERLAY, "shape_byte": 0}
                    elif b["roof"] == "underlay":
                        t = {"r": r, "height": 0, "underlay": PLAIN_UNDERLAY, "hsl": ROOF_HSL}
                    else:
                        t = {"r": r, "height": 0, "underlay": PLAIN_UNDERLAY, "hsl": ROOF_HSL,
                             "overlay": ROOF_OVERLAY, "shape_byte": 0}
                    self.levels[(level, bx, bz)] = t
        for level in range(0, max(top, 1)):
            x1 = b["x1"] - max(level - 1, 0) if level > 0 else b["x1"]
            z1 = b["z1"] - max(level - 1, 0) if level > 0 else b["z1"]
            for p in mapgen.edge_walls(mapgen.HOUSE_WALL, level, (b["x0"], x1), (b["z0"], z1)):
                self.placements.append(p)
        if top == 0:
            for bx in range(b["x0"], b["x1"] + 1):
                for bz in range(b["z0"], b["z1"] + 1):
                    self.placements.append({"id": mapgen.HOUSE_ROOF_SLAB, "level": 0, "x": bx, "y": bz, "type": 12,
                                            "rotation": 0})

    def _bridge(self, rng):
        x0, z0 = rng.randint(70, 76), rng.randint(20, 30)
        self.bridge = {"x0": x0, "z0": z0, "x1": x0 + 2, "z1": z0 + 6}
        for bx in range(x0, x0 + 3):
            for bz in range(z0, z0 + 7):
                if (1, bx, bz) not in self.levels:
                    self.levels[(1, bx, bz)] = {"r": 0x05, "height": 4, "underlay": PLAIN_UNDERLAY,
                                                "hsl": mapgen.BRIDGE_HSL}

    def _inside_building(self, bx, bz, margin=1):
        return any(b["x0"] - margin <= bx <= b["x1"] + margin and b["z0"] - margin <= bz <= b["z1"] + margin
                   for b in self.buildings)

    def _locations(self, rng):
        """Every shape in every rotation, on the hills' slopes where there are."""
        taken = set()
        for shape in SHAPES:
            for rotation in range(4):
                for _ in range(200):
                    cx, cz, radius, _ = rng.choice(self.hills)
                    bx, bz = cx + rng.randint(-radius, radius), cz + rng.randint(-radius, radius)
                    if 1 <= bx < 86 and 1 <= bz < 86 and (bx, bz) not in taken and not self._inside_building(bx, bz):
                        break
                taken.add((bx, bz))
                self.placements.append({"id": SHAPE_LOCATION_BASE + shape, "level": 0, "x": bx, "y": bz,
                                        "type": shape, "rotation": rotation})
        self.location_tiles = taken

    # --- crowd ------------------------------------------------------------------
    def _crowd(self, rng):
        px, pz = PLAYER_TILE
        free = [(x, z) for x in range(px + 6, px + 15, 2) for z in range(pz - 8, pz + 9, 2)
                if not self._inside_building(x, z, 2) and (x, z) not in self.location_tiles and
                self.field_tile(x, z) is None]
        rng.shuffle(free)
        need = CROWD_PLAYERS + CROWD_NPCS + CROWD_PILES + 1
        assert len(free) >= need, "seed %d: no room for the crowd" % self.seed
        self.players = [{"index": CROWD_FIRST_INDEX + self.index * 16 + i, "tile": free.pop()}
                        for i in range(CROWD_PLAYERS)]
        self.npcs = [{"index": NPC_FIRST_INDEX + self.index * 16 + i, "tile": free.pop()} for i in range(CROWD_NPCS)]
        self.piles = [{"tile": free.pop(), "items": [(STACKABLE_ITEM, rng.randint(2, 500)), (UNSTACKABLE_ITEM, 1),
                                                    (UNSTACKABLE_ITEM, 1)]} for _ in range(CROWD_PILES)]
        # The player that walks between two pictures: one tile east, two north.
        walker = self.players[0]
        wx, wz = walker["tile"]
        self.walk = [(1, 1), (0, 1)]
        walker["walked_to"] = (wx + 1, wz + 2)

    def _cameras(self, rng):
        xs = [e["tile"][0] for e in self.players + self.npcs + self.piles]
        zs = [e["tile"][1] for e in self.players + self.npcs + self.piles]
        cx, cz = (min(xs) + max(xs)) / 2.0, (min(zs) + max(zs)) / 2.0
        self.cameras = []
        for i in range(CAMERAS):
            yaw = (i * 360.0 / CAMERAS + rng.uniform(-20.0, 20.0))
            distance = rng.uniform(6.0, 8.0)  # tiles
            import math
            ex = cx + distance * math.cos(math.radians(yaw))
            ez = cz + distance * math.sin(math.radians(yaw))
            self.cameras.append({"eye": [int(ex * 512), int(ez * 512)], "eye_height": rng.randint(3600, 5200),
                                 "focus": [int(cx * 512 + 256), int(cz * 512 + 256)], "focus_height": 0,
                                 "yaw_degrees": round(yaw, 2)})

    # --- files --------------------------------------------------------------------
    def square_files(self, qx, qz):
        """Terrain and locations of the block's square (qx, qz), 0 or 1 each."""
        ox, oz = qx * 64, qz * 64
        levels = {}
        used = {0} | {lv for (lv, _, _) in self.levels}
        for level in sorted(used):
            levels[level] = (lambda lv: lambda x, z: self.tile(lv, ox + x - 1, oz + z - 1))(level)
        terrain = mapgen.terrain_file(levels)
        placed = []
        for p in self.placements:
            if ox <= p["x"] < ox + 64 and oz <= p["y"] < oz + 64:
                q = dict(p)
                q["x"] -= ox
                q["y"] -= oz
                placed.append(q)
        return terrain, mapgen.location_file(placed)

    def squares(self):
        """(group id, files) of the block's squares in the map archive."""
        sx0, sz0 = block_square(self.index)
        out = []
        for qx in range(SQUARES_PER_SIDE):
            for qz in range(SQUARES_PER_SIDE):
                terrain, locations = self.square_files(qx, qz)
                sx, sz = sx0 + qx, sz0 + qz
                out.append((sx | (sz << 7), [(0, locations), (5, terrain),
                                             (6, mapgen.world_environment_file(50, 50)),
                                             (7, mapgen.light_file([])), (8, mapgen.volume_file([]))]))
        return out

    # --- packets ----------------------------------------------------------------------
    def region_packet(self):
        """Packet 48 (no player list) round the test world's centre chunk,
        whose chunk grid names this block's chunks: region chunk (400 + c,
        400 + r) shows block chunk (c, r) on every level."""
        sx0, sz0 = block_square(self.index)
        columns = rows = BLOCK_TILES // 8
        cx, cy = REGION_CENTRE_CHUNK
        b = Bits()
        b.raw(5, 5, (cx & 0xFF) + 128, cx >> 8, (cy & 0xFF) + 128, cy >> 8, 0, 1)
        b.u16(REGION_BASE_CHUNK[0]).u16(REGION_BASE_CHUNK[1]).raw(columns, rows)
        for level in range(4):
            for column in range(columns):
                for row in range(rows):
                    b.bits(1, 1).bits((level << 24) | ((sx0 * 8 + column) << 14) | ((sz0 * 8 + row) << 3), 26)
        return frame(48, b.b)

    def world_tile(self, tile):
        return [REGION_FIRST_TILE[0] + tile[0], REGION_FIRST_TILE[1] + tile[1]]


def crowd_packets(blocks):
    """Per block, in order, the control lines that (a) bring its region,
    (b) bring its crowd, (c) walk its walker, (d) take the crowd away; the
    player updates follow one player view through all blocks."""
    view = gameworld.PlayerView()
    view.observe_update()
    px, pz = gameworld.START[0], gameworld.START[1]
    out = []
    look = gameworld.appearance_block("Crowd")
    for block in blocks:
        enters = {}
        blocks_of = {}
        for p in block.players:
            x, z = block.world_tile(p["tile"])
            enters[p["index"]] = (x, z, 0)
            blocks_of[p["index"]] = look
        arrive = [view.update(enters=enters, blocks=blocks_of)]
        b = Bits().bits(0, 8)
        for n in block.npcs:
            x, z = block.world_tile(n["tile"])
            gamepeer.new_npc(b, n["index"], 0, x - px, NPC_DEFINITION, 4, z - pz, 1, 0)
        b.bits(0xFFFF, 16)
        arrive.append(frame(7, b.b))
        base = (gameworld.region_base(REGION_CENTRE_CHUNK))
        for pile in block.piles:
            x, z = block.world_tile(pile["tile"])
            records = [gameworld.item_add(x, z, item, quantity) for item, quantity in pile["items"]]
            arrive.append(gameworld.zone_batch(base, x, z, 0, records))
        walker = block.players[0]["index"]
        walks = [view.update(moves={walker: step}) for step in block.walk]
        # The local player steps out of its house, east past its wall, and back in.
        out_steps = [view.update(moves={view.local_index: (1, 0)}) for _ in range(OUTSIDE_STEPS)]
        in_steps = [view.update(moves={view.local_index: (-1, 0)}) for _ in range(OUTSIDE_STEPS)]
        b = Bits().bits(len(block.npcs), 8)
        for _ in block.npcs:
            b.bits(1, 1).bits(3, 2)
        b.bits(0xFFFF, 16)
        leave = [frame(7, b.b), view.update(leaves=[p["index"] for p in block.players])]
        for pile in block.piles:
            x, z = block.world_tile(pile["tile"])
            records = [gameworld.item_remove(x, z, item) for item, _ in pile["items"]]
            leave.append(gameworld.zone_batch(base, x, z, 0, records))
        # The crowd without its players, for a world whose own players the
        # game world moves (its player updates are its own).
        npcs_and_piles = gamepeer.script_text(arrive[1:])
        out.append({"region": gamepeer.script_text([block.region_packet()]), "npcs_and_piles": npcs_and_piles,
                    "arrive": gamepeer.script_text(arrive),
                    "walk": [gamepeer.script_text([w]) for w in walks],
                    "step_out": [gamepeer.script_text([w]) for w in out_steps],
                    "step_in": [gamepeer.script_text([w]) for w in in_steps],
                    "leave": gamepeer.script_text(leave)})
    return out


def describe(seeds):
    blocks = [Block(seed, i) for i, seed in enumerate(seeds)]
    packets = crowd_packets(blocks)
    out = []
    for block, lines in zip(blocks, packets):
        def at(tile, level=0):
            return {"x": block.world_tile(tile)[0] * 512 + 256, "z": block.world_tile(tile)[1] * 512 + 256,
                    "height": block.centre_height(level, tile[0], tile[1])}
        entities = ([dict(at(p["tile"]), kind="player", index=p["index"]) for p in block.players] +
                    [dict(at(n["tile"]), kind="npc", index=n["index"]) for n in block.npcs] +
                    [dict(at(p["tile"]), kind="pile", index=i) for i, p in enumerate(block.piles)])
        buildings = []
        for b in block.buildings:
            top = b["levels"] - 1
            # A tile of each storey's floor that the storey above leaves
            # open (the east strip), and the roof's middle.
            storeys = []
            for level in range(1, top):
                strip = (b["x1"] - (level - 1), (b["z0"] + b["z1"] - (level - 1)) // 2)
                storeys.append(dict(at(strip, level), level=level))
            mid = ((b["x0"] + b["x1"] - max(top - 1, 0)) // 2, (b["z0"] + b["z1"] - max(top - 1, 0)) // 2)
            roof = dict(at(mid, top), level=top)
            if top == 0:
                roof["height"] += 200
            buildings.append({"levels": b["levels"], "roof": b["roof"], "over_player": b["over_player"],
                              "storeys": storeys, "roof_middle": roof,
                              "tiles": [block.world_tile((b["x0"], b["z0"])), block.world_tile((b["x1"], b["z1"]))]})
        walker = block.players[0]
        cameras = []
        for c in block.cameras:
            cameras.append({"eye_x": c["eye"][0] + REGION_FIRST_TILE[0] * 512,
                            "eye_z": c["eye"][1] + REGION_FIRST_TILE[1] * 512, "eye_height": c["eye_height"],
                            "focus_x": c["focus"][0] + REGION_FIRST_TILE[0] * 512,
                            "focus_z": c["focus"][1] + REGION_FIRST_TILE[1] * 512})
        # Tile corners on both sides of the squares' shared edges, where the
        # ground stands exactly at the corner heights.
        checks = [{"x": block.world_tile(t)[0] * 512, "z": block.world_tile(t)[1] * 512,
                   "height": block.corner_height(0, t[0], t[1]), "tile": block.world_tile(t)}
                  for t in ((10, 10), (63, 40), (64, 40), (65, 40), (40, 63), (40, 64), (40, 65), (64, 64))]
        out.append({"seed": block.seed, "square": list(block_square(block.index)), "entities": entities,
                    "walker": {"index": walker["index"], "from": at(walker["tile"]), "to": at(walker["walked_to"])},
                    "player_tile": block.world_tile(PLAYER_TILE),
                    "outside_tile": block.world_tile((PLAYER_TILE[0] + OUTSIDE_STEPS, PLAYER_TILE[1])),
                    "buildings": buildings, "cameras": cameras, "ground_checks": checks,
                    "lowest_ground": min(block.corner_height(0, x, z) for x in range(0, 88) for z in range(0, 88)),
                    "packets": lines})
    return out


def add_to_content(content, seeds):
    """The blocks' squares (archive 5), their location definitions (archive
    16, group 0) and overlays (archive 2, group 4) added to a cache's content."""
    import worldkinds
    squares = dict(content.get(5, []))
    for i, seed in enumerate(seeds):
        squares.update(Block(seed, i).squares())
    content[5] = sorted(squares.items())
    worldkinds.put_files(content, 16, 0, location_definitions())
    worldkinds.put_files(content, 2, 4, {o["id"]: mapgen.overlay_file(o) for o in OVERLAYS})


# --- selfcheck ----------------------------------------------------------------------

def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got, want))

    block = Block(7, 0)
    # The terrain files read back whole with the format's reader, each
    # level block 66 x 66 tiles.
    files = {}
    for qx in range(2):
        for qz in range(2):
            terrain, _ = block.square_files(qx, qz)
            grids, pos = {}, 0
            while pos < len(terrain):
                level = terrain[pos]
                pos += 1
                grid = []
                for _ in range(66 * 66):
                    t, pos = mapgen.read_tile(terrain, pos)
                    grid.append(t)
                grids[level] = grid
            check("square %d,%d read whole" % (qx, qz), pos, len(terrain))
            files[(qx, qz)] = grids
    # Shared edges: column 65 of a square is column 1 of its east
    # neighbour, column 64 its column 0; the same for rows.
    def tile(q, level, x, z):
        return files[q][level][x * 66 + z]
    for level in files[(0, 0)]:
        for i in range(66):
            check("east edge %d" % i, (tile((0, 0), level, 65, i), tile((0, 0), level, 64, i)),
                  (tile((1, 0), level, 1, i), tile((1, 0), level, 0, i)))
            check("north edge %d" % i, (tile((0, 0), level, i, 65), tile((0, 0), level, i, 64)),
                  (tile((0, 1), level, i, 1), tile((0, 1), level, i, 0)))
    # Every shape in every rotation, with and without an underlay, plain
    # and textured, in the shape field.
    seen = set()
    for (qx, qz), grids in files.items():
        for x in range(1, 65):
            for z in range(1, 65):
                t = grids[0][x * 66 + z]
                if t.get("overlay", -1) >= 0 and "shape_byte" in t and t["overlay"] != ROOF_OVERLAY:
                    seen.add((t["shape_byte"] >> 2, t["shape_byte"] & 3, t["underlay"] >= 0,
                              t["overlay"] == TEXTURED_OVERLAY))
    check("shape field", len(seen), 12 * 4 * 2 * 2)
    # The format's examples: a shaped overlay-only tile, and the level
    # build's corner heights (5 -> 160, 1 -> 0, 0 -> 960; a level over 160
    # with height byte 0 stands at 1120).
    check("shaped tile", mapgen.tile_bytes({"r": 0x0E, "height": 9, "overlay": 4, "shape_byte": 7}),
          bytes([0x0E, 9, 0x00, 0x05, 0x07]))
    check("corner heights", [mapgen.corner_height(h, False) for h in (5, 1, 0)], [160, 0, 960])
    b = Block(1, 0)
    b.levels = {(1, 3, 3): {"r": 1, "height": 0}}
    b.height_byte = lambda x, z: 5
    check("upper level height", b.corner_height(1, 3, 3), 1120)
    # Buildings: one of each level count 1-4 over the seeds, roofs of each kind.
    kinds = set()
    for seed in range(1, 9):
        for bld in Block(seed, seed - 1).buildings:
            kinds.add((bld["levels"], bld["roof"]))
    check("building levels", sorted({k[0] for k in kinds}), [1, 2, 3, 4])
    check("roof kinds", sorted({k[1] for k in kinds}), sorted(ROOF_KINDS))
    # A roofed storey carries flag 4 (R bit 3), a bridge tile flag 2 (R bit 2).
    house = block.buildings[0]
    t = block.tile(0, house["x0"], house["z0"])
    check("roofed ground", (t["r"] >> 1) & 7, 4)
    br = block.bridge
    t = block.tile(1, br["x0"], br["z0"])
    check("bridge tile", ((t["r"] >> 1) & 7, t["height"]), (2, 4))
    # Locations: every shape 0-22 in every rotation, defined.
    placed = {(p["type"], p["rotation"]) for p in block.placements if p["id"] >= SHAPE_LOCATION_BASE}
    check("location shapes", len(placed), 23 * 4)
    check("shape definition", location_definitions()[SHAPE_LOCATION_BASE + 10], bytes([1, 1, 10, 1, 0, 1, 0]))
    # The crowd: every entity on a tile of its own.
    tiles = [p["tile"] for p in block.players] + [n["tile"] for n in block.npcs] + [p["tile"] for p in block.piles]
    check("crowd tiles", len(set(tiles)), len(tiles))
    # The region packet: 8 header bytes, then 4 levels x 16 x 16 chunk entries of 27 bits.
    opcode, body = block.region_packet()
    check("region packet", (opcode, len(body)), (48, 2 + 8 + 4 + 2 + (4 * 16 * 16 * 27 + 7) // 8))
    d = describe([3, 4])
    check("described seeds", [s["seed"] for s in d], [3, 4])
    check("cameras", len(d[0]["cameras"]), CAMERAS)
    for f in failures:
        print("FAIL", f)
    print("seededworld selfcheck:", "ok" if not failures else "%d failures" % len(failures))
    return 1 if failures else 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("describe")
    p.add_argument("--seeds", required=True)
    p.add_argument("--out", required=True)
    sub.add_parser("selfcheck")
    args = parser.parse_args(argv)
    if args.command == "selfcheck":
        return selfcheck()
    seeds = [int(s) for s in args.seeds.split(",") if s]
    with open(args.out, "w") as f:
        json.dump({"seeds": describe(seeds)}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
