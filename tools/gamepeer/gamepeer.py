#!/usr/bin/env python3
"""Local game server that streams game-state packets to a logged-in client.

Written from the server's side of the game protocol: it encodes a scripted
sequence of state packets (the top-level interface, item containers, variables, skills, friends and
ignore lists, the chat channel, group settings and channels, keyed tables,
the player group and chat lines), or the world around the player (the
region rebuild, NPCs and players coming into view, walking and turning,
items dropped and taken, a location changed, a projectile) in their wire
forms, and hands them to the
lobby peer (tools/lobbypeer), which keys every connection with the session
words as a world login does and sends the sequence enciphered with its own
stream. Fixed-size packets carry no length; the others a one- or two-byte
length prefix as the packet table gives.

  gamepeer.py --scenario game|state|requests|world|camera|interfaces|sound|dialogue|pacing_arrival|pacing
      |customised|customised_leave|hostile_world|effect_handover
      |customised_player_arrival|effect_handover_customised_player
      [--session w0,w1,w2,w3] [lobby peer options]
  gamepeer.py --scenario NAME --print [--mutate SEED --rounds N]

prints READY like the lobby peer (it is the lobby peer from then on), or
with --print only the script ("opcode:hex;..."). With --mutate, --print
gives N lines instead, each the scenario's packets as a hostile server
would send them: a few bytes of each packet's body (never its length
prefix, so the framing holds) replaced by random or extreme values, from a
random generator seeded with SEED, so that a run can be played again.

Chat texts use the code in which every character has an 8-bit code equal to
its byte value, so a compressed text is its length (a smart value) followed
by the plain bytes. Standard library only; shares no code with the client.
"""

import argparse
import os
import struct
import sys

# Size codes: -1 one-byte length, -2 two-byte length, else the fixed size.
SIZES = {
    98: -2, 72: -2, 20: 3, 19: 6, 125: 6, 57: -2, 41: 6, 119: -2, 88: -2, 16: -2, 83: -2, 31: -2,
    85: -2, 86: -2, 164: -2, 162: -2, 190: 6, 151: -2, 174: -2, 173: -1, 80: -2, 37: -1, 152: -1,
    120: 2, 74: 1, 70: -1, 116: -2, 140: -2,
    48: -2, 7: -2, 1: -2, 106: -2, 28: 3, 11: 3, 124: 2, 17: 20,
    168: -2, 95: 10, 66: 6, 5: 6, 117: 4, 61: 0, 111: 1, 49: 0, 18: -2, 36: -2, 33: 19,
    55: 23, 34: -2, 4: 6, 39: -1, 102: 10, 81: -1, 22: 8, 56: 8, 77: 8, 45: 4, 97: 25, 30: -1,
    105: 5, 53: 10, 131: 12, 159: 2, 10: 5, 128: 4, 123: 6, 38: 2, 0: 1, 14: 21, 47: -1, 132: 8, 181: -2, 138: -1,
    51: 12,
}

# Packets whose bytes after the first n (length prefix and plain fields) the
# lobby peer enciphers with its stream: the open-address texts.
PLAIN_PREFIX = {36: 3, 181: 2}


class P:
    def __init__(self):
        self.b = bytearray()

    def u8(self, v):
        self.b.append(v & 0xFF)
        return self

    def u16(self, v):
        self.b += struct.pack(">H", v & 0xFFFF)
        return self

    def u32(self, v):
        self.b += struct.pack(">I", v & 0xFFFFFFFF)
        return self

    # The interface packets' mixed forms: little-endian, one byte sent plus
    # 128, and the two word-swapped 32-bit orders.
    def le16(self, v):
        return self.u8(v).u8(v >> 8)

    def le16plus(self, v):
        return self.u8(v + 128).u8(v >> 8)

    def le32(self, v):
        return self.le16(v).le16(v >> 16)

    def o2301(self, v):
        return self.u8(v >> 8).u8(v).u8(v >> 24).u8(v >> 16)

    def o1032(self, v):
        return self.u8(v >> 16).u8(v >> 24).u8(v).u8(v >> 8)

    def u24(self, v):
        return self.u8(v >> 16).u8(v >> 8).u8(v)

    def u64(self, v):
        self.b += struct.pack(">Q", v)
        return self

    def text(self, s):
        self.b += s.encode("latin-1") + b"\0"
        return self

    def smart(self, v):
        return self.u8(v) if v < 128 else self.u16(v + 0x8000)

    def chat(self, s):
        raw = s.encode("latin-1")
        self.smart(len(raw))
        self.b += raw
        return self

    # A message identifier: a u16 h and a 24-bit l; only the low byte of h
    # tells identifiers apart.
    def uid(self, h, l):
        return self.u16(h).u8(l >> 16).u8(l >> 8).u8(l)


