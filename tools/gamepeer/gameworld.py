"""The server's side of the local test world while a client plays in it.

A `GameWorld` keeps what a game server knows about one logged-in player and
the world around it, answers the client's packets and, once per game tick
(`TICK_SECONDS`), says which packets the server sends. The login peer
(tools/loginpeer --game-world) feeds it the client's packets and sends what
it answers; `python3 gameworld.py selfcheck` checks the packet writers
against the formats' own examples and plays the movement logic through.

Features (each switched on by name in the set given to the world):

  walk         a walk order (client packet 14: flag byte, tile x 16-bit
               big-endian with 128 added to the low byte, tile y 16-bit
               little-endian) sets the local player's path to that tile (a
               straight line, diagonal steps first, kept inside the test
               world's two map squares); every tick one step goes out in a
               player update (packet 1: a local record of move type 1 with
               the step's direction)
  visitor      a second player ("Visitor", index VISITOR_INDEX) comes into
               view next to the local player with an appearance, walks a
               few tiles, says VISITOR_CHAT in public chat (packet 30) and
               leaves the view again; the visit repeats every VISIT_TICKS
  items        the frame's "Drop" option (client packet 102 for component
               12:7) drops one cube (item 8) on the local player's tile, a
               zone batch (packet 106) with an item-add record; the ground
               item's "Take" (client packet 61, the item's third option)
               takes it away again (a zone batch with an item-remove
               record)
  dialogue     an NPC's first option (client packet 11, "Talk-to") opens
               the dialogue page (interface 14 of tools/defgen) into the
               frame's dialogue layer (12:19, packet 55) and sets its text
               component 14:1 to the page's line (packet 34,
               DIALOGUE_TEXTS); each continue the client sends on that
               text (client packet 110) opens the next page the same way,
               until the last (DIALOGUE_PAGES) closes it (packet 45)
  region       a step that brings the local player within REGION_MARGIN
               tiles of the loaded area's edge sends the region rebuild
               (packet 48, no player list) centred on the player's chunk
  camera       walking onto LOOKOUT_TILE plays the camera sequence: the
               camera's eye and focus move to tiles near the player, the
               angles are set, then, CAMERA_HOLD_TICKS later, the camera
               follows the player again (packets 66, 5, 117, 111)
  environment  crossing from one map square into the other (x 3264) sends
               the environment override (packet 138) of the square entered:
               its two colours and a transition of ENVIRONMENT_BLEND

One more feature is not part of "all", since it needs the crowded town's
cache (tools/defgen cache --crowd) and fills the view:

  crowd        a town round the local player: on tick CROWD_ARRIVAL_TICK
               CROWD_NPCS NPCs of the ten crowd characters (packet 7) and
               CROWD_PLAYERS players of the five crowd looks (packet 1,
               each with an appearance) come into view on a grid round the
               player, and CROWD_PILES piles of CROWD_PILE_ITEMS items are
               dropped near it (one zone batch of item-add records per
               pile); from then on every one of them walks one tile a tick
               along its own track of CROWD_TRACK tiles east and back, so
               that they cross the edges of the camera's view, and every
               CROWD_TURNOVER_TICKS one tenth of them (in turn) leaves the
               client's view and comes back at its track's start the tick
               after

The world logs (through the `log` function it is given) one record per
thing it does: "walk_request" (x, y, path length), "walk_step" (x, y),
"visitor" (phase: arrive, step, chat, leave; x, y), "item_drop" and
"item_take" (item, x, y), "item_take_missed", "dialogue_open",
"dialogue_page" (page), "dialogue_close", "region_change" (centre chunk x,
y; base x, y), "camera_sequence" (start or reset) and "environment"
(square) and "crowd" (npcs, players, piles on arrival; leave and enter
with the indices of a turnover). Standard library only; shares no code
with the client.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gamepeer  # noqa: E402
from gamepeer import Bits, P, frame  # noqa: E402

FEATURES = ("walk", "visitor", "items", "dialogue", "region", "camera", "environment")
# Features "all" leaves out.
OWN_FEATURES = ("crowd",)
TICK_SECONDS = 0.6

LOCAL_INDEX = 5
# Where the test world's player enters (tools/gamepeer test_world_region),
# as tile x and y of the walk orders: the packed coordinate's second field
# (bits 14-27) is the tile x, its first (bits 0-13) the tile y.
START = (3232, 3240, 0)
# The test world's two map squares: x 3200-3327, y 3200-3263.
WORLD_BOUNDS = (3200, 3327, 3200, 3263)
# The region size of the region rebuild's kind 1 (size code 4), in tiles.
REGION_TILES = 104
REGION_MARGIN = 16
START_CENTRE_CHUNK = (404, 404)

VISITOR_INDEX = 12
VISITOR_NAME = "Visitor"
VISITOR_CHAT = "Hello there!"
VISIT_TICKS = 40
# Tick numbers of a visit: arrival, the steps (east, east, north), the chat
# line and the departure.
VISIT_PLAN = {2: "arrive", 4: (1, 0), 5: (1, 0), 6: (0, 1), 8: "chat", 14: "leave"}
# Where the visitor comes into view, relative to the local player.
VISITOR_OFFSET = (-2, 2)

GROUND_ITEM = 8
DROP_COMPONENT = 12 << 16 | 7
TAKE_OPCODE = 61

DIALOGUE_LAYER = 12 << 16 | 19
DIALOGUE_INTERFACE = 14
DIALOGUE_TEXT = DIALOGUE_INTERFACE << 16 | 1
DIALOGUE_TEXTS = ("Welcome to the valley.", "The river runs east, past the house.", "Safe travels!")
DIALOGUE_PAGES = len(DIALOGUE_TEXTS)

LOOKOUT_TILE = (3236, 3236)
CAMERA_HOLD_TICKS = 10

SQUARE_BORDER_X = 3264
# Per map square (x >> 6, y >> 6): colour A, colour B (0xRRGGBB).
ENVIRONMENTS = {(50, 50): (0xFFF0D0, 0x80A0C0), (51, 50): (0xC0C8FF, 0x404860)}
ENVIRONMENT_BLEND = 50

# The crowded town (tools/defgen cache --crowd: CROWD_CHARACTERS and the
# body kits of CROWD_LOOKS there).
CROWD_ARRIVAL_TICK = 2
CROWD_NPCS = 150
CROWD_NPC_INDEX = 0x0200
CROWD_CHARACTERS = 40
CROWD_CHARACTER_COUNT = 10
CROWD_PLAYERS = 50
CROWD_PLAYER_INDEX = 20
CROWD_LOOKS = 5
CROWD_PILES = 20
CROWD_PILE_ITEMS = 50
CROWD_PILE_KINDS = (8, 4)  # the cube and the textured cube of tools/defgen
CROWD_TRACK = 4
CROWD_TURNOVER_TICKS = 10
# NPC walk directions (packet 7): east and west.
NPC_EAST, NPC_WEST = 2, 6

# Player movement directions, one tile (x offset, y offset) -> 3-bit code.
RING1 = {(-1, -1): 0, (0, -1): 1, (1, -1): 2, (-1, 0): 3, (1, 0): 4, (-1, 1): 5, (0, 1): 6, (1, 1): 7}


def sign(v):
    return (v > 0) - (v < 0)


def straight_path(start, target, bounds=WORLD_BOUNDS):
    """The tiles from `start` (excluded) to `target`, one step at a time:
    diagonal steps while both coordinates differ, then straight ones. The
    target is first kept inside `bounds` (x min, x max, y min, y max)."""
    tx = min(max(target[0], bounds[0]), bounds[1])
    ty = min(max(target[1], bounds[2]), bounds[3])
    x, y = start
    path = []
    while (x, y) != (tx, ty):
        x += sign(tx - x)
        y += sign(ty - y)
        path.append((x, y))
    return path


def decode_walk(payload):
    """Client packet 14: flag, tile x (16-bit big-endian, low byte + 128),
    tile y (16-bit little-endian)."""
    if len(payload) != 5:
        raise ValueError("a walk order has 5 bytes, not %d" % len(payload))
    return payload[0], (payload[1] << 8) | ((payload[2] - 128) & 0xFF), payload[3] | (payload[4] << 8)


def decode_npc_option(payload):
    """Client packets 11, 109, 33, 97, 64, 45: NPC index (16-bit big-endian,
    low byte + 128), flag."""
    return (payload[0] << 8) | ((payload[1] - 128) & 0xFF), payload[2]


def decode_ground_item_option(payload):
    """Ground-item options (7 bytes): item id 16-bit big-endian with 128 added
    to the low byte; flag byte + 128; tile y 16-bit little-endian; tile x
    16-bit little-endian with 128 added to the low byte."""
    item = (payload[0] << 8) | ((payload[1] - 128) & 0xFF)
    y = payload[3] | (payload[4] << 8)
    x = ((payload[5] - 128) & 0xFF) | (payload[6] << 8)
    return item, x, y


def decode_component_option(payload):
    """Interface component options (8 bytes): the item shown (16-bit
    big-endian with 128 added to the low byte; 0xFFFF none), the child index
    (16-bit little-endian with 128 added to the low byte; 0xFFFF the component
    itself), the component uid with its 16-bit halves swapped (bits 8-15,
    0-7, 24-31, 16-23)."""
    item = (payload[0] << 8) | ((payload[1] - 128) & 0xFF)
    child = ((payload[2] - 128) & 0xFF) | (payload[3] << 8)
    uid = (payload[4] << 8) | payload[5] | (payload[6] << 24) | (payload[7] << 16)
    return item, child, uid


def skip_count(b, n):
    """The skip count of n more players after the current one."""
    if n == 0:
        b.bits(0, 2)
    elif n < 32:
        b.bits(1, 2).bits(n, 5)
    elif n < 256:
        b.bits(2, 2).bits(n, 8)
    else:
        b.bits(3, 2).bits(n, 11)


class PlayerView:
    """What the client knows of the 2047 player slots, as a server keeps it to
    write player updates: which players are shown (have an entity), which
    were skipped by the last update, and each record's region and level."""

    def __init__(self, local_index=LOCAL_INDEX):
        self.local_index = local_index
        self.shown = {local_index}
        self.skipped_last = set()
        # Outside players' coarse positions, as the player-list set-up gives them (region 0, 0).
        self.region = {i: (0, 0, 0) for i in range(1, 2048)}

    def observe_update(self, everyone_else_skipped=True):
        """Accounts for a player update that did not come from this view (the
        entry sequence's one, which names the local player and skips all
        others): the others are skipped, the local player is not."""
        if everyone_else_skipped:
            self.skipped_last = set(range(1, 2048)) - {self.local_index}

    def update(self, moves=None, enters=None, leaves=(), blocks=None):
        """Packet 1 for one tick. `moves` maps a shown index to its one-tile
        step (dx, dy); `enters` maps an index not shown to (x, y, level) where
        it comes into view; `leaves` are shown indices that go; `blocks` maps
        indices to their update block bytes (mask first)."""
        moves, enters, blocks = moves or {}, enters or {}, dict(blocks or {})
        skipped_now = set()
        flagged = []
        b = Bits()
        local = [i for i in range(1, 2048) if i in self.shown]
        outside = [i for i in range(1, 2048) if i not in self.shown]
        passes = ([i for i in local if i not in self.skipped_last], [i for i in local if i in self.skipped_last],
                  [i for i in outside if i in self.skipped_last], [i for i in outside if i not in self.skipped_last])
        for number, members in enumerate(passes):
            active = lambda i: (i in moves or i in leaves or i in blocks) if number < 2 else i in enters
            position = 0
            while position < len(members):
                index = members[position]
                if not active(index):
                    run = 1
                    while position + run < len(members) and not active(members[position + run]) and run < 2048:
                        run += 1
                    b.bits(0, 1)
                    skip_count(b, run - 1)
                    skipped_now.update(members[position:position + run])
                    position += run
                    continue
                b.bits(1, 1)
                if number < 2:
                    self.local_record(b, index, moves.get(index), index in leaves, index in blocks, flagged)
                else:
                    self.enter_record(b, index, enters[index], index in blocks, flagged)
                    skipped_now.add(index)
                position += 1
            b.align()
        for index in enters:
            self.shown.add(index)
        for index in leaves:
            self.shown.discard(index)
        self.skipped_last = skipped_now
        for index in flagged:
            b.u16(0).raw(*blocks[index])
        return frame(1, b.b)

    def local_record(self, b, index, step, leaving, has_block, flagged):
        if has_block:
            flagged.append(index)
        b.bits(1 if has_block else 0, 1)
        if leaving and not has_block and index != self.local_index:
            b.bits(0, 2).bits(0, 1)  # leaves the view, no outside record after it
            return
        if step is None:
            b.bits(0, 2)
            return
        b.bits(1, 2).bits(RING1[step], 3).bits(0, 1)

    def enter_record(self, b, index, where, has_block, flagged):
        x, y, level = where
        region_x, region_y, record_level = self.region[index]
        b.bits(0, 2)
        moved = (x >> 6, y >> 6) != (region_x, region_y) or level != record_level
        b.bits(1 if moved else 0, 1)
        if moved:
            # An outside record of type 3 first: the level and region deltas.
            v = (((level - record_level) & 3) << 16) | (((x >> 6) - region_x) & 0xFF) << 8 | (((y >> 6) - region_y) & 0xFF)
            b.bits(3, 2).bits(v, 20)
            self.region[index] = (x >> 6, y >> 6, level)
        b.bits(x & 63, 6).bits(y & 63, 6).bits(1 if has_block else 0, 1)
        if has_block:
            flagged.append(index)

    def left_at(self, index, x, y, level):
        """The client keeps the region of a player that left the view."""
        self.region[index] = (x >> 6, y >> 6, level)


