#!/usr/bin/env python3
"""The test world's actor animations, written from their file formats: an
animation set (archive 2, group 32, file = set id) whose standing animation
(opcode 1, first value) and walking animation (opcode 1, second value) are
animation definitions (archive 20, group = id >> 7, file = id & 127) with
frame durations, frame ids and frame-sound lists; the frame group those
frame ids name (archive 48, group = frame group id, one file per frame),
the frame base its frames use (archive 1, group = base id, file 0), and the
sound the walk's frames play (archive 14, group = sound id, file 0: a short
silent Ogg Vorbis sound, tools/defgen/vorbisgen.py). Beside them, the test
world's two music tracks (archive 40, group = track id, file 0: a streamed
silent sound of one part, twelve seconds long, so that a track still plays
when a test changes to the other).

    python3 tools/defgen/animgen.py selfcheck

Every NPC of the test world and the local player (tools/gamepeer) use the
set. Its frames move the base's one translate slot (vertex group 0) up and
back along y (ACTOR_MOVES): the acrobat's model has its top corners in that
group (model 14, tools/defgen/modelgen.py), so its top rises and falls
frame by frame while it stands or walks; the other actors' models have no
vertex groups and look exactly like still ones while their frames and
sounds run.

The animated locations' animations (7 and 8, named by the location
definitions of tools/defgen/mapgen.py) play frames of their own group,
which move the same slot (vertex group 0) along x, so a location model
whose vertices are in group 0 is drawn moved frame by frame. The still
variant of the world (`defgen.py cache --still-locations`) gives those
frames no move: the animated locations play their animations as ever but
stand in their rest pose, for tests that compare world frames pixel for
pixel.

`selfcheck` reads the files back with small readers written from the same
formats and checks them against the formats' own examples.
"""

import struct
import sys

import vorbisgen

# Ids of the test world's animation data.
ANIMATION_SET = 1
STAND_ANIMATION = 10
WALK_ANIMATION = 11
FRAME_GROUP = 1
FRAME_BASE = 1
STEP_SOUND = 1