class Bits:
    """Bits most significant first; byte fields start at the next whole byte."""

    def __init__(self):
        self.b = bytearray()
        self.bit = 0

    def bits(self, value, n):
        for i in range(n - 1, -1, -1):
            if self.bit == 0:
                self.b.append(0)
            if (value >> i) & 1:
                self.b[-1] |= 0x80 >> self.bit
            self.bit = (self.bit + 1) & 7
        return self

    def align(self):
        self.bit = 0
        return self

    def raw(self, *values):
        self.align()
        for v in values:
            self.b.append(v & 0xFF)
        return self

    def u16(self, v):
        return self.raw(v >> 8, v)

    def text(self, s):
        return self.raw(*s.encode("latin-1"), 0)


def frame(opcode, body):
    size = SIZES[opcode]
    if size >= 0:
        if len(body) != size:
            raise ValueError("packet %d: %d bytes, table says %d" % (opcode, len(body), size))
        return opcode, bytes(body)
    if size == -1:
        return opcode, bytes([len(body)]) + bytes(body)
    return opcode, struct.pack(">H", len(body)) + bytes(body)


def settings_v6():
    p = P().u8(1).u8(6).u8(2).u32(4).u32(0).u16(2).u8(1).text("Grp").u32(9)
    p.u8(1).u8(0xFF).u8(2).u8(3).u8(1)
    p.text("A").u8(5).u32(1).u16(2).u8(1)
    p.text("B").u8(7).u32(0).u16(0).u8(0)
    p.text("X")
    p.u16(1).u32(5).u32(42)
    return p.b


# The game frame of the test world (tools/defgen/interfaces.py): the
# top-level interface a client shows in the world.
GAME_FRAME_INTERFACE = 12


def top_level_interface(interface_id):
    """Packet 33: only the interface id (16-bit BE, the fifth field) is
    used; the other fields are filler (32-bit, byte, 32-bit, 32-bit, id,
    32-bit)."""
    return P().u32(0).u8(0).u32(0).u32(0).u16(interface_id).u32(0)


def state_scenario():
    out = []
    add = lambda opcode, p: out.append(frame(opcode, p.b if isinstance(p, P) else p))
    # Item container 93: full update with slot variables, then one slot.
    add(98, P().u16(93).u8(2).u16(2).u16(5).u8(255).u32(100000).u8(1).u16(7).u32(9).u16(0).u8(254).u8(0))
    add(72, P().u16(93).u8(0).smart(1).u16(9).u8(3))
    add(98, P().u16(4).u8(0).u16(0))
    add(20, P().u8(0).u16(4))
    # Variables: player variable 12 = 5 (bytes in the order 1 0 3 2),
    # client variable 3 = 7, client text variable 10 = "hi" (id LE, low byte + 128).
    add(19, P().u16(12).u8(0).u8(0).u8(5).u8(0))
    add(125, P().u32(7).u16(3))
    add(57, P().u8(10 + 128).u8(0).text("hi"))
    add(70, P().u16(105).u64(0x100000002))
    # Skill 0: level byte 5 (+128), experience 250, id negated.
    add(41, P().u8(5 + 128).u32(250).u8(0))
    add(120, P().u8(256 - 2).u8(256 - 1))
    add(74, P().u8(1))
    # Social lists and chat channel.
    add(119, P().u8(0).text("Ann").text("").u16(5).u8(3).u8(1).text("W5").u8(9).u32(77).text(""))
    add(88, P().u8(0).text("Eve").text("").text(""))
    add(16, P().text("Own").u8(0).text("Chan").u8(0xFF).u8(1).text("Zed").u8(0).u16(1).u8(0).text("W1"))
    # Group settings: full record at update 4, one delta at 4, a stale one.
    add(83, settings_v6())
    add(31, P().u8(1).u64(0).u32(4).u8(1).u8(255).text("C").u8(0))
    add(31, P().u8(1).u64(0).u32(4).u8(1).u8(255).text("D").u8(0))
    # Group channel of slot 1 at update 10 and its delta.
    add(85, P().u8(1).u8(2).u64(0).u64(10).text("GC").u8(0).u8(1).u8(2).u16(1).text("M").u8(1).u16(3))
    add(86, P().u8(1).u64(0).u64(10).u8(1).u8(255).text("N").u16(2).u8(3).u64(4).u8(0))
    # Keyed tables: one table, a cell, a column in front.
    add(164, P().u8(1).u32(77).u8(1).u32(10).u8(1).u32(1).u8(0xFF).u8(1).u32(5))
    add(162, P().u8(0).u8(0).u8(0).u32(8).u8(0xFF).u8(0xFF).u8(0xFF))
    add(190, P().u32(12).u8(0).u8(128))
    # Player group (zone) "Zone" at sequence 7, then one update: a name, group variable 5 set to 11,
    # its bits 4-5 set to 2, and a bit write out of range, which leaves the bits.
    add(151, P().u8(0).u8(4).u32(7).u64(1).text("Zone").u16(2).u32(3).u64(4).u16(1).text("P").u8(1).u8(0)
        .u16(0).u16(9).u8(3).u8(0).u8(0).u16(0).u16(0))
    add(174, P().u64(0).u32(7).u8(3).u8(255).text("n2").u8(12).u16(5).u32(11).u8(13).u16(1).u32(2)
        .u8(13).u16(1).u32(4).u8(0))
    # Chat: a zone line, the same identifier again (another high byte of h), a personal line from an
    # ignored sender (icon 0 checks the list) and one from another.
    add(173, P().text("Sam").uid(0x0001, 2).u8(1).u8(1).chat("hello"))
    add(173, P().text("Sam").uid(0x0101, 2).u8(1).u8(1).chat("hello again"))
    add(80, P().u8(0).text("Eve").uid(0, 3).u8(0).chat("spam"))
    add(80, P().u8(0).text("Bob").uid(0, 4).u8(0).chat("hey"))
    add(37, P().smart(5).u32(3).u8(1).text("A").text("welcome"))
    # Console commands: one the client allows, one it refuses.
    add(152, P().text("tele 0,50,50,10,10"))
    add(152, P().text("setlogin secret"))
    return out


