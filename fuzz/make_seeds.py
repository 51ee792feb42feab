#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/seeds/<target>/.

Seeds are small valid (and a few nearly valid) inputs built by the cache
data generator in tools/cachegen, which is written from the formats and
shares no code with the client. Run again after a format change; the output
is the same for the same script (fixed random seed), and a seed it does not
write stays: grown-<sha1>.bin files are inputs that open-ended fuzzing
(scripts/fuzz) reached new edges with, kept where the generated seeds reach
little (the packet targets), after a set-cover merge of its corpus:

    <target> -set_cover_merge=1 -use_counters=0 -max_len=4096 OUT fuzz/seeds/<target> build/fuzz/corpus/<target>

    python3 fuzz/make_seeds.py [--out fuzz/seeds]
"""
import argparse
import importlib.util
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

from cachegen import containers, groups, images, masterindex, reftable, rsakey  # noqa: E402
from cachegen.cachegen import random_table_spec  # noqa: E402

MAX_SEED_BYTES = 4096


def _png(rng, width, height, with_alpha, filter_sub=False):
    return images.encode_png(width, height, images.random_pixels(width, height, rng, with_alpha), with_alpha, filter_sub)


def container_seeds(rng):
    payloads = [b"", b"a", bytes(range(64)), rng.randbytes(300), b"abc" * 100]
    out = {}
    for i, payload in enumerate(payloads):
        for name, compression in sorted(containers.NAMES.items()):
            out["%s_%d" % (name, i)] = containers.make_container(payload, compression)
            out["%s_%d_trailer" % (name, i)] = containers.make_container(payload, compression, rng.getrandbits(16))
    return out


def group_seeds(rng):
    out = {}
    for i in range(6):
        files = [rng.randbytes(rng.randint(0, 40)) for _ in range(rng.randint(1, 5))]
        # The target reads the file count from its first two bytes.
        out["group_%d" % i] = struct.pack(">H", len(files)) + groups.pack_group(files, rng.randint(1, 3), rng)
    for i in range(2):
        image_set = images.make_image_set(rng, rng.randint(1, 2), 4, 4, rng.randint(1, 3))
        out["imageset_%d" % i] = b"\x00\x01" + image_set.downloaded()
    return out


def table_seeds(rng):
    out = {}
    for i, (flags, wide) in enumerate([(0, False), (15, False), (15, True), (1, False), (6, False), (8, False)]):
        spec = random_table_spec(rng.randint(0, 8), rng.getrandbits(32))
        entries = [reftable.GroupEntry(g["id"], g["crc"], g["version"], g["file_ids"],
                                       name_hash=reftable.hash_name(g["name"]),
                                       digest=bytes.fromhex(g["digest"]), sizes=tuple(g["sizes"]))
                   for g in spec["groups"]]
        out["table_%d" % i] = reftable.encode_table(entries, spec["version"], flags, 7, wide)
    return out


def png_seeds(rng):
    return {
        "rgba_4x4": _png(rng, 4, 4, True),
        "rgb_3x2": _png(rng, 3, 2, False),
        "rgba_1x1": _png(rng, 1, 1, True),
        "rgba_sub_5x3": _png(rng, 5, 3, True, True),
    }


def row_seeds(rng):
    # A stored DATA blob: "ZLB" 1, the inflated length (big-endian), zlib data.
    out = {}
    for i, payload in enumerate([b"", b"x", bytes(range(200)), rng.randbytes(500), b"ab" * 300]):
        out["zlb_%d" % i] = b"ZLB\x01" + struct.pack(">I", len(payload)) + (zlib.compress(payload) if payload else b"")
    out["raw_container"] = containers.make_container(b"hello", containers.NAMES["gzip"])
    return out


def bytebuffer_seeds(rng):
    # Operation bytes and data in one input; a spread of lengths and values.
    return {
        "zeros": bytes(32),
        "counting": bytes(range(256)),
        "smarts": bytes([0x05, 0x7F, 0x80, 0x00, 0xFF, 0xFF, 0x81, 0x23]) * 8,
        "strings": b"\x0e\x0fname\x00\x00text\x00\x01\x02\x03\x04" * 4,
        "random": rng.randbytes(512),
    }


def launcher_seeds(rng):
    out = {}
    # First byte: the header word variant; then the hello reply.
    out["refused"] = b"\x01" + struct.pack(">Q", 3)
    out["accepted_bare"] = b"\x02" + struct.pack(">Q", 0) + bytes(8)
    out["accepted_words"] = b"\x02" + struct.pack(">Q", 0) + bytes(8) + struct.pack(">HBH", 5, 1, 0xFFFF) + rng.randbytes(40)
    return out


def preferences_seeds(rng):
    return {
        "both": b"cache_folder=/tmp\nuser_folder=/tmp\n",
        "missing": b"cache_folder=/nonexistent/folder\n\nuser_folder=/tmp\n",
        "noise": b"x=y\n=\nuser_folder\n",
    }


def text_seeds(rng):
    return {
        "ascii": b"Hello, adventurer!",
        "utf8": "caf\u00e9 \u20ac \u00df".encode(),
        "high_bytes": bytes(range(128, 256)),
        "base64": b"aGVsbG8gd29ybGQ=",
        "name": b"Some_Name 12",
    }


def master_index_seeds(rng):
    keys = os.path.join(HERE, "..", "tools", "keys")
    key = rsakey.read_key_file(os.path.join(keys, "test_update_server.key"))
    other = rsakey.read_key_file(os.path.join(keys, "other_update_server.key"))
    out = {}
    for count in (0, 1, 3):
        entries = [masterindex.MasterEntry(rng.getrandbits(32), rng.randint(1, 900), rng.randint(0, 5000),
                                           rng.getrandbits(20), rng.randbytes(64)) for _ in range(count)]
        for mode in masterindex.MODES:
            out["%s_%d" % (mode, count)] = masterindex.build(entries, key, mode, other)
    return out


def launcher_config_seeds(rng):
    return {
        "usual": b"// the launcher configuration\r\nmsg=welcome=Welcome\r\nparam=3=lobby.example\r\n"
                 b"server_version=917\r\ncodebase=http://localhost/\r\n",
        "newer": b"server_version=1200abc\nparam=0=\n",
        "noise": b"=\n==\nmsg=\nparam=\n\r\r\n" + bytes(range(128, 256)),
    }


def json_reply_seeds(rng):
    return {
        "tokens": b'{"access_token":"a.b.c","refresh_token":"r","expires_in":3600,"token_type":"bearer"}',
        "check": b'{"exp":1767225600,"sub":"player"}',
        "kinds": b'{"access_token":5,"expires_in":"soon","exp":1.5,"code":null,"loginCode":["x"]}',
        "deep": b"[" * 60 + b"]" * 60,
        "not_object": b'"text"',
    }


def _update_server():
    """The local update server's module (tools/updateserver/server.py), for its framing of answers."""
    spec = importlib.util.spec_from_file_location("updateserver", os.path.join(HERE, "..", "tools", "updateserver",
                                                                                "server.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def vs5_stream_seeds(rng):
    # The requests of vs5_stream_fuzz: (archive, group, urgent).
    requests = [(255, 255, True), (2, 10, False), (5, 70000, False)]
    server = _update_server()

    def block(archive, group, urgent, data):
        # One block holds each of these answers whole, as the server frames it.
        header, chunk = server.frame_block(server.Response(archive, group, urgent, data))
        return header + bytes(chunk)

    replies = []
    for (archive, group, urgent), compression in zip(requests, (containers.NONE, containers.GZIP, containers.BZIP2)):
        replies.append(block(archive, group, urgent, containers.make_container(rng.randbytes(rng.randint(0, 200)),
                                                                              compression)))
    out = {"reply_%d" % i: reply for i, reply in enumerate(replies)}
    out["all_three"] = b"".join(replies)
    out["unknown_group"] = block(2, 11, False, containers.make_container(b"x", containers.NONE))
    out["wrong_queue"] = block(255, 255, False, containers.make_container(b"x", containers.NONE))
    out["cut_short"] = replies[1][: len(replies[1]) // 2]
    out["overlong_length"] = block(2, 10, False, bytes([0]) + struct.pack(">I", 0x7FFFFFFF) + b"abc")
    return out


# The decoders of config_definition_fuzz, in the order its first byte picks them.
CONFIG_KINDS = ["flag_set", "sprite_ref", "item_container", "param", "compact_record", "cursor", "variable",
                "var_bit", "body_kit", "ground_underlay", "ground_overlay", "overhead_mark", "overhead_bar",
                "animation_set", "animation", "task", "map_element", "key_value_table", "data_table", "data_row"]


def config_definition_seeds(rng):
    sys.path.insert(0, os.path.join(HERE, "..", "tools", "defgen"))
    import kinds  # noqa: E402  (tools/defgen/kinds.py: the kinds' opcode tables)
    out = {}
    for index, name in enumerate(CONFIG_KINDS):
        kind = kinds.KINDS[name]
        data, _ = kinds.every_opcode(kind, rng)
        out["%s_every" % name] = bytes([index]) + data
        for i in range(3):
            data, _ = kinds.random_stream(kind, rng)
            out["%s_%d" % (name, i)] = bytes([index]) + data
    # Component hooks: a hook with a script and two arguments, an empty slot, an id list.
    out["hooks"] = bytes([len(CONFIG_KINDS), 3, 0, 0, 0, 1, 2, 0, 0, 0, 0, 5, 1, 104, 105, 0, 0, 1, 0, 0, 0, 9])
    return out


def model_seeds(rng):
    """The test world's model files (tools/defgen/modelgen.py), one malformed among them."""
    sys.path.insert(0, os.path.join(HERE, "..", "tools", "defgen"))
    import modelgen  # noqa: E402
    return {"model_%d" % mid: modelgen.model_file(model) for mid, model in modelgen.test_world_models().items()}
def sprite_seeds(rng):
    from defgen import sprites
    out = {}
    for group, (data, _) in sorted(sprites.example_sprites().items()):
        out["set_%d" % group] = data
        out["set_%d_cut" % group] = data[:len(data) // 2] + data[-2:]
    out["empty_palette"] = sprites.palette_sprite(0, 0, [], [])
    out["true_colour_1x1"] = sprites.true_colour_sprite(1, 1, [[(rng.randrange(256), 2, 3, 4)]], 1)
    return out


def world_map_seeds(rng):
    # The first byte picks the reader of fuzz/world_map_data_fuzz.cpp.
    sys.path.insert(0, os.path.join(HERE, "..", "tools", "defgen"))
    import worldmapgen
    out = {}
    out["tile_placements"] = bytes([0, 0x11, 0x00, 2, 0x00, 0x10, 0x00, 0x7F, 0xFF, 0x4A])
    chunk = bytes([1, 2, 3, 1, 2, rng.randrange(2)]) + bytes([0x11, 0x00, 1, 0x00, 0x1E, 0x80]) + bytes([0xF8] * 63)
    out["area_data_chunks"] = bytes([1, 1, 5, 0]) + chunk + bytes([1, 2, 3, 0, 0, 1]) + bytes([0xF8] * 64)
    picture = worldmapgen.png(64, 64, (0, 200, 0, 255))
    out["details"] = bytes([2]) + struct.pack(">I", len(picture)) + picture + \
        struct.pack(">IIIBB", 6 * 128 + 5, 0xFFFF0000, 0xFF0000FF, 1, 0x41)
    details = worldmapgen.details_file(b"Main Land", b"x", worldmapgen.coord(0, 3100, 3200), 0x00112233, 1, 30,
                                       [(0, (3072, 3136, 3199, 3263, 64, 128, 191, 255))])
    geometry = worldmapgen.geometry_file([(0, 0, 0, 0, 0, 1, 2)], [(1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2)], [5, 6])
    out["area_details"] = bytes([3, len(details) + 1]) + details + geometry
    out["positions"] = bytes([4]) + worldmapgen.positions_file()
    return out


def font_seeds(rng):
    # {16-bit length, the font file, a box width, a marked-up text}.
    sys.path.insert(0, os.path.join(HERE, "..", "tools", "defgen"))
    import defgen  # noqa: E402  (tools/defgen/defgen.py)
    import sprites  # noqa: E402
    texts = [b"Hello world", b"A <col=ff0000>red</col> word and a long line that wraps twice over",
             b"<br>two<br>lines <img=3> and   spaces", b""]
    fonts = {
        "plain": defgen.font_file(rng)[0],
        "kerning": defgen.font_file(rng, kerning=True)[0],
        "halved": defgen.font_file(rng, kerning=True, divisor=2)[0],
        "zero_divisor": defgen.font_file(rng, divisor=0)[0],
        "stored_empty": defgen.font_file(rng, version=1)[0],
        "sheet": sprites.font_metrics()[0],
    }
    out = {}
    for i, (name, data) in enumerate(sorted(fonts.items())):
        text = texts[i % len(texts)]
        out[name] = struct.pack(">H", len(data)) + data + bytes([rng.choice([0, 40, 120, 255])]) + text
    out["cut_short"] = struct.pack(">H", 900) + fonts["plain"][:900] + bytes([60]) + texts[1]
    return out


def light_record(level, x, z, y, tiles, hsl, animation, signed=0, definition=None, to_top=False, from_ground=False):
    """One light of a light file: flags, position, the footprint rows, colour and animation."""
    flags = (level & 7) | (8 if to_top else 0) | (16 if from_ground else 0)
    n = 2 * tiles + 1
    rows = b"".join(bytes([max(0, tiles - abs(r - tiles)), n - 2 * max(0, tiles - abs(r - tiles))]) for r in range(n))
    data = bytes([flags]) + struct.pack(">HHHB", x, z, y, tiles) + rows + struct.pack(">HBH", hsl, animation, signed & 0xFFFF)
    if animation & 31 == 31:
        data += struct.pack(">H", definition or 0)
    return data


def light_seeds(rng):
    # {flags; for a region: level, word count, packed words}, then light files split by FE FE.
    def light_file(count):
        lights = [light_record(rng.randrange(4), rng.randrange(32768), rng.randrange(32768), rng.randrange(2000),
                               rng.randrange(11), rng.randrange(65536), rng.choice([0, 3, 17, 31, 0x41]),
                               rng.randrange(-500, 500), rng.randrange(100)) for _ in range(count)]
        return bytes([count]) + b"".join(lights)

    def word(level, chunk_x, chunk_y, rotation):
        return struct.pack(">I", (level << 24) | (chunk_x << 14) | (chunk_y << 3) | (rotation << 1))

    out = {
        "square_empty": b"\x00" + bytes([0]),
        "square_one": b"\x00" + light_file(1),
        "square_three": b"\x00" + light_file(3),
        "square_wide": b"\x00" + bytes([1]) + light_record(0, 100, 100, 0, 10, 0x1234, 31, 7, 3),
        "square_too_wide": b"\x00" + bytes([1]) + light_record(0, 100, 100, 0, 11, 0x1234, 0),
        "square_cut": b"\x00" + light_file(2)[:-3],
    }
    # A region whose chunks copy chunks of two source squares, each turned differently.
    words = [word(0, 400 + r % 3, 400 + r // 3, r % 4) for r in range(6)]
    words += [word(1, 810, 820, 2)] * 4
    out["region_two_sources"] = bytes([1, 0, len(words)]) + b"".join(words) + light_file(3) + b"\xfe\xfe" + light_file(2)
    out["region_no_files"] = bytes([1, 2, 2]) + word(2, 401, 402, 1) + word(0, 401, 402, 3)
    return out


def sound_seeds(rng):
    # The sound file, then its part files split by FE FE. The Ogg data is not
    # read by the file reader; a capture pattern and noise stand in for it.
    def sound_file(frames, rate, channels, parts, ogg):
        data = b"VRNA" + struct.pack(">IIIII", 0, frames, rate, channels, len(parts))
        return data + b"".join(struct.pack(">II", 0, part) for part in parts) + ogg

    ogg = b"OggS\x00\x02" + rng.randbytes(40)
    return {
        "decoded_stereo": sound_file(11025, 22050, 2, [], ogg),
        "decoded_mono": sound_file(100, 8000, 1, [], ogg),
        "decoded_bad_rate": sound_file(100, 0, 1, [], ogg),
        "decoded_too_long": sound_file(1 << 25, 44100, 2, [], ogg),
        "streamed_three": sound_file(3000, 22050, 2, [5, 6, 7], ogg) + b"\xfe\xfe" + rng.randbytes(30) +
        b"\xfe\xfe" + rng.randbytes(20),
        "streamed_missing_part": sound_file(3000, 22050, 1, [5, 9], ogg),
        "table_past_end": b"VRNA" + struct.pack(">IIIII", 0, 10, 8000, 1, 1000),
        "bad_magic": b"VRNB" + bytes(40),
    }


# The zone packets of fuzz/zone_packet_fuzz.cpp, in the order its selector
# byte picks them, with their sizes (None: a length-prefixed packet).
ZONE_OPCODES = [(28, 3), (106, None), (68, 3), (54, 25), (64, 10), (15, 10), (62, None), (6, 7), (143, 21),
                (12, 5), (11, 3), (114, 11), (63, 7), (17, 20), (29, None), (130, None), (93, 7), (124, 2),
                (169, 5)]
# Zone batch entries: sub-opcode and size (None: a one-byte length follows).
ZONE_ENTRIES = [(0, 10), (1, None), (2, 7), (3, 21), (4, 5), (5, 3), (6, 11), (7, 7), (8, 20), (9, None),
                (10, None), (11, 11), (12, 7), (13, 2), (14, 5)]


def zone_seeds(rng):
    # Records {selector, 16-bit length, payload}.
    def record(opcode, payload):
        index = [o for o, _ in ZONE_OPCODES].index(opcode)
        return bytes([index]) + struct.pack(">H", len(payload)) + payload

    def body(size):
        if size is None:
            n = rng.randrange(1, 12)
            return bytes([n]) + rng.randbytes(n)
        return rng.randbytes(size)

    base = record(28, bytes([0, 128 + 1, 256 - 2]))
    out = {}
    for opcode, size in ZONE_OPCODES:
        if opcode == 106:
            continue
        payload = body(size)[1:] if size is None else body(size)
        out["op_%d" % opcode] = base + record(opcode, payload)
    # The location model prefetch: location 1234 of shape 10, and the shapes 23 and 24.
    for shape in (10, 23, 24):
        out["prefetch_shape_%d" % shape] = base + record(169, struct.pack(">IB", 1234, shape))
    batch = bytes([128, 1, 256 - 2])
    for sub, size in ZONE_ENTRIES:
        batch += bytes([sub]) + body(size)
    out["batch_every_entry"] = record(106, batch)
    out["batch_prefetch"] = record(106, bytes([128, 0, 0, 14]) + struct.pack(">IB", 1234, 22) + bytes([13, 0, 10]))
    out["clear_then_prefetch"] = base + record(68, bytes([0, 128, 0])) + record(169, struct.pack(">IB", 7, 0))
    return out


def _tool(name, path):
    """A module of tools/ loaded from its file (the peers are scripts, not packages)."""
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, "..", "tools", *path))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _selectors(target):
    """The opcode table of a fuzz target's source, in the order its selector byte picks them."""
    import re
    with open(os.path.join(HERE, target + ".cpp")) as f:
        text = f.read()
    table = re.search(r"kOpcodes\[\] = \{(.*?)\};", text, re.S).group(1)
    table = re.sub(r"//[^\n]*", "", table)
    return [int(v) for v in re.findall(r"\d+", table)]


def _scenario_packets():
    """Every packet the local game peer's scenarios send, by scenario, as
    (opcode, bytes after the opcode with the length prefix, prefix size)."""
    peer = _tool("gamepeer", ("gamepeer", "gamepeer.py"))
    out = {}
    for name, make in sorted(peer.SCENARIOS.items()):
        packets = []
        for opcode, body in make():
            size = peer.SIZES[opcode]
            packets.append((opcode, body, 0 if size >= 0 else (1 if size == -1 else 2)))
        out[name] = packets
    return out, peer.PLAIN_PREFIX


def packet_dispatch_seeds(rng):
    # The server's stream as packet_dispatch_fuzz reads it: its cipher keyed
    # with the session words 1, 2, 3, 4 each plus 50. Each scenario whole,
    # and each kind of packet alone (a fresh stream).
    lobby = _tool("lobbypeer", ("lobbypeer", "lobbypeer.py"))
    isaac = _tool("isaac", ("lobbypeer", "isaac.py"))
    scenarios, plain = _scenario_packets()

    def stream(packets):
        script = [(opcode, body, plain.get(opcode, -1)) for opcode, body, _ in packets]
        return lobby.encode_script(script, isaac.Isaac([51, 52, 53, 54]))

    out = {}
    seen = set()
    for name, packets in scenarios.items():
        out["scenario_" + name] = stream(packets)
        for opcode, body, prefix in packets:
            if opcode in seen:
                continue
            seen.add(opcode)
            out["op_%d_%s" % (opcode, name)] = stream([(opcode, body, prefix)])
    return out


def _records(target, header, rng):
    # Records {selector, length, payload} of a target that feeds one handler
    # a record: each scenario's packets its table names, whole and one by
    # one, payloads without their length prefix.
    table = _selectors(target)
    scenarios, _ = _scenario_packets()
    out = {}
    seen = set()
    for name, packets in scenarios.items():
        records = []
        for opcode, body, prefix in packets:
            if opcode not in table:
                continue
            record = header(table.index(opcode), body[prefix:])
            if record is None:
                continue
            records.append(record)
            if opcode not in seen:
                seen.add(opcode)
                out["op_%d_%s" % (opcode, name)] = record
        if records:
            out["scenario_" + name] = b"".join(records)
    return out


def game_state_seeds(rng):
    def header(selector, payload):
        return bytes([selector, len(payload)]) + payload if len(payload) < 256 else None
    return _records("game_state_fuzz", header, rng)


def entity_update_seeds(rng):
    def header(selector, payload):
        return bytes([selector]) + struct.pack(">H", len(payload)) + payload
    return _records("entity_update_fuzz", header, rng)


TARGETS = {
    "world_map_data_fuzz": world_map_seeds,
    "model_decode_fuzz": model_seeds,
    "config_definition_fuzz": config_definition_seeds,
    "container_fuzz": container_seeds,
    "group_fuzz": group_seeds,
    "reftable_fuzz": table_seeds,
    "png_fuzz": png_seeds,
    "cachedb_row_fuzz": row_seeds,
    "bytebuffer_fuzz": bytebuffer_seeds,
    "launcher_message_fuzz": launcher_seeds,
    "preferences_fuzz": preferences_seeds,
    "text_encoding_fuzz": text_seeds,
    "sprite_file_fuzz": sprite_seeds,
    "font_fuzz": font_seeds,
    "map_square_light_fuzz": light_seeds,
    "sound_file_fuzz": sound_seeds,
    "zone_packet_fuzz": zone_seeds,
    "master_index_fuzz": master_index_seeds,
    "launcher_config_fuzz": launcher_config_seeds,
    "json_reply_fuzz": json_reply_seeds,
    "vs5_stream_fuzz": vs5_stream_seeds,
    "packet_dispatch_fuzz": packet_dispatch_seeds,
    "game_state_fuzz": game_state_seeds,
    "entity_update_fuzz": entity_update_seeds,
}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(HERE, "seeds"))
    args = parser.parse_args(argv)
    total = 0
    for target, make in sorted(TARGETS.items()):
        # Seeds this script does not write (inputs of a finding, added by
        # hand) stay beside the ones it writes again.
        folder = os.path.join(args.out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in sorted(make(random.Random(target)).items()):
            if len(data) > MAX_SEED_BYTES:
                continue  # seeds stay small
            with open(os.path.join(folder, name + ".bin"), "wb") as f:
                f.write(data)
            total += len(data)
    print("seeds written to %s (%d bytes)" % (args.out, total))


if __name__ == "__main__":
    main()