def region_rebuild(centre_chunk, with_player_list=False, local=START):
    """Packet 48: the test world's chunk grid (base chunk 400, 400; 16 x 8
    chunks on 4 levels, every chunk of the two squares as itself) around
    `centre_chunk`; with the player list only on the first after a login."""
    b = Bits()
    if with_player_list:
        x, y, level = local
        b.bits((level << 28) | (x << 14) | y, 30)
        for _ in range(2046):
            b.bits(0, 20)
    cx, cy = centre_chunk
    b.raw(5, 5, (cx & 0xFF) + 128, cx >> 8, (cy & 0xFF) + 128, cy >> 8, 0, 1)
    b.u16(400).u16(400).raw(16, 8)
    for level in range(4):
        for column in range(16):
            for row in range(8):
                b.bits(1, 1).bits((level << 24) | ((400 + column) << 14) | ((400 + row) << 3), 26)
    return frame(48, b.b)


def region_base(centre_chunk):
    """The region's first tile on each axis: (centre chunk - size / 16) * 8."""
    return tuple((c - REGION_TILES // 16) * 8 for c in centre_chunk)


def zone_batch(base, x, y, level, records):
    """Packet 106 naming the zone of tile (x, y) relative to the map `base`
    (level + 128; x offset in zones as a signed byte; y offset negated),
    then the sub-packets, each (sub-opcode, bytes)."""
    zx, zy = (x - base[0]) // 8, (y - base[1]) // 8
    body = P().u8(level + 128).u8(zx).u8(-zy)
    for sub, data in records:
        body.u8(sub)
        body.b += bytes(data)
    return frame(106, body.b)


def position_byte(x, y):
    return ((x & 7) << 4) | (y & 7)


def item_add(x, y, item, quantity=1):
    """Zone sub-packet 4 (ground item add): position, quantity 16-bit
    big-endian with 128 added to the low byte, item id little-endian."""
    return 4, P().u8(position_byte(x, y)).u16(quantity + 128).u8(item).u8(item >> 8).b


def item_remove(x, y, item):
    """Zone sub-packet 5 (ground item remove): item id 16-bit big-endian, position."""
    return 5, P().u16(item).u8(position_byte(x, y)).b


def public_chat(index, text):
    """Packet 30: player index, effects 0, sender kind 0, the text."""
    return frame(30, P().u16(index).u16(0).u8(0).chat(text).b)


def open_sub_interface(interface_id, layer):
    """Packet 55: the interface id (16-bit little-endian, low byte + 128)
    opened into `layer` (the uid little-endian), the other fields zero."""
    return frame(55, P().le16plus(interface_id).u32(0).u8(0).le32(layer).le32(0).o2301(0).o2301(0).b)


def set_component_text(uid, text):
    """Packet 34: the component uid (bytes of bits 16-23, 24-31, 0-7, 8-15), the text."""
    return frame(34, P().o1032(uid).text(text).b)


def dialogue_page(page):
    """The dialogue opened (again) with page `page` (1-based) on its text."""
    return [open_sub_interface(DIALOGUE_INTERFACE, DIALOGUE_LAYER),
            set_component_text(DIALOGUE_TEXT, DIALOGUE_TEXTS[page - 1])]


def close_sub_interface(layer):
    return frame(45, P().u32(layer).b)


def camera_eye(dx, dy, height):
    """Packet 66: x and y tile offsets from the region base, each sent as 128
    minus the offset; a speed byte p (128 minus); the height in units of
    four, 16-bit big-endian; a speed byte q (plus 128)."""
    return frame(66, bytes([(128 - dx) & 0xFF, (128 - dy) & 0xFF, 128 - 0, height >> 8, height & 0xFF, 128 + 0]))


def camera_focus(dx, dy, height):
    """Packet 5: a speed byte q (128 minus), the y offset negated, the x
    offset as 128 minus it, the height (units of four) 16-bit little-endian,
    a speed byte p."""
    return frame(5, bytes([128 - 0, (-dy) & 0xFF, (128 - dx) & 0xFF, height & 0xFF, height >> 8, 0]))


def camera_angles(yaw, pitch):
    """Packet 117: yaw little-endian with 128 added to the low byte, pitch big-endian."""
    return frame(117, bytes([((yaw & 0xFF) + 128) & 0xFF, yaw >> 8, pitch >> 8, pitch & 0xFF]))


def camera_reset():
    return frame(111, bytes([0]))


def environment_override(colour_a, colour_b, duration):
    """Packet 138: the 64-bit flags (bit 0 colour A, bit 6 colour B), each
    colour a 32-bit big-endian 0xRRGGBB, then the transition duration."""
    flags = (1 << 0) | (1 << 6)
    return frame(138, struct.pack(">QIIH", flags, colour_a, colour_b, duration))


def appearance_block(name, kit=0):
    """A player update block with the appearance (mask 0x80; its length
    negated, then the record), wearing body kit `kit` in slot 0."""
    look = gamepeer.appearance(name, kit, gamepeer.TEST_WORLD_ANIMATION_SET)
    return [0x80, (256 - len(look)) & 0xFF] + list(look)


def npc_update(known, moves, leaves, enters, local):
    """Packet 7 for one tick. `known` is the client's NPC list in its order
    (indices); `moves` maps a known index to its walk direction; `leaves`
    are known indices that go (kind 3); `enters` lists (index, definition,
    x, y) added at those tiles, relative to `local` (x, y). No update
    blocks. Answers the packet and the new list."""
    b = Bits().bits(len(known), 8)
    kept = []
    for index in known:
        if index in leaves:
            b.bits(1, 1).bits(3, 2)
            continue
        kept.append(index)
        if index in moves:
            b.bits(1, 1).bits(1, 2).bits(moves[index], 3).bits(0, 1)
        else:
            b.bits(0, 1)
    for index, definition, x, y in enters:
        gamepeer.new_npc(b, index, 0, x - local[0], definition, 2, y - local[1], 1, 0)
        kept.append(index)
    b.bits(0xFFFF, 16)
    return frame(7, b.b), kept


class Crowd:
    """The crowded town's walkers as the server keeps them: each NPC and
    player has its track's start tile and its step along the track."""

    def __init__(self, local):
        lx, ly = local[0], local[1]
        # NPCs on a 15 x 10 grid from 15 tiles west and 14 south of the
        # player, two tiles apart east-west and three north-south: every
        # one starts within the NPC record's reach (-16 to 15 tiles).
        self.npc_start = {CROWD_NPC_INDEX + i: (lx - 15 + (i % 15) * 2, ly - 14 + (i // 15) * 3)
                          for i in range(CROWD_NPCS)}
        self.players_start = {CROWD_PLAYER_INDEX + i: (lx - 13 + (i % 10) * 3, ly - 11 + (i // 10) * 5)
                              for i in range(CROWD_PLAYERS)}
        self.step = {}  # index (NPC or player) -> steps taken along its track since its start
        self.npcs = []  # the client's NPC list, in its order
        self.returning = ([], [])  # (NPC indices, player indices) that left last tick

    @staticmethod
    def definition(index):
        return CROWD_CHARACTERS + (index - CROWD_NPC_INDEX) % CROWD_CHARACTER_COUNT

    @staticmethod
    def look(index):
        return (index - CROWD_PLAYER_INDEX) % CROWD_LOOKS

    def where(self, index, start):
        """The tile of a walker `step` steps along its track: CROWD_TRACK
        east, then as many west, again and again."""
        n = self.step.get(index, 0) % (2 * CROWD_TRACK)
        offset = n if n <= CROWD_TRACK else 2 * CROWD_TRACK - n
        return start[0] + offset, start[1]

    def walk(self, index, start):
        """One step along the track: answers the step's (dx, dy)."""
        before = self.where(index, start)
        self.step[index] = self.step.get(index, 0) + 1
        after = self.where(index, start)
        return after[0] - before[0], after[1] - before[1]

    def piles(self, base, level, local):
        """The zone batches of the piles: a 5 x 4 grid of tiles round the
        player, three tiles apart, each with CROWD_PILE_ITEMS items."""
        out = []
        for i in range(CROWD_PILES):
            x, y = local[0] - 7 + (i % 5) * 3, local[1] - 5 + (i // 5) * 3
            records = [item_add(x, y, CROWD_PILE_KINDS[(i + j) % len(CROWD_PILE_KINDS)], j + 1)
                       for j in range(CROWD_PILE_ITEMS)]
            out.append(zone_batch(base, x, y, level, records))
        return out


class GameWorld:
    def __init__(self, features, log):
        unknown = set(features) - set(FEATURES) - set(OWN_FEATURES)
        if unknown:
            raise ValueError("unknown game world features: %s" % ", ".join(sorted(unknown)))
        self.features = set(features)
        self.log = log
        self.x, self.y, self.level = START
        self.path = []
        self.view = PlayerView()
        self.view.observe_update()
        self.centre = START_CENTRE_CHUNK
        self.ticks = 0
        self.visitor = None  # (x, y) while shown
        self.dropped = []  # (x, y, item) on the ground, dropped by the player
        self.page = 0  # the dialogue page shown, 0 for none
        self.camera_until = None
        self.square = (self.x >> 6, self.y >> 6)
        self.crowd = None  # the crowded town, once it has come

    # --- the client's packets ---------------------------------------------
    def client_packet(self, opcode, payload):
        """The packets the server answers a client packet with (bytes after
        the opcode as the client sent them, length prefix excluded)."""
        if opcode == 14 and "walk" in self.features:
            flag, x, y = decode_walk(payload)
            self.path = straight_path((self.x, self.y), (x, y))
            self.log({"event": "walk_request", "x": x, "y": y, "flag": flag, "path": len(self.path)})
            return []
        if opcode == 11 and "dialogue" in self.features:
            npc, _ = decode_npc_option(payload)
            self.page = 1
            self.log({"event": "dialogue_open", "npc": npc, "text": DIALOGUE_TEXTS[0]})
            return dialogue_page(1)
        if opcode == 110 and "dialogue" in self.features and self.page:
            self.page += 1
            if self.page > DIALOGUE_PAGES:
                self.page = 0
                self.log({"event": "dialogue_close"})
                return [close_sub_interface(DIALOGUE_LAYER)]
            self.log({"event": "dialogue_page", "page": self.page, "text": DIALOGUE_TEXTS[self.page - 1]})
            return dialogue_page(self.page)
        if opcode == 102 and "items" in self.features:
            _, _, uid = decode_component_option(payload)
            if uid == DROP_COMPONENT:
                self.dropped.append((self.x, self.y, GROUND_ITEM))
                self.log({"event": "item_drop", "item": GROUND_ITEM, "x": self.x, "y": self.y})
                return [zone_batch(region_base(self.centre), self.x, self.y, self.level,
                                   [item_add(self.x, self.y, GROUND_ITEM)])]
            return []
        if opcode == TAKE_OPCODE and "items" in self.features:
            item, x, y = decode_ground_item_option(payload)
            if (x, y, item) in self.dropped:
                self.dropped.remove((x, y, item))
            elif (item, x, y) != (gamepeer.TEST_WORLD_GROUND_ITEM["id"], gamepeer.TEST_WORLD_GROUND_ITEM["x"],
                                  gamepeer.TEST_WORLD_GROUND_ITEM["y"]):
                self.log({"event": "item_take_missed", "item": item, "x": x, "y": y})
                return []
            self.log({"event": "item_take", "item": item, "x": x, "y": y})
            return [zone_batch(region_base(self.centre), x, y, self.level, [item_remove(x, y, item)])]
        return []

    # --- one game tick ------------------------------------------------------
    def tick(self):
        """The packets of the next game tick."""
        self.ticks += 1
        out = []
        moves, enters, leaves, blocks = {}, {}, [], {}
        crossed = None
        if self.path:
            nx, ny = self.path.pop(0)
            moves[LOCAL_INDEX] = (nx - self.x, ny - self.y)
            self.x, self.y = nx, ny
            self.log({"event": "walk_step", "x": nx, "y": ny})
            square = (nx >> 6, ny >> 6)
            if square != self.square:
                self.square = square
                crossed = square
        chat = None
        if "visitor" in self.features:
            phase = VISIT_PLAN.get(self.ticks % VISIT_TICKS)
            if phase == "arrive" and self.visitor is None:
                vx, vy = self.x + VISITOR_OFFSET[0], self.y + VISITOR_OFFSET[1]
                self.visitor = (vx, vy)
                enters[VISITOR_INDEX] = (vx, vy, self.level)
                blocks[VISITOR_INDEX] = appearance_block(VISITOR_NAME)
                self.log({"event": "visitor", "phase": "arrive", "x": vx, "y": vy})
            elif isinstance(phase, tuple) and self.visitor is not None:
                self.visitor = (self.visitor[0] + phase[0], self.visitor[1] + phase[1])
                moves[VISITOR_INDEX] = phase
                self.log({"event": "visitor", "phase": "step", "x": self.visitor[0], "y": self.visitor[1]})
            elif phase == "chat" and self.visitor is not None:
                chat = public_chat(VISITOR_INDEX, VISITOR_CHAT)
                self.log({"event": "visitor", "phase": "chat", "text": VISITOR_CHAT})
            elif phase == "leave" and self.visitor is not None:
                leaves.append(VISITOR_INDEX)
                self.view.left_at(VISITOR_INDEX, self.visitor[0], self.visitor[1], self.level)
                self.log({"event": "visitor", "phase": "leave", "x": self.visitor[0], "y": self.visitor[1]})
                self.visitor = None
        npc_packet = None
        if "crowd" in self.features:
            npc_packet = self.crowd_tick(moves, enters, leaves, blocks)
        if moves or enters or leaves:
            out.append(self.view.update(moves, enters, leaves, blocks))
        if npc_packet is not None:
            out.append(npc_packet)
        if self.crowd is not None and self.ticks == CROWD_ARRIVAL_TICK:
            out += self.crowd.piles(region_base(self.centre), self.level, (self.x, self.y))
        if chat:
            out.append(chat)
        if LOCAL_INDEX in moves:
            out += self.after_step(crossed)
        if self.camera_until is not None and self.ticks >= self.camera_until:
            self.camera_until = None
            self.log({"event": "camera_sequence", "phase": "reset"})
            out.append(camera_reset())
        return out

    def crowd_tick(self, moves, enters, leaves, blocks):
        """The crowd's part of the tick: the players' moves, arrivals and
        departures go into the tick's player update (the dicts and list
        given); answers the tick's NPC update, or None before the crowd has
        come."""
        if self.ticks < CROWD_ARRIVAL_TICK:
            return None
        local = (self.x, self.y)
        if self.crowd is None:
            crowd = self.crowd = Crowd(local)
            for index, start in crowd.players_start.items():
                enters[index] = (start[0], start[1], self.level)
                blocks[index] = appearance_block("Walker %d" % index, crowd.look(index))
            packet, crowd.npcs = npc_update([], {}, (), [(i, crowd.definition(i), s[0], s[1])
                                                         for i, s in crowd.npc_start.items()], local)
            self.log({"event": "crowd", "phase": "arrive", "npcs": len(crowd.npc_start),
                      "players": len(crowd.players_start), "piles": CROWD_PILES})
            return packet
        crowd = self.crowd
        npc_enters = []
        back_npcs, back_players = crowd.returning
        for index in back_npcs:
            crowd.step[index] = 0
            start = crowd.npc_start[index]
            npc_enters.append((index, crowd.definition(index), start[0], start[1]))
        for index in back_players:
            crowd.step[index] = 0
            start = crowd.players_start[index]
            enters[index] = (start[0], start[1], self.level)
            blocks[index] = appearance_block("Walker %d" % index, crowd.look(index))
        crowd.returning = ([], [])
        turn = (self.ticks - CROWD_ARRIVAL_TICK) // CROWD_TURNOVER_TICKS
        turnover = (self.ticks - CROWD_ARRIVAL_TICK) % CROWD_TURNOVER_TICKS == 0
        npc_leaves = set()
        npc_moves = {}
        for index in crowd.npcs:
            if index in back_npcs:
                continue
            if turnover and (index - CROWD_NPC_INDEX) % 10 == turn % 10:
                npc_leaves.add(index)
                continue
            dx, _ = crowd.walk(index, crowd.npc_start[index])
            npc_moves[index] = NPC_EAST if dx > 0 else NPC_WEST
        for index, start in crowd.players_start.items():
            if index in back_players or index not in self.view.shown:
                continue
            if turnover and (index - CROWD_PLAYER_INDEX) % 10 == turn % 10:
                leaves.append(index)
                x, y = crowd.where(index, start)
                self.view.left_at(index, x, y, self.level)
                continue
            moves[index] = crowd.walk(index, start)
        if npc_leaves or any(i in leaves for i in crowd.players_start):
            crowd.returning = (sorted(npc_leaves), [i for i in leaves if i in crowd.players_start])
            self.log({"event": "crowd", "phase": "leave", "npcs": crowd.returning[0],
                      "players": crowd.returning[1]})
        if npc_enters or back_players:
            self.log({"event": "crowd", "phase": "enter", "npcs": [e[0] for e in npc_enters],
                      "players": list(back_players)})
        packet, crowd.npcs = npc_update(crowd.npcs, npc_moves, npc_leaves, npc_enters, local)
        return packet

    def after_step(self, crossed):
        out = []
        if "region" in self.features:
            bx, by = region_base(self.centre)
            near_edge = (self.x - bx < REGION_MARGIN or bx + REGION_TILES - self.x <= REGION_MARGIN or
                         self.y - by < REGION_MARGIN or by + REGION_TILES - self.y <= REGION_MARGIN)
            if near_edge:
                self.centre = (self.x >> 3, self.y >> 3)
                base = region_base(self.centre)
                self.log({"event": "region_change", "chunk_x": self.centre[0], "chunk_y": self.centre[1],
                          "base_x": base[0], "base_y": base[1]})
                out.append(region_rebuild(self.centre))
        if "camera" in self.features and (self.x, self.y) == LOOKOUT_TILE and self.camera_until is None:
            bx, by = region_base(self.centre)
            self.camera_until = self.ticks + CAMERA_HOLD_TICKS
            self.log({"event": "camera_sequence", "phase": "start"})
            out += [camera_eye(self.x - bx - 4, self.y - by - 4, 150), camera_focus(self.x - bx, self.y - by, 12),
                    camera_angles(0x300, 0x100)]
        if "environment" in self.features and crossed in ENVIRONMENTS:
            colour_a, colour_b = ENVIRONMENTS[crossed]
            self.log({"event": "environment", "square": list(crossed)})
            out.append(environment_override(colour_a, colour_b, ENVIRONMENT_BLEND))
        return out


def parse_features(text):
    """"all", "none"/"" or a comma-separated list of FEATURES."""
    text = text.strip()
    if text == "all":
        return set(FEATURES)
    if text in ("", "none"):
        return set()
    return {name.strip() for name in text.split(",") if name.strip()}


# --- self-check ------------------------------------------------------------
class BitReader:
    """Reads the player update's bit part as a client does, most significant
    bit first, written here from the format alone."""

    def __init__(self, data):
        self.data = data
        self.bit = 0

    def bits(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | ((self.data[self.bit >> 3] >> (7 - (self.bit & 7))) & 1)
            self.bit += 1
        return v

    def align(self):
        self.bit = (self.bit + 7) // 8 * 8


RING1_OFFSETS = {code: offset for offset, code in RING1.items()}


def read_player_update(data, shown, skipped_last, region):
    """Decodes packet 1 against the client's view (`shown`, `skipped_last`,
    `region`: index -> (rx, ry, level)); answers the events and the new
    skipped set, and updates `shown` and `region` in place."""
    r = BitReader(data)
    events = []
    skipped_now = set()
    local = [i for i in range(1, 2048) if i in shown]
    outside = [i for i in range(1, 2048) if i not in shown]
    passes = ([i for i in local if i not in skipped_last], [i for i in local if i in skipped_last],
              [i for i in outside if i in skipped_last], [i for i in outside if i not in skipped_last])
    flagged, entered, left = [], [], []
    for number, members in enumerate(passes):
        skip = 0
        for index in members:
            if skip > 0:
                skip -= 1
                skipped_now.add(index)
                continue
            if r.bits(1) == 0:
                code = r.bits(2)
                skip = (0, r.bits(5) if code == 1 else 0, r.bits(8) if code == 2 else 0,
                        r.bits(11) if code == 3 else 0)[code]
                skipped_now.add(index)
                continue
            if number < 2:
                if r.bits(1):
                    flagged.append(index)
                    move = r.bits(2)
                else:
                    move = r.bits(2)
                    if move == 0:
                        if index != LOCAL_INDEX:
                            left.append(index)
                            if r.bits(1):
                                raise AssertionError("no outside record follows a departure here")
                        continue
                if move == 1:
                    code, two = r.bits(3), r.bits(1)
                    if two:
                        raise AssertionError("the peer walks, it does not run")
                    events.append(("step", index, RING1_OFFSETS[code]))
                elif move:
                    raise AssertionError("move type %d not written by the peer" % move)
            else:
                if r.bits(2) != 0:
                    raise AssertionError("only enter records are written")
                if r.bits(1):
                    if r.bits(2) != 3:
                        raise AssertionError("the nested record moves the region")
                    v = r.bits(20)
                    rx, ry, level = region[index]
                    region[index] = ((rx + (v >> 8)) & 0xFF, (ry + v) & 0xFF, (level + (v >> 16)) & 3)
                lx, ly, block = r.bits(6), r.bits(6), r.bits(1)
                if block:
                    flagged.append(index)
                rx, ry, level = region[index]
                events.append(("enter", index, (rx * 64 + lx, ry * 64 + ly, level)))
                entered.append(index)
                skipped_now.add(index)
        if skip:
            raise AssertionError("a skip count runs past the end of pass %d" % (number + 1))
        r.align()
    shown.update(entered)
    shown.difference_update(left)
    position = r.bit // 8
    for index in flagged:
        position += 2
        mask = data[position]
        if mask != 0x80:
            raise AssertionError("only appearance blocks are written")
        length = (-data[position + 1]) & 0xFF
        events.append(("appearance", index, bytes(data[position + 2:position + 2 + length])))
        position += 2 + length
    if position != len(data):
        raise AssertionError("%d bytes after the update blocks" % (len(data) - position))
    events += [("leave", index, None) for index in left]
    return events, skipped_now


NPC_DIRECTIONS = {2: (1, 0), 6: (-1, 0)}


def read_npc_update(data, known, tiles, local):
    """Decodes packet 7 (no update blocks) against the client's NPC list
    `known`: answers the new list and the steps walked; `tiles` (index ->
    (definition, (x, y))) follows the NPCs, added ones relative to `local`."""
    r = BitReader(data)
    count = r.bits(8)
    if count != len(known):
        raise AssertionError("the update names %d known NPCs, the client knows %d" % (count, len(known)))
    kept, steps = [], 0
    for index in known:
        if r.bits(1) == 0:
            kept.append(index)
            continue
        kind = r.bits(2)
        if kind == 3:
            continue
        if kind != 1:
            raise AssertionError("the crowd only walks and leaves")
        direction, block = r.bits(3), r.bits(1)
        if block:
            raise AssertionError("the crowd sends no update blocks")
        definition, (x, y) = tiles[index]
        dx, dy = NPC_DIRECTIONS[direction]
        tiles[index] = (definition, (x + dx, y + dy))
        kept.append(index)
        steps += 1
    while True:
        index = r.bits(16)
        if index == 0xFFFF:
            break
        _level, dx, definition, _facing, dy, _jump, block = (r.bits(2), r.bits(5), r.bits(15), r.bits(3), r.bits(5),
                                                             r.bits(1), r.bits(1))
        signed = lambda v: v - 32 if v >= 16 else v  # noqa: E731
        tiles[index] = (definition, (local[0] + signed(dx), local[1] + signed(dy)))
        kept.append(index)
    if (r.bit + 7) // 8 != len(data):
        raise AssertionError("%d bytes after the NPC records" % (len(data) - (r.bit + 7) // 8))
    return kept, steps


def walk_order(x, y):
    """Client packet 14 as the client writes it (flag 0)."""
    return bytes([0, x >> 8, ((x & 0xFF) + 128) & 0xFF, y & 0xFF, y >> 8])


def take_order(item, x, y):
    """A ground-item option as the client writes it (flag 0, menu closed)."""
    return bytes([item >> 8, ((item & 0xFF) + 128) & 0xFF, 128, y & 0xFF, y >> 8, ((x & 0xFF) + 128) & 0xFF, x >> 8])


def selfcheck():
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append("%s: got %r, expected %r" % (what, got, expected))

    # Walk orders: tile x 0x0C35 is sent as 0C B5, tile y 0x0C35 as 35 0C.
    check("walk order", decode_walk(bytes.fromhex("000cb5350c")), (0, 0x0C35, 0x0C35))
    check("walk order with the flag", decode_walk(bytes.fromhex("010cb5350c"))[0], 1)
    check("NPC option of index 0x0107", decode_npc_option(bytes.fromhex("018700")), (0x0107, 0))
    # Ground-item option: item 8 (00 88), flag 0 (80), y 3229 LE (9d 0c), x 3238 LE with + 128 (26 0c).
    check("ground item option", decode_ground_item_option(bytes.fromhex("0088809d0c260c")), (8, 3238, 3229))
    check("component option of 12:7", decode_component_option(bytes.fromhex("ff7f7fff0007000c")),
          (0xFFFF, 0xFFFF, DROP_COMPONENT))
    for start, target, expected in [((3240, 3232), (3243, 3233), [(3241, 3233), (3242, 3233), (3243, 3233)]),
                                    ((3240, 3232), (3240, 3232), []),
                                    ((3240, 3232), (3240, 3230), [(3240, 3231), (3240, 3230)]),
                                    ((3320, 3240), (3400, 3240), [(x, 3240) for x in range(3321, 3328)])]:
        check("path %r -> %r" % (start, target), straight_path(start, target), expected)

    # The region rebuild: bytes 2-3 of 80 0C are centre chunk x 3072, whose region starts at 24528.
    opcode, body = region_rebuild((3072, 404))
    check("region rebuild opcode", opcode, 48)
    check("centre chunk bytes", body[2 + 2:2 + 4].hex(), "800c")
    check("region base", region_base((3072, 404))[0], 24528)
    check("region rebuild length", len(body) - 2, 14 + (4 * 16 * 8 * 27 + 7) // 8)
    check("region rebuild header", body[2:4].hex() + body[8:16].hex(), "0505" + "0001019001901008")
    with_list = region_rebuild(START_CENTRE_CHUNK, with_player_list=True)
    check("the entry's region rebuild is the game peer's", with_list, gamepeer.test_world_region())

    # Zone batch: the world's starting item written like the game peer writes it.
    item = gamepeer.TEST_WORLD_GROUND_ITEM
    check("item add batch", zone_batch((3184, 3184), item["x"], item["y"], 0, [item_add(item["x"], item["y"], item["id"])]),
          gamepeer.test_world_ground_item())
    check("item remove", item_remove(3238, 3229, 8), (5, bytes.fromhex("000865")))
    # Camera: x byte 128 is offset 0; y byte FF (negated) is offset 1.
    check("camera eye", camera_eye(0, 0, 100)[1].hex(), "8080800064" + "80")
    check("camera focus", camera_focus(1, 1, 25)[1].hex(), "80ff7f190000")
    check("camera angles", camera_angles(0x210, 256)[1].hex(), "90020100")
    check("environment", environment_override(0x112233, 0x445566, 50)[1].hex(),
          "12" + "0000000000000041" + "00112233" + "00445566" + "0032")
    check("public chat", public_chat(12, "hi")[1].hex(), "08000c000000" + "02" + "6869")

    # Movement: a walk three tiles east and one north, tick by tick, read back as a client reads it.
    logged = []
    world = GameWorld({"walk", "region", "environment", "camera"}, logged.append)
    shown, skipped, regions = {LOCAL_INDEX}, set(range(1, 2048)) - {LOCAL_INDEX}, {i: (0, 0, 0) for i in range(1, 2048)}
    world.client_packet(14, walk_order(START[0] + 3, START[1] + 1))
    client = [START[0], START[1]]
    for _ in range(5):
        for opcode, body in world.tick():
            if opcode == 1:
                events, skipped = read_player_update(body[2:], shown, skipped, regions)
                for kind, index, value in events:
                    if kind == "step" and index == LOCAL_INDEX:
                        client[0] += value[0]
                        client[1] += value[1]
    check("walk end", tuple(client), (START[0] + 3, START[1] + 1))
    check("walk records", [r["event"] for r in logged], ["walk_request"] + ["walk_step"] * 3)
    # Walking east to the other square: the environment changes at x 3264, the region near the edge.
    world.client_packet(14, walk_order(3290, START[1] + 1))
    sent = []
    for _ in range(60):
        for opcode, body in world.tick():
            sent.append(opcode)
            if opcode == 1:
                events, skipped = read_player_update(body[2:], shown, skipped, regions)
                for kind, index, value in events:
                    if kind == "step":
                        client[0] += value[0]
                        client[1] += value[1]
    check("walk east end", tuple(client), (3290, START[1] + 1))
    regions_logged = [r for r in logged if r["event"] == "region_change"]
    check("one region change", [(r["chunk_x"], r["base_x"]) for r in regions_logged], [(3272 >> 3, (409 - 6) * 8)])
    check("environment records", [r["square"] for r in logged if r["event"] == "environment"], [[51, 50]])
    check("packets of the walk east", sorted(set(sent)), [1, 48, 128 + 10])
    # A walk across the lookout tile plays the camera sequence and resets it.
    world = GameWorld({"walk", "camera"}, logged.append)
    world.client_packet(14, walk_order(*LOOKOUT_TILE))
    sent = [opcode for _ in range(20) for opcode, _ in world.tick()]
    check("camera sequence", [o for o in sent if o != 1], [66, 5, 117, 111])

    # The visitor arrives next to the player, walks, chats and leaves; each update reads back.
    logged = []
    world = GameWorld({"visitor", "walk"}, logged.append)
    shown, skipped, regions = {LOCAL_INDEX}, set(range(1, 2048)) - {LOCAL_INDEX}, {i: (0, 0, 0) for i in range(1, 2048)}
    seen = []
    for tick in range(VISIT_TICKS * 2):
        if tick == 5:
            world.client_packet(14, walk_order(START[0] - 2, START[1]))
        for opcode, body in world.tick():
            if opcode == 1:
                events, skipped = read_player_update(body[2:], shown, skipped, regions)
                seen += [(kind, index, value if kind != "appearance" else VISITOR_NAME.encode() in value)
                         for kind, index, value in events]
            elif opcode == 30:
                seen.append(("chat", (body[1] << 8) | body[2], body[7:].decode()))
    arrive = (START[0] + VISITOR_OFFSET[0], START[1] + VISITOR_OFFSET[1], 0)
    visit = [("enter", VISITOR_INDEX, arrive), ("appearance", VISITOR_INDEX, True), ("step", VISITOR_INDEX, (1, 0)),
             ("step", VISITOR_INDEX, (1, 0)), ("step", VISITOR_INDEX, (0, 1)), ("chat", VISITOR_INDEX, VISITOR_CHAT),
             ("leave", VISITOR_INDEX, None)]
    visitor_events = [e for e in seen if e[1] == VISITOR_INDEX]
    check("first visit", visitor_events[:len(visit)], visit)
    check("second visit enters where the first left the region", visitor_events[len(visit)][0], "enter")
    check("local steps during the visits", [e for e in seen if e[1] == LOCAL_INDEX], [("step", LOCAL_INDEX, (-1, 0))] * 2)

    # Items and dialogue answer the client's packets.
    logged = []
    world = GameWorld({"items", "dialogue"}, logged.append)
    drop = world.client_packet(102, bytes.fromhex("ff7f7fff0007000c"))
    # The zone of the player's tile: 6 zones east of the base (3184) and 7 north (negated).
    check("drop", [(o, b[2:5].hex()) for o, b in drop], [(106, "8006f9")])
    check("drop record", drop[0][1][5:].hex(), "04" + "00" + "0081" + "0800")
    take = world.client_packet(61, take_order(8, START[0], START[1]))
    check("take", [b[5:].hex() for _, b in take], ["05000800"])
    check("take again", world.client_packet(61, take_order(8, START[0], START[1])), [])
    opened = world.client_packet(11, bytes.fromhex("018700"))
    check("dialogue opens", [o for o, _ in opened], [55, 34])
    # Interface 14 as 16-bit little-endian with 128 added to the low byte; the layer 12:19 little-endian.
    check("dialogue opens into its layer", opened[0][1][0:2].hex() + opened[0][1][7:11].hex(), "8e00" + "13000c00")
    # The text of 14:1: uid 0x000E0001 as bytes 0E 00 01 00, then the line.
    check("dialogue page text", opened[1][1][2:].hex(), "0e000100" + DIALOGUE_TEXTS[0].encode().hex() + "00")
    pages = [world.client_packet(110, bytes(6)) for _ in range(DIALOGUE_PAGES)]
    check("dialogue pages", [[o for o, _ in p] for p in pages], [[55, 34]] * (DIALOGUE_PAGES - 1) + [[45]])
    check("dialogue page lines", [p[1][1][6:-1].decode() for p in pages[:-1]], list(DIALOGUE_TEXTS[1:]))
    check("no page after the close", world.client_packet(110, bytes(6)), [])
    check("item and dialogue records", [r["event"] for r in logged],
          ["item_drop", "item_take", "item_take_missed", "dialogue_open", "dialogue_page", "dialogue_page",
           "dialogue_close"])
    check("features off answer nothing", GameWorld(set(), logged.append).client_packet(11, bytes.fromhex("018700")), [])

    # The crowd: every update reads back as a client reads it; after the
    # arrival the client knows every NPC and player, each walks every tick
    # but on a turnover, and the ones that left come back the tick after.
    logged = []
    world = GameWorld({"crowd"}, logged.append)
    check("the crowd is not in all", "crowd" in parse_features("all"), False)
    shown, skipped, regions = {LOCAL_INDEX}, set(range(1, 2048)) - {LOCAL_INDEX}, {i: (0, 0, 0) for i in range(1, 2048)}
    npcs, npc_tiles, player_tiles, piles = [], {}, {}, []
    npc_steps = player_steps = 0
    known_counts, shown_counts = [], []
    # Ticks 1 to 31: the arrival on tick 2, turnovers on ticks 12 and 22.
    for _ in range(CROWD_ARRIVAL_TICK + 3 * CROWD_TURNOVER_TICKS - 1):
        for opcode, body in world.tick():
            if opcode == 1:
                events, skipped = read_player_update(body[2:], shown, skipped, regions)
                for kind, index, value in events:
                    if kind == "enter":
                        player_tiles[index] = value[:2]
                    elif kind == "step":
                        player_tiles[index] = (player_tiles[index][0] + value[0], player_tiles[index][1] + value[1])
                        player_steps += 1
            elif opcode == 7:
                npcs, moved = read_npc_update(body[2:], npcs, npc_tiles, (world.x, world.y))
                npc_steps += moved
            elif opcode == 106:
                piles.append((body[2:5].hex(), body[5:].count(4)))
        known_counts.append(len(npcs))
        shown_counts.append(len(shown) - 1)
    check("crowd NPCs known after the arrival", known_counts[CROWD_ARRIVAL_TICK - 1], CROWD_NPCS)
    check("crowd players shown after the arrival", shown_counts[CROWD_ARRIVAL_TICK - 1], CROWD_PLAYERS)
    check("crowd NPCs after the turnovers", known_counts[-1], CROWD_NPCS)
    check("crowd players after the turnovers", shown_counts[-1], CROWD_PLAYERS)
    check("crowd NPC characters", sorted({d for d, _ in npc_tiles.values()}),
          list(range(CROWD_CHARACTERS, CROWD_CHARACTERS + CROWD_CHARACTER_COUNT)))
    check("a turnover takes a tenth out", min(known_counts[CROWD_ARRIVAL_TICK:]), CROWD_NPCS - CROWD_NPCS // 10)
    check("crowd piles", len(piles), CROWD_PILES)
    check("every NPC stays on its track", all(abs(t[1][1] - world.crowd.npc_start[i][1]) == 0 and
                                              0 <= t[1][0] - world.crowd.npc_start[i][0] <= CROWD_TRACK
                                              for i, t in npc_tiles.items()), True)
    check("every player stays on its track", all(t[1] == world.crowd.players_start[i][1] and
                                                 0 <= t[0] - world.crowd.players_start[i][0] <= CROWD_TRACK
                                                 for i, t in player_tiles.items()), True)
    # 29 ticks of walking: each walker walks but on the tick it leaves and the one it comes back.
    walking = 3 * CROWD_TURNOVER_TICKS - 1
    check("crowd NPC steps", npc_steps, CROWD_NPCS * walking - 2 * 2 * (CROWD_NPCS // 10))
    check("crowd player steps", player_steps, CROWD_PLAYERS * walking - 2 * 2 * (CROWD_PLAYERS // 10))
    for line in failures:
        print("FAIL " + line)
    print("gameworld selfcheck: %s" % ("%d failures" % len(failures) if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] != ["selfcheck"]:
        sys.exit("usage: gameworld.py selfcheck")
    sys.exit(selfcheck())