def requests_scenario():
    out = []
    add = lambda opcode, p: out.append(frame(opcode, p.b))
    # Run client script 4711 with the arguments (5, "hello"): last argument first.
    add(116, P().text("is").text("hello").u32(5).u32(4711))
    # Two completion candidates for the console's input line.
    add(140, P().text("al").text("").u32(2).u16(2).text("alpha").text("alps"))
    return out


def float_be(v):
    return struct.pack(">f", v)


def camera_scenario():
    out = []
    add = lambda opcode, body: out.append(frame(opcode, bytes(body)))
    # Target set: ax 4 (+ base), by 130, mode 128 (0), ay 133, value
    # 0x12345678 in 2301 order, bx 131, last 9.
    add(95, [4, 130, 128, 133, 0x56, 0x78, 0x12, 0x34, 131, 9])
    # Eye to the tile at offset (0, 0) from the base, height 100; focus on the
    # tile at offset (1, 1) (x 128 minus, y negated), height 25 little-endian.
    add(66, [128, 128, 0, 0, 100, 128])
    add(5, [0, 255, 127, 25, 0, 0])
    # Angles: yaw 0x210 (low byte + 128), pitch 256.
    add(117, [128 + 0x10, 0x02, 0x01, 0x00])
    # The cutscene view, which the camera control packet then sets up.
    add(49, [])
    # Camera control: hold, near/far (300 -> 460, 9000), projection mode 2,
    # one oscillation effect keyed 4.
    control = bytearray([0x81, 0x02, 0x50]) + float_be(300.0) + float_be(9000.0) + bytes([2])
    control += bytes([1, 1, 4, 0, 7]) + float_be(1.5) + float_be(2.0)
    add(18, control)
    # Open a page of the game's own web domain (the second text chosen).
    first = b"http://www.tamberlot.com/first"
    second = b"https://www.tamberlot.com/news?id=5"
    add(36, bytes([1]) + first + b"\0" + second + b"\0")
    # Back to following the player.
    add(111, [1])
    return out


def sound_scenario():
    out = []
    add = lambda opcode, body: out.append(frame(opcode, bytes(body)))
    # Background music 6 at volume 200 (byte minus 128; id in byte order 1032).
    add(105, [(200 + 128) & 0xFF, 0, 0, 6, 0])
    # Sound effect 3: loops 1, no delay, full volume, rate 256.
    add(53, P().u32(3).u8(1).u16(0).u8(255).u16(256).b)
    # Effect 4 held under the value 9, then released.
    add(131, P().u32(4).u8(1).u16(0).u8(255).u16(256).u16(9).b)
    add(159, P().u16(9).b)
    # Jingle 12 at full volume (negated byte), id little-endian.
    add(10, [1, 12, 0, 0, 0])
    # Sound group 6 at half volume.
    add(128, P().u16(6).u16(0x8000).b)
    # The client state: a camera oscillation of kind 2, a countdown of 10,
    # minimap mode 2, a slot of the slot grid and the walk option's text.
    add(123, [120, 254, 126, 246, 1, 0x82])
    add(38, P().u16(10).b)
    add(0, [2])
    add(14, P().u8(1).u8(2).u8(0x0B).u16(7).u32(1).u32(2).u32(3).u32(4).b)
    add(47, P().text("Go there").u16(5).b)
    # An echo request, and a plain address of the game's web domain
    # (enciphered with the stream after the two length bytes).
    add(132, P().u32(0x11223344).u32(0xA1B2C3D4).b)
    add(181, b"https://www.tamberlot.com/plain\0")
    return out


def appearance(name, kit, animation_set):
    """A player's appearance record: no title, 12 body slots (slot 0 a body
    kit, the rest empty), no customisation, colours 0, no sounds."""
    r = P().u8(0).u8(0).u16(256 + kit)
    for _ in range(11):
        r.u8(0)
    r.u16(0)
    for _ in range(20):
        r.u8(0)
    return r.u16(animation_set).text(name).u8(3).u8(4).u8(0xFF).u8(0).b


def new_npc(b, index, level, dx, definition, facing, dz, jump, block, width=5):
    b.bits(index, 16).bits(level, 2).bits(dx & ((1 << width) - 1), width).bits(definition, 15)
    b.bits(facing, 3).bits(dz & ((1 << width) - 1), width).bits(jump, 1).bits(block, 1)