BASE_ARCHIVE = 1
SOUND_ARCHIVE = 14
MUSIC_ARCHIVE = 40
MUSIC_TRACKS = (31, 32)
MUSIC_PACKETS = -(-12 * vorbisgen.RATE // vorbisgen.HALF_SHORT) + 1  # twelve seconds and a little
ANIMATION_ARCHIVE = 20
FRAME_ARCHIVE = 48

# The locations' animations and their frame group.
LOCATION_ANIMATION = 7
LOCATION_ANIMATION_SLOW = 8
LOCATION_FRAME_GROUP = 2
# x moves of the locations' frames (world units), and their durations:
# animation 7 three ticks a frame, animation 8 six.
LOCATION_MOVES = [0, 32, 64, 32]
LOCATION_FRAMES = [(i, 3) for i in range(len(LOCATION_MOVES))]
LOCATION_FRAMES_SLOW = [(i, 6) for i in range(len(LOCATION_MOVES))]

# y moves of the actors' frames (model units), one per frame of the
# standing and walking animations' group: the standing animation alternates
# between the first two.
ACTOR_MOVES = [0, 64, 0, 64]

# Transform kinds of a base's slots.
KIND_TRANSLATE = 1

# The standing animation: two frames of 5 ticks; the walk: four frames of 2
# ticks, a step sound on its first and third frame. Both loop over all
# their frames (opcode 2) up to 255 times (opcode 8).
STAND_FRAMES = [(0, 5), (1, 5)]
WALK_FRAMES = [(0, 2), (1, 2), (2, 2), (3, 2)]
WALK_SOUND_FRAMES = (0, 2)
# A frame sound's two small values: 0 (played once) and 10 (heard within
# 10 tiles).
STEP_SOUND_PLAYS = 0
STEP_SOUND_RANGE = 10


def u8(v):
    return bytes([v & 255])


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def u24(v):
    return bytes([(v >> 16) & 255, (v >> 8) & 255, v & 255])


def smart(v):
    """An unsigned smart: 0-127 in one byte, else two bytes with 0x8000 added."""
    return u8(v) if v < 128 else u16(v + 0x8000)


def signed_smart(v):
    """-64 to 63 in one byte (v + 64); else two bytes of (v - 0x4000) mod 0x10000."""
    if -64 <= v < 64:
        return u8(v + 64)
    return u16((v - 0x4000) & 0xFFFF | 0x8000)


def smart32(v):
    """A smart32: -1 as the 16-bit 32767, 0 to 32766 in two bytes, else four
    bytes with the top bit set."""
    if v == -1:
        return u16(32767)
    if 0 <= v < 32767:
        return u16(v)
    return struct.pack(">I", (v & 0x7FFFFFFF) | 0x80000000)


def base_file(slots):
    """A frame base: slots [(kind, labels)], no bones, no origin bones."""
    data = u16(len(slots)) + bytes(kind for kind, _ in slots) + bytes(3 * len(slots))
    data += b"".join(smart(len(labels)) for _, labels in slots)
    data += b"".join(smart(label) for _, labels in slots for label in labels)
    return data + u16(0) + u8(0) + u16(0)


def frame_file(base_id, moves, version=0):
    """A frame against a base: moves is one (flag byte, [values]) per slot."""
    data = u8(version) + u16(base_id) + u16(len(moves)) + bytes(flag for flag, _ in moves)
    return data + b"".join(signed_smart(v) for _, values in moves for v in values)


def frame_id(group, file):
    return (group << 16) | file


def sound_entry(sound_id, plays, range_tiles):
    """The 24-bit first value of a frame-sound list: the sound id in bits
    8-23, a 3-bit value in bits 5-7 and a 5-bit value in bits 0-4. The
    format names neither small value; the client hands them on as the play
    count and the range in tiles."""
    return (sound_id << 8) | ((plays & 7) << 5) | (range_tiles & 31)


def animation_file(frames, sounds=None, group=FRAME_GROUP):
    """An animation definition: opcode 1 (durations, low halves, high halves
    of the frame ids), opcode 2 (loop back over every frame), opcode 8 (255
    loops) and, with sounds (frame -> list of values), opcode 13 with one
    list per frame."""
    ids = [frame_id(group, f) for f, _ in frames]
    data = u8(1) + u16(len(frames)) + b"".join(u16(d) for _, d in frames)
    data += b"".join(u16(i & 0xFFFF) for i in ids) + b"".join(u16(i >> 16) for i in ids)
    data += u8(2) + u16(len(frames)) + u8(8) + u8(255)
    if sounds is not None:
        data += u8(13) + u16(len(frames))
        for index in range(len(frames)):
            values = sounds.get(index, [])
            data += u8(len(values))
            if values:
                data += u24(values[0]) + b"".join(u16(v) for v in values[1:])
    return data + u8(0)


def animation_set_file(stand, walk):
    """An animation set: opcode 1 with the standing and the walking animation."""
    return u8(1) + smart32(stand) + smart32(walk) + u8(0)


def walk_sounds():
    entry = sound_entry(STEP_SOUND, STEP_SOUND_PLAYS, STEP_SOUND_RANGE)
    return {i: [entry] for i in WALK_SOUND_FRAMES}


def location_moves(still):
    """The x moves of the locations' frames; all 0 in the still world."""
    return [0] * len(LOCATION_MOVES) if still else LOCATION_MOVES


def test_world_animations(still_locations=False):
    """(content additions {archive: {group: {file: bytes}}}, expected);
    `still_locations`: the locations' frames move nothing."""
    base = base_file([(KIND_TRANSLATE, [0])])
    frames = {i: frame_file(FRAME_BASE, [(0x07, [0, ACTOR_MOVES[i], 0])]) for i in range(len(WALK_FRAMES))}
    location_frames = {i: frame_file(FRAME_BASE, [(0x01, [x])]) for i, x in enumerate(location_moves(still_locations))}
    files = {
        BASE_ARCHIVE: {FRAME_BASE: {0: base}},
        FRAME_ARCHIVE: {FRAME_GROUP: frames, LOCATION_FRAME_GROUP: location_frames},
        ANIMATION_ARCHIVE: {STAND_ANIMATION >> 7: {STAND_ANIMATION & 127: animation_file(STAND_FRAMES),
                                                   WALK_ANIMATION & 127: animation_file(WALK_FRAMES, walk_sounds()),
                                                   LOCATION_ANIMATION & 127:
                                                       animation_file(LOCATION_FRAMES, group=LOCATION_FRAME_GROUP),
                                                   LOCATION_ANIMATION_SLOW & 127:
                                                       animation_file(LOCATION_FRAMES_SLOW,
                                                                      group=LOCATION_FRAME_GROUP)}},
        2: {32: {ANIMATION_SET: animation_set_file(STAND_ANIMATION, WALK_ANIMATION)}},
        SOUND_ARCHIVE: {STEP_SOUND: {0: vorbisgen.sound_file()}},
        MUSIC_ARCHIVE: {track: {0: vorbisgen.streamed_sound_file(track, MUSIC_PACKETS)} for track in MUSIC_TRACKS},
    }
    expected = {"set": ANIMATION_SET, "stand": STAND_ANIMATION, "walk": WALK_ANIMATION,
                "stand_frames": len(STAND_FRAMES), "walk_frames": len(WALK_FRAMES),
                "sound": STEP_SOUND, "walk_sound_frames": list(WALK_SOUND_FRAMES),
                "frame_group": FRAME_GROUP, "frame_base": FRAME_BASE}
    return files, expected


def add_to_content(content, still_locations=False):
    """Merges the animation files into content ({archive: [(group, [(file, bytes)])]})."""
    files, expected = test_world_animations(still_locations)
    for archive, groups in files.items():
        merged = dict((g, dict(f)) for g, f in content.get(archive, []))
        for group, group_files in groups.items():
            merged.setdefault(group, {}).update(group_files)
        content[archive] = sorted((g, sorted(f.items())) for g, f in merged.items())
    return expected


# --- readers for the selfcheck (from the same formats) -------------------------

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def u8(self):
        self.pos += 1
        return self.data[self.pos - 1]

    def u16(self):
        self.pos += 2
        return struct.unpack(">H", self.data[self.pos - 2:self.pos])[0]

    def u24(self):
        return (self.u8() << 16) | self.u16()

    def smart(self):
        return self.u8() if self.data[self.pos] < 128 else self.u16() - 0x8000

    def signed_smart(self):
        if self.data[self.pos] < 128:
            return self.u8() - 64
        v = (self.u16() + 0x4000) & 0xFFFF
        return v - 0x10000 if v >= 0x8000 else v

    def smart32(self):
        if self.data[self.pos] < 128:
            half = self.u16()
            return -1 if half == 32767 else half
        self.pos += 4
        return struct.unpack(">I", self.data[self.pos - 4:self.pos])[0] & 0x7FFFFFFF


def read_animation(data):
    r = Reader(data)
    out = {"durations": [], "frame_ids": [], "sounds": [], "loop": -1, "loops": 99}
    while True:
        op = r.u8()
        if op == 0:
            break
        if op == 1:
            n = r.u16()
            out["durations"] = [r.u16() for _ in range(n)]
            low = [r.u16() for _ in range(n)]
            out["frame_ids"] = [lo | (r.u16() << 16) for lo in low]
        elif op == 2:
            out["loop"] = r.u16()
        elif op == 8:
            out["loops"] = r.u8()
        elif op == 13:
            lists = []
            for _ in range(r.u16()):
                m = r.u8()
                lists.append([r.u24()] + [r.u16() for _ in range(m - 1)] if m else [])
            out["sounds"] = lists
        else:
            raise ValueError("opcode %d" % op)
    if r.pos != len(data):
        raise ValueError("bytes after the end opcode")
    return out


def read_base(data):
    r = Reader(data)
    n = r.u16()
    kinds = [r.u8() for _ in range(n)]
    r.pos += 3 * n
    sizes = [r.smart() for _ in range(n)]
    labels = [[r.smart() for _ in range(s)] for s in sizes]
    bones, skeletons, origins = r.u16(), r.u8(), r.u16()
    if r.pos != len(data):
        raise ValueError("bytes after the base")
    return {"kinds": [2 if k == 6 else k for k in kinds], "labels": labels, "bones": bones,
            "skeletons": skeletons, "origins": origins}


def read_frame(data, base):
    r = Reader(data)
    version, base_id, n = r.u8(), r.u16(), r.u16()
    flags = [r.u8() for _ in range(n)]
    values = []
    for i, flag in enumerate(flags):
        reads = 2 if base["kinds"][i] == 2 else 1
        values.append([r.signed_smart() for bit in (1, 2, 4) if flag & bit for _ in range(reads)])
    if r.pos != len(data):
        raise ValueError("bytes after the frame")
    return {"version": version, "base": base_id, "flags": flags, "values": values}


def selfcheck():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got, want))

    # Signed smarts: the format's examples.
    for raw, want in ((b"\x00", -64), (b"\x7f", 63), (b"\x80\x00", -16384), (b"\xff\xff", 16383),
                      (b"\xc0\x00", 0)):
        check("signed smart %s" % raw.hex(), Reader(raw).signed_smart(), want)
    for v in (-16384, -65, -64, 0, 63, 64, 16383):
        check("signed smart round trip %d" % v, Reader(signed_smart(v)).signed_smart(), v)
    # Smart32: -1 is the 16-bit 32767; large values take four bytes.
    check("smart32 -1", smart32(-1), b"\x7f\xff")
    check("smart32 10", Reader(smart32(10)).smart32(), 10)
    check("smart32 40000", Reader(smart32(40000)).smart32(), 40000)
    # A frame id holds the group in the high 16 bits, the file in the low 16.
    check("frame id", frame_id(1, 3), 0x00010003)
    # The frame-sound value: sound 5, played once, within 3 tiles.
    check("sound entry", sound_entry(5, 0, 3), (5 << 8) | 3)

    files, expected = test_world_animations()
    base = read_base(files[BASE_ARCHIVE][FRAME_BASE][0])
    check("base", base, {"kinds": [KIND_TRANSLATE], "labels": [[0]], "bones": 0, "skeletons": 0, "origins": 0})
    for file_id, data in files[FRAME_ARCHIVE][FRAME_GROUP].items():
        frame = read_frame(data, base)
        check("frame %d" % file_id, frame,
              {"version": 0, "base": FRAME_BASE, "flags": [7], "values": [[0, ACTOR_MOVES[file_id], 0]]})
    # The standing animation's two frames hold the model differently.
    check("stand frames differ", ACTOR_MOVES[0] != ACTOR_MOVES[1], True)
    group = files[ANIMATION_ARCHIVE][0]
    stand = read_animation(group[STAND_ANIMATION])
    check("stand durations", stand["durations"], [5, 5])
    check("stand frame ids", stand["frame_ids"], [0x10000, 0x10001])
    check("stand loop", (stand["loop"], stand["loops"]), (2, 255))
    check("stand sounds", stand["sounds"], [])
    for file_id, data in files[FRAME_ARCHIVE][LOCATION_FRAME_GROUP].items():
        frame = read_frame(data, base)
        check("location frame %d" % file_id, frame,
              {"version": 0, "base": FRAME_BASE, "flags": [1], "values": [[LOCATION_MOVES[file_id]]]})
    # The still world: the same animations and frames, none of them moving.
    still, _ = test_world_animations(still_locations=True)
    for file_id, data in still[FRAME_ARCHIVE][LOCATION_FRAME_GROUP].items():
        check("still location frame %d" % file_id, read_frame(data, base),
              {"version": 0, "base": FRAME_BASE, "flags": [1], "values": [[0]]})
    check("still world's other files", {a: g for a, g in still.items() if a != FRAME_ARCHIVE},
          {a: g for a, g in files.items() if a != FRAME_ARCHIVE})
    check("still world's actor frames", still[FRAME_ARCHIVE][FRAME_GROUP], files[FRAME_ARCHIVE][FRAME_GROUP])
    check("moving world's location frames move", any(LOCATION_MOVES), True)
    for anim_id, ticks in ((LOCATION_ANIMATION, 3), (LOCATION_ANIMATION_SLOW, 6)):
        location = read_animation(group[anim_id])
        check("location animation %d durations" % anim_id, location["durations"], [ticks] * 4)
        check("location animation %d frame ids" % anim_id, location["frame_ids"],
              [0x20000, 0x20001, 0x20002, 0x20003])
        check("location animation %d loop" % anim_id, (location["loop"], location["loops"]), (4, 255))
    walk = read_animation(group[WALK_ANIMATION])
    check("walk durations", walk["durations"], [2, 2, 2, 2])
    check("walk frame ids", walk["frame_ids"], [0x10000, 0x10001, 0x10002, 0x10003])
    entry = (STEP_SOUND << 8) | STEP_SOUND_RANGE
    check("walk sounds", walk["sounds"], [[entry], [], [entry], []])
    for frame_id_value in walk["frame_ids"]:
        check("walk frame present %x" % frame_id_value,
              (frame_id_value >> 16) == FRAME_GROUP and (frame_id_value & 0xFFFF) in files[FRAME_ARCHIVE][FRAME_GROUP],
              True)
    r = Reader(files[2][32][ANIMATION_SET])
    check("set opcode", r.u8(), 1)
    check("set stand and walk", (r.smart32(), r.smart32(), r.u8()), (STAND_ANIMATION, WALK_ANIMATION, 0))
    check("expected set", expected["set"], ANIMATION_SET)
    failures += ["sound: " + f for f in vorbisgen.check_sound_file(files[SOUND_ARCHIVE][STEP_SOUND][0])]
    check("music tracks", sorted(files[MUSIC_ARCHIVE]), list(MUSIC_TRACKS))
    for track in MUSIC_TRACKS:
        failures += ["music %d: %s" % (track, f) for f in
                     vorbisgen.check_sound_file(files[MUSIC_ARCHIVE][track][0], MUSIC_PACKETS, (track,))]
    check("music seconds", vorbisgen.frames_of(MUSIC_PACKETS) // vorbisgen.RATE, 12)
    for failure in failures:
        print("FAIL", failure)
    if failures:
        return 1
    print("animgen selfcheck: ok")
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv == ["selfcheck"]:
        return selfcheck()
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