def world_scenario():
    out = []
    add = lambda opcode, body: out.append(frame(opcode, bytes(body)))
    # 1. Region rebuild after the world login: the local player (index 5) at
    # tile (50, 60) on level 0, every other player in region (0, 0); NPC
    # coordinates of 5 bits; centre chunks (10, 11) give the map base (32, 40).
    b = Bits().bits((50 << 14) | 60, 30)
    for _ in range(2046):
        b.bits(0, 20)
    b.raw(5, 5, 10 + 128, 0, 11 + 128, 0, 0, 1).u16(0).u16(0).raw(0, 0)
    add(48, b.b)
    # 2. Two NPCs appear: 10 (kind 7, facing south) one tile west and 16 south
    # of the player; 11 (kind 3) two tiles east, with an animation and a text.
    b = Bits().bits(0, 8)
    new_npc(b, 10, 0, -1, 7, 4, -16, 1, 0)
    new_npc(b, 11, 0, 2, 3, 0, 0, 1, 1)
    b.bits(0xFFFF, 16)
    b.u16(0).raw(0x68, 0x00).u16(105).u16(0x7FFF).u16(0x7FFF).u16(0x7FFF).raw(256 - 5).text("grr")
    add(7, b.b)
    # 3. NPC 10 walks one tile east; NPC 11 stays and turns to face a point.
    b = Bits().bits(2, 8)
    b.bits(1, 1).bits(1, 2).bits(2, 3).bits(0, 1)
    b.bits(1, 1).bits(0, 2)
    b.bits(0xFFFF, 16)
    # Face point (55, 65): the first value big-endian, the second low byte
    # first with 128 added to it.
    b.u16(0).raw(0x80).u16(2 * 55 + 1).raw((2 * 65 + 1 + 128) & 0xFF, (2 * 65 + 1) >> 8)
    add(7, b.b)
    # 4. Player 7 comes into view at local (10, 20) with an appearance and a
    # text; the local player walks one tile east.
    look = appearance("Bob", 5, 16)
    b = Bits()
    b.bits(1, 1).bits(0, 1).bits(1, 2).bits(4, 3).bits(0, 1).align()
    b.bits(0, 1).bits(1, 2).bits(3, 5)
    b.bits(0, 1).bits(0, 2)
    b.bits(1, 1).bits(0, 2).bits(0, 1).bits(10, 6).bits(20, 6).bits(1, 1)
    b.bits(0, 1).bits(3, 2).bits(2039, 11).align()
    b.u16(0).raw(0x82, 0x20, (256 - len(look)) & 0xFF, *look).text("hello")
    add(1, b.b)
    # 5. A zone batch for the zone at (48, 64): two items dropped on tile
    # (50, 67) and a wall (shape 2, rotation 1, id 4242) added at (49, 65).
    batch = P().u8(128).u8(2).u8(253)
    batch.u8(4).u8(0x23).u16(5 + 128).u8(1000 & 0xFF).u8(1000 >> 8)
    batch.u8(4).u8(0x23).u16(1 + 128).u8(995 & 0xFF).u8(995 >> 8)
    batch.u8(1).u8((2 << 2) | 1).u8(256 - 0x11).u8(4242 & 0xFF).u8(4242 >> 8).u8(0).u8(0)
    add(106, batch.b)
    # 6. The same zone named alone; item 1000 is taken.
    add(28, P().u8(0).u8(128 + 3).u8(256 - 2).b)
    add(11, P().u16(1000).u8(0x23).b)
    # 7. The wall is removed again (shape byte 128 minus, position negated).
    add(124, P().u8((128 - ((2 << 2) | 1)) & 0xFF).u8(256 - 0x11).b)
    # 8. A projectile from tile (51, 66) to (52, 65), graphic 77.
    add(17, P().u8(0xDA).u8(1).u8(0xFF).u8(1).u8(0).u8(5).u16(77).u8(2).u8(3).u16(10).u16(40).u8(255).u16(5)
        .u8(0).u8(0).u8(0).b)
    return out


# The test world's map squares (tools/defgen/mapgen.py): (50, 50) and (51, 50).
TEST_WORLD_SQUARES = ((50, 50), (51, 50))


def test_world_region():
    """Packet 48 on entering the test world: the local player (index 5) at
    tile (3240, 3232) on level 0 in square (50, 50), every other player in
    region (0, 0); centre chunk (404, 404); the region's chunk grid from
    base chunk (400, 400), 16 columns by 8 rows, names every chunk of the two
    test-world squares on every level as itself (level << 24 | chunk x << 14 |
    chunk y << 3, no rotation)."""
    b = Bits().bits((3232 << 14) | 3240, 30)
    for _ in range(2046):
        b.bits(0, 20)
    centre = 404
    b.raw(5, 5, (centre & 0xFF) + 128, centre >> 8, (centre & 0xFF) + 128, centre >> 8, 0, 1)
    b.u16(400).u16(400).raw(16, 8)
    for level in range(4):
        for column in range(16):
            for row in range(8):
                chunk_x, chunk_y = 400 + column, 400 + row
                b.bits(1, 1).bits((level << 24) | (chunk_x << 14) | (chunk_y << 3), 26)
    return frame(48, b.b)


def interfaces_scenario():
    """The interface side: a panel (interface 14: a text and a sprite) opened
    into the first holder of the frame (12:1), its text, colour and model
    set, a player option, the holder's own event pair, the panel moved to
    the second holder (12:2) and closed there (which unloads it), a panel
    that follows NPC 33 opened into the first holder with its components'
    server values and web image, and one public chat line from player 3
    whose text holds markup."""
    out = []
    add = lambda opcode, p: out.append(frame(opcode, p.b))
    frame_uid = lambda index: 12 << 16 | index
    panel_uid = lambda index: 14 << 16 | index
    add(55, P().le16plus(14).u32(0).u8(0).le32(frame_uid(1)).le32(0).o2301(0).o2301(0))
    add(34, P().o1032(panel_uid(1)).text("Set by the server"))
    add(4, P().le16plus(0x7C00).le32(panel_uid(1)))
    add(77, P().u32(panel_uid(1)).o2301(500))
    add(39, P().u8(0).le16(0xFFFF).u8(1).text("Follow"))
    add(102, P().le16(0xFFFF).le16(0xFFFF).o2301(frame_uid(1)).le16(9))
    add(56, P().le32(frame_uid(1)).u32(frame_uid(2)))
    add(45, P().u32(frame_uid(2)))
    add(97, P().u32(0).u8(0).le16(14).o2301(0).le32(0).o2301(frame_uid(1)).le16plus(33).o2301(0))
    add(81, P().u16(14).u16(1).u16(3).u24(0x123456).u24(0xABCDEF))
    add(22, P().le32(31).o1032(panel_uid(2)))
    add(30, P().u16(3).u16(0).u8(0).chat("look <here>"))
    return out


def dialogue_scenario():
    """A dialogue of three pages in the panel (interface 14) opened into the
    frame's first holder (12:1): the first page opens at once; the answers
    to the client's continues follow (dialogue_answers)."""
    return [frame(55, open_panel_page())]


def open_panel_page():
    return P().le16plus(14).u32(0).u8(0).le32(12 << 16 | 1).le32(0).o2301(0).o2301(0).b


def dialogue_answers():
    """The server's answer to each continue (client packet 110, six bytes):
    the second page opened into the same holder, then the page closed."""
    return 110, 6, [[frame(55, open_panel_page())], [frame(45, P().u32(12 << 16 | 1).b)]]


# The animation set the test world's player stands and walks with (set 1 of
# tools/defgen: a standing and a walking animation).
TEST_WORLD_ANIMATION_SET = 1


def game_scenario():
    """What a client sees on entering the test world: the region of the test
    world's squares around the local player, the game frame as the top-level
    interface, then the state sequence that fills its chat box and
    inventory, the local player's appearance (body type 0, body kit 0 in
    slot 0, animation set TEST_WORLD_ANIMATION_SET) that the frame's player
    model shows, an item on the ground
    near the player, and a hit mark and a head icon over the player."""
    return ([test_world_region(), frame(33, top_level_interface(GAME_FRAME_INTERFACE).b)] + state_scenario() +
            [frame(168, bytes([0]) + appearance("tester", 0, TEST_WORLD_ANIMATION_SET)), test_world_ground_item(),
             test_world_hit_mark()])


# The hit mark the test world's player takes on entering (overhead mark 1 of
# tools/defgen: "%1"), and its head icon: image 0 of sprite set 1.
TEST_WORLD_HIT = {"mark": 1, "value": 37, "icon_set": 1, "icon_index": 0}


def test_world_hit_mark():
    """Packet 1 (player update) with one update block for the local player
    (index 5): it stays where it is; every other player (1-2047 but 5) is
    outside the view and skipped with one 11-bit count. The block's mask
    0x22, 0x08 holds the marks and bars (0x20: one mark of TEST_WORLD_HIT
    without delay, no bar) and the pair table (0x800, announced by 0x02):
    pair 0 is the head icon (sprite index byte, set id u16), its bytes sent
    in reverse order with 128 added to each."""
    hit = TEST_WORLD_HIT
    b = Bits()
    b.bits(1, 1).bits(1, 1).bits(0, 2).align()  # the local player: a block, no movement
    b.align()
    b.align()
    b.bits(0, 1).bits(3, 2).bits(2045, 11).align()  # the 2046 others skipped
    b.u16(0).raw(0x22, 0x08)
    b.raw((256 - 1) & 0xFF)  # one mark, the count negated
    b.raw(hit["mark"], hit["value"], 0)  # type, value, delay as one-byte smart values
    b.raw(0 + 128)  # no bar update
    pairs = bytes([0x01, hit["icon_index"], hit["icon_set"] >> 8, hit["icon_set"] & 0xFF])
    b.raw(len(pairs), *[(v + 128) & 0xFF for v in reversed(pairs)])
    return frame(1, b.b)


# The item the test world's player finds on the ground: one cube (item 8 of
# tools/defgen, with the default ground options "Take" and "Examine").
TEST_WORLD_GROUND_ITEM = {"id": 8, "quantity": 1, "x": 3238, "y": 3229}


def test_world_ground_item():
    """Packet 106 (a zone batch) naming the zone of TEST_WORLD_GROUND_ITEM
    relative to the test world's map base (3184, 3184: centre chunk 404,
    size 104), with one item-add record (sub-opcode 4: position, quantity
    high byte then low byte plus 128, id low byte then high byte)."""
    item, base = TEST_WORLD_GROUND_ITEM, 3184
    zone_x, zone_y = item["x"] & ~7, item["y"] & ~7
    batch = P().u8(0 + 128).u8((zone_x - base) // 8).u8((256 - (zone_y - base) // 8) & 0xFF)
    batch.u8(4).u8(((item["x"] - zone_x) << 4) | (item["y"] - zone_y)).u16(item["quantity"] + 128)
    batch.u8(item["id"] & 0xFF).u8(item["id"] >> 8)
    return frame(106, batch.b)


# The NPC that paces near where the test world's player enters (tile 3240,
# 3232): character 8 of tools/defgen (the cube as its model), index 0x0107,
# arriving four tiles west and three north of the player, then walking one
# tile east and back again, one step a packet.
PACING_NPC = {"index": 0x0107, "definition": 8, "dx": -4, "dz": 3}


def pacing_arrival():
    """Packet 7 (NPC update): no NPC known yet; the pacing NPC added
    (level 0, facing east, placed at once, no update block)."""
    npc = PACING_NPC
    b = Bits().bits(0, 8)
    new_npc(b, npc["index"], 0, npc["dx"], npc["definition"], 2, npc["dz"], 1, 0)
    b.bits(0xFFFF, 16)
    return [frame(7, b.b)]


def pacing_steps():
    """Two packets 7, each walking the one known NPC (the pacing NPC) one
    tile: east (direction 2), then west (direction 6)."""
    out = []
    for direction in (2, 6):
        b = Bits().bits(1, 8)
        b.bits(1, 1).bits(1, 2).bits(direction, 3).bits(0, 1)
        b.bits(0xFFFF, 16)
        out.append(frame(7, b.b))
    return out


# The field transforms of the entity update blocks: the bytes that decode
# to v under transform code `code` (8-bit: w0, w0 - 128, -w0, 128 - w0;
# 16-bit: big-endian, little-endian, and the two orders with 128 taken
# from the low byte).
def coded8(v, code):
    return [(v, v + 128, -v, 128 - v)[code] & 0xFF]


def coded16(v, code):
    hi, lo = (v >> 8) & 0xFF, v & 0xFF
    return ([hi, lo], [lo, hi], [hi, (lo + 128) & 0xFF], [(lo + 128) & 0xFF, hi])[code]


def smart32(v):
    """Two bytes below 0x8000 (0x7FFF meaning -1), else four with the top bit set."""
    if v == -1:
        return [0x7F, 0xFF]
    if v < 0x8000:
        return [v >> 8, v & 0xFF]
    return list(struct.pack(">I", v | 0x80000000))


# The NPC whose look the server replaces: character DYED_CHARACTER of
# tools/defgen (two recolours, one retexture) as index 0x0109, three tiles
# east and three south of where the test world's player enters, with both
# customisation records; and the player who wears the test world's
# WORN_ITEM (tools/defgen) in body slot 4 with an item customisation, as
# index 9, two tiles east and three north of the player.
CUSTOMISED_NPC = {"index": 0x0109, "definition": 9, "dx": 3, "dz": -3, "models": [1],
                  "recolours": [0x1A1A, 0x1B1B], "retextures": [9],
                  "second_recolours": [0x2C2C, 0x2D2D], "second_retextures": [10]}
CUSTOMISED_PLAYER = {"index": 9, "name": "Tailor", "item": 9, "slot": 4, "region": (50, 50), "local": (42, 35),
                     "models": (2, 2), "recolour_entry": 1, "recolour": 0x5A5A, "retexture_entry": 0, "retexture": 8}


def customised_appearance():
    """The customised player's appearance record: no title, body kit 0 in
    slot 0 and the worn item in its slot (12 body slots, all sent), the
    customisation mask with the item's slot bit, the item's customisation
    in the item definition's form (flags 1: the two body types' first
    model; 4: a recolour word of four entry nibbles, 15 for none, then the
    colour of each named entry; 8: a retexture byte of two nibbles, then the
    texture), colours 0, the test world's animation set, the name, P 3, R 4,
    S none, no sounds."""
    who = CUSTOMISED_PLAYER
    r = P().u8(0).u8(0)
    for slot in range(12):
        if slot == 0:
            r.u16(256 + 0)
        elif slot == who["slot"]:
            r.u16(2048 + who["item"])
        else:
            r.u8(0)
    r.u16(1 << who["slot"])
    r.u8(1 | 4 | 8)
    r.b += bytes(smart32(who["models"][0]) + smart32(who["models"][1]))
    r.u16(0xFFF0 | who["recolour_entry"]).u16(who["recolour"])
    r.u8(0xF0 | who["retexture_entry"]).u16(who["retexture"])
    for _ in range(20):
        r.u8(0)
    return r.u16(TEST_WORLD_ANIMATION_SET).text(who["name"]).u8(3).u8(4).u8(0xFF).u8(0).b


def customised_scenario():
    """Packet 7 (NPC update) adding CUSTOMISED_NPC (no NPC known before it)
    with an update block of both customisation kinds (mask 0x20 and 0x800
    announce the second and third bytes; 0x200000 kind 0: flags with code
    3, a model count with code 1 and the models, the recolours and
    retextures, as many as the definition has, with code 0; 0x1000 kind 1:
    flags with code 0, recolours with code 0, retextures with code 3), and
    packet 1 (player update) in which the local player (index 5) stays, the
    players before CUSTOMISED_PLAYER are skipped, it enters the view (an
    outside record moving it to its region first) with an appearance block
    (mask 0x80: the length with code 2, the record with code 0), and the
    players after it are skipped."""
    npc, who = CUSTOMISED_NPC, CUSTOMISED_PLAYER
    out = []
    b = Bits().bits(0, 8)
    new_npc(b, npc["index"], 0, npc["dx"], npc["definition"], 0, npc["dz"], 1, 1)
    b.bits(0xFFFF, 16)
    mask = 0x20 | 0x800 | 0x200000 | 0x1000
    block = [mask & 0xFF, (mask >> 8) & 0xFF, (mask >> 16) & 0xFF]
    block += coded8(2 | 4 | 8, 3) + coded8(len(npc["models"]), 1)
    for model in npc["models"]:
        block += smart32(model)
    for colour in npc["recolours"]:
        block += coded16(colour, 0)
    for texture in npc["retextures"]:
        block += coded16(texture, 0)
    block += coded8(4 | 8, 0)
    for colour in npc["second_recolours"]:
        block += coded16(colour, 0)
    for texture in npc["second_retextures"]:
        block += coded16(texture, 3)
    b.u16(0).raw(*block)
    out.append(frame(7, b.b))

    look = customised_appearance()
    b = Bits()
    b.bits(0, 1).bits(0, 2).align()  # the local player: skipped, no change
    b.align()
    index = who["index"]
    before = [i for i in range(1, index) if i != 5]
    b.bits(0, 1).bits(1, 2).bits(len(before) - 1, 5)
    region_x, region_z = who["region"]
    b.bits(1, 1).bits(0, 2).bits(1, 1).bits(3, 2).bits((region_x << 8) | region_z, 20)
    b.bits(who["local"][0], 6).bits(who["local"][1], 6).bits(1, 1)
    b.bits(0, 1).bits(3, 2).bits(2047 - index - 1, 11).align()
    b.u16(0).raw(0x80, *coded8(len(look), 2), *look)
    out.append(frame(1, b.b))
    return out


def customised_leave():
    """The customised NPC and player leave again: packet 7 walks the one
    known NPC and drops it (kind 3); packet 1 skips the local player, takes
    CUSTOMISED_PLAYER out of the view (a local record without block, move
    type 0, no outside record after it) and skips the other 2045 players."""
    out = []
    b = Bits().bits(1, 8).bits(1, 1).bits(3, 2).bits(0xFFFF, 16)
    out.append(frame(7, b.b))
    b = Bits()
    b.bits(0, 1).bits(0, 2)  # the local player
    b.bits(1, 1).bits(0, 1).bits(0, 2).bits(0, 1).align()  # the customised player leaves
    b.align()
    b.bits(0, 1).bits(3, 2).bits(2044, 11).align()
    out.append(frame(1, b.b))
    return out


def hostile_world():
    """The world-side packets a session with hostile updates mutates: the
    test world's region rebuild, NPCs appearing, walking and turning, a
    player appearing with the local player walking, a zone batch of items
    and a wall, a zone named alone with an item taken, the wall removed and
    a projectile."""
    return [test_world_region()] + world_scenario()[1:]


def mutated(packets, rng):
    """Each packet, a few body bytes replaced; a third of them also sent as they were."""
    out = []
    for opcode, body in packets:
        size = SIZES[opcode]
        prefix = 0 if size >= 0 else (1 if size == -1 else 2)
        if rng.random() < 0.33:
            out.append((opcode, body))
        data = bytearray(body)
        if len(data) > prefix:
            for _ in range(rng.randint(1, 4)):
                at = rng.randrange(prefix, len(data))
                data[at] = rng.choice((0x00, 0xFF, 0x7F, 0x80, rng.randrange(256)))
        out.append((opcode, bytes(data)))
    return out


# The test world's graphic effect that shows the cube (tools/defgen/worldkinds.py
# CUBE_EFFECT): a model without an animation, so it stays until taken away.
# It is placed on the tile east of where the test world's player enters
# (3241, 3232), and on the local player in effect slot 0: index 7, the
# index the login peer's world reply gives it (tools/loginpeer).
HANDOVER_EFFECT = {"id": 3, "tile": (3241, 3232), "player": 7, "slot": 0}


def tile_spot_effect(position, effect_id, height=0, delay=0, rotation=0):
    """Zone sub-packet 6 (the tile spot effect's payload): the tile's offsets
    in the zone (x in bits 4-6, z in bits 0-2), the effect id, height and
    delay as big-endian u16 (0xFFFF: take the tile's effects away), the
    rotation byte and three bytes the client skips."""
    return P().u8(6).u8(position).u16(effect_id).u16(height).u16(delay).u8(rotation).u8(0).u8(0).u8(0).b


def effect_handover(player=HANDOVER_EFFECT["player"]):
    """A spot effect placed on a tile and taken away again, then one started
    on a player (the local player unless `player` names another index):
    packet 106 (a zone batch for the zone of the tile, relative to the test
    world's map base 3184) spawns HANDOVER_EFFECT on its tile and then
    removes the tile's effects; packet 51 starts the same effect on the
    player (rotation byte 0; id, delay and height little-endian; the slot
    as 128 minus the slot; the target, a player's index with bits 29-31
    clear, in the four-byte order s0 s1 s2 s3 giving (s1 << 24) | (s0 << 16)
    | (s3 << 8) | s2). The player's effect is the first scene node the
    client makes after the tile's went, so it takes the place the tile's
    effect left."""
    e, base = HANDOVER_EFFECT, 3184
    x, y = e["tile"]
    zone_x, zone_y = x & ~7, y & ~7
    position = ((x - zone_x) << 4) | (y - zone_y)
    batch = P().u8(0 + 128).u8((zone_x - base) // 8).u8((256 - (zone_y - base) // 8) & 0xFF)
    batch.b += tile_spot_effect(position, e["id"])
    batch.b += tile_spot_effect(position, 0xFFFF)
    on_player = P().u8(0).le16(e["id"]).le16(0).le16(0).u8(128 - e["slot"]).o1032(player)
    return [frame(106, batch.b), frame(51, on_player.b)]


# Three NPCs of one definition (character 8 of tools/defgen, the cube as its
# model) on three tiles south of where the test world's player stands, in
# front of the player's camera as it first looks: (index, dx, dz) from the
# player.
CROWD_DEFINITION = 8
CROWD_NPCS = [(0x0110, -2, -3), (0x0111, 0, -6), (0x0112, 2, -3)]


def crowd_arrival():
    """Packet 7 (NPC update): no NPC known before it; the three NPCs of the
    crowd added (level 0, facing north, placed at once, no update block)."""
    b = Bits().bits(0, 8)
    for index, dx, dz in CROWD_NPCS:
        new_npc(b, index, 0, dx, CROWD_DEFINITION, 0, dz, 1, 0)
    b.bits(0xFFFF, 16)
    return [frame(7, b.b)]


SCENARIOS = {"game": game_scenario, "state": state_scenario, "requests": requests_scenario, "world": world_scenario,
             "camera": camera_scenario, "interfaces": interfaces_scenario, "sound": sound_scenario,
             "dialogue": dialogue_scenario, "pacing_arrival": pacing_arrival, "pacing": pacing_steps,
             "customised": customised_scenario, "customised_leave": customised_leave,
             "hostile_world": hostile_world, "crowd": crowd_arrival,
             "effect_handover": effect_handover,
             "customised_player_arrival": lambda: customised_scenario()[1:],
             "effect_handover_customised_player": lambda: effect_handover(CUSTOMISED_PLAYER["index"])}

# Scenarios whose server answers client packets: (opcode, payload size, one
# packet list per answer).
ANSWERS = {"dialogue": dialogue_answers}


def script_text(packets):
    return ";".join("%d%s:%s" % (opcode, "/%d" % PLAIN_PREFIX[opcode] if opcode in PLAIN_PREFIX else "", body.hex())
                    for opcode, body in packets)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scenario", default="state", choices=sorted(SCENARIOS))
    parser.add_argument("--session", default="11,22,33,44", help="session words of the world login")
    parser.add_argument("--print", action="store_true", help="print the script and exit")
    parser.add_argument("--mutate", type=int, default=None, help="with --print: seed of the mutated rounds")
    parser.add_argument("--rounds", type=int, default=1, help="with --mutate: how many lines to print")
    options, rest = parser.parse_known_args()
    if options.print and options.mutate is not None:
        import random
        rng = random.Random(options.mutate)
        packets = SCENARIOS[options.scenario]()
        for _ in range(options.rounds):
            print(script_text(mutated(packets, rng)))
        return 0
    script = script_text(SCENARIOS[options.scenario]())
    if options.print:
        print(script)
        return 0
    lobbypeer = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "lobbypeer", "lobbypeer.py")
    argv = [sys.executable, lobbypeer, "--session", options.session, "--script", script] + rest
    if options.scenario in ANSWERS:
        opcode, size, answers = ANSWERS[options.scenario]()
        argv += ["--answer", "%d:%d=%s" % (opcode, size, "|".join(script_text(a) for a in answers))]
    os.execv(sys.executable, argv)
    return 1


if __name__ == "__main__":
    sys.exit(main())
