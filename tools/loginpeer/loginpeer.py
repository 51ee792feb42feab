#!/usr/bin/env python3
"""Local login server for the client's login controller, on 127.0.0.1.

Written from the server's side of the login exchange. It listens on two
ports, "a" and "b". On each accepted connection it expects:

  byte 14                      handshake (no payload)
and answers a status byte 0 and an 8-byte server key; then

  byte 19 (lobby) or 16 (world), u16 length, payload:
     u32 version, u32 sub-version, [world: byte reconnecting],
     u16 L+1, byte 0, L bytes of RSA block,
     the XTEA region (whole 8-byte blocks under the session key): byte 1,
     the account name, the client details, 41 checksum words at the end.

The peer opens the RSA block with its private key (--login-key), checks that
the block carries the server key it sent (and, in a reconnecting world login,
the previous session key), deciphers the region with the session key and logs what it found (the password only as its length and
whether it equals --password). Then it answers the connection's reply item:

  lobby      byte 2, length, lobby success block (assigned world --world)
  world      byte 2, the client-variable chunks (--chunks; by default one
             empty last chunk), waits for the
             acknowledgement (byte 26), byte 2, length, world success block
  entry      byte 15, u16 length, two world-entry bytes
  garbled    byte 2, then a success block too short for its fields (after
             the trust value when --trust is given)
  truncated  byte 2, a success-block length of 60, ten bytes, then closes
  N          the reply byte N alone (0..255); 21 adds a one-byte wait,
             42 a u16 queue position, 53 a u32 value
  grant      byte 63, a token-grant message (five texts enciphered with the
             peer's stream, --grant "a|b|c|d|name"), then as lobby
  url        byte 52, u16 length, --url enciphered with the peer's stream
             (the byte equal to the stream's value ends it), then as lobby
  stall      never answers
  close      closes the connection
  silent     answers nothing at all, not even the handshake (what it
             receives is still logged)
  noise:HEX  answers the handshake with these bytes instead of a status
             and a key, then nothing more

A ticket login (byte 29: version, secure block with the world selection) is
answered with a u16 length and an XTEA block (session key) holding --url,
then byte 1 and the ticket id (--ticket-id) with a ticket value in one
16-byte XTEA block; the ticket login block (byte 30, u16 length, whole
payload under XTEA) that follows is answered by the connection's item.
A token in the secure block is logged only as whether it equals --token.

Items are listed per port (--a, --b), one per accepted connection, the last
repeating. With --trust V the success block starts with the enciphered trust
value V. After a success the peer keys its streams (the client's opcodes with
the session words, its own with each word plus 50), sends --script packets
("opcode:hex;...", hex = the bytes after the opcode) enciphered with its own
stream every --every seconds (0: once), and deciphers the opcode of every
later client packet, skipping the payloads of the packets it knows (keep-alive,
ping report, variable upload, input and window state, the mini-menu's
choices; "opcodes" records, and a "client_packet" record with the bytes of
each but the keep-alive); after an unknown opcode it
records "unknown_client_packet" and deciphers nothing more.

Game-state packets after a world entry (--state-scenario NAME): once a
world login has succeeded, the scripted state sequence NAME of the game
peer (tools/gamepeer/gamepeer.py --scenario NAME --print) is sent once,
enciphered with the peer's stream, before any --script packets; then the
scenario of --world-scenario, once. With --world-steps NAME a world
connection also gets one packet of that scenario with every sending of
--script, the next one each time, in turn (an NPC that keeps walking).

Packets on demand (--control FILE): a world connection also sends, at once
and enciphered with its stream, every line ("opcode:hex;...") appended to
FILE after its login (a test's server-side change, such as a variable the
server sets); a line "scenario NAME" sends the game peer's scenario NAME
(tools/gamepeer/gamepeer.py --scenario NAME) instead; each line sent is
logged as a "control_packets" record.

The game world (--game-world FEATURES: all, none or a comma-separated
list of walk, visitor, items, dialogue, region, camera, environment): a
world connection also plays the server's side of the test world
(tools/gamepeer/gameworld.py, whose docstring tells each feature's packets
and log records): the client's packets it knows are answered at once, and
every game tick (0.6 s) the packets of the tick are sent, enciphered with
the peer's stream like the others. Its view of the players assumes that the
only player updates before it are the state sequence's; player updates sent
by --control lines are not known to it.

Everything received goes to a JSON-lines log. When ready it prints
  READY {"port_a": <port>, "port_b": <port>, "log": "<path>"}
SIGTERM stops it with status 0. Standard library only; shares no code with
the client.
"""

import argparse
import json
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from peercommon import Log, xtea  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "lobbypeer"))
from isaac import Isaac  # noqa: E402
from lobbypeer import encode_script, parse_script, read_key, xtea_decipher  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "gamepeer"))
from gameworld import TICK_SECONDS, GameWorld, parse_features  # noqa: E402

SERVER_KEY = 0x1122334455667788
# The client packets a logged-in client sends on its own, by opcode: payload
# bytes, -1 for a one-byte length first. 15 keep-alive, 59 ping report,
# 86 variable upload.
# Sizes of the client packets the peer frames: a fixed size, -1 a one-byte
# length first, -2 a two-byte length first (keep-alive, ping report,
# variable upload, the developer-console command, the input and
# window-state reports, the map-load report,
# the walk and first NPC option orders, and the options of interface
# components, ground items and locations that a mini-menu choice sends).
CLIENT_PACKET_SIZES = {15: 0, 59: 4, 86: -1, 2: 4, 9: 6, 23: -1, 24: -2, 36: 7, 40: 1, 73: -1, 79: -1, 98: 6,
                       # a developer-console command the client hands the server
                       0: -1,
                       # the map-load time report, a walk order and the first NPC option
                       22: 4, 14: 5, 11: 3,
                       # the interface component options 1 to 10 (8 bytes each)
                       102: 8, 114: 8, 75: 8, 50: 8, 55: 8, 52: 8, 20: 8, 46: 8, 26: 8, 81: 8,
                       # the ground-item options 1 to 6 (7 bytes) and the location options 1 to 6 (9 bytes)
                       69: 7, 25: 7, 61: 7, 27: 7, 38: 7, 32: 7, 92: 9, 70: 9, 5: 9, 108: 9, 18: 9, 10: 9,
                       # the continue of a dialogue page
                       110: 6}
CHECKSUM_WORDS = 41


def cstring(data, offset):
    end = data.index(0, offset)
    return data[offset:end].decode("cp1252", "replace"), end + 1


class Session:
    def __init__(self, peer, conn, number, item):
        self.peer = peer
        self.conn = conn
        self.number = number
        self.item = item
        self.pending = bytearray()

    def log(self, record):
        record["conn"] = self.number
        self.peer.log.write(record)

    def need(self, count):
        """Blocks until count bytes are buffered; None when the client closed."""
        while len(self.pending) < count:
            if self.peer.stopping.is_set():
                return None
            readable, _, _ = select.select([self.conn], [], [], 0.05)
            if not readable:
                continue
            chunk = self.conn.recv(65536)
            if not chunk:
                return None
            self.log({"event": "recv", "bytes": chunk.hex()})
            self.pending += chunk
        data = bytes(self.pending[:count])
        del self.pending[:count]
        return data

    def parse_login(self, opcode, payload):
        world = opcode == 16
        fields = {"event": "login", "opcode": opcode, "length": len(payload), "world": world}
        version, sub = struct.unpack_from(">II", payload, 0)
        offset = 8
        fields.update({"version": version, "sub_version": sub})
        if world:
            fields["reconnecting"] = payload[offset]
            offset += 1
        (rsa_length_plus_one,) = struct.unpack_from(">H", payload, offset)
        rsa = payload[offset + 3:offset + 2 + rsa_length_plus_one]
        fields["rsa_marker"] = payload[offset + 2]
        offset += 2 + rsa_length_plus_one
        modulus, private = self.peer.key
        plain = pow(int.from_bytes(rsa, "big"), private, modulus)
        block = plain.to_bytes(max(1, (plain.bit_length() + 7) // 8), "big")
        fields["rsa_plain_length"] = len(block)
        if block[0] != 10:
            fields["error"] = "secure block does not start with 10"
            return fields, None
        key = list(struct.unpack_from(">IIII", block, 1))
        (server_key,) = struct.unpack_from(">Q", block, 17)
        fields["server_key_ok"] = server_key == SERVER_KEY
        fields["session_key"] = key
        position = 25
        if world and fields["reconnecting"]:
            fields["previous_key"] = list(struct.unpack_from(">IIII", block, position))
            position += 16
        fields["auth_type"] = block[position]
        (fields["auth_value"],) = struct.unpack_from(">I", block, position + 1)
        position += 5
        if position < len(block):
            fields["uses_token"] = block[position]
            if block[position]:
                token, position = cstring(block, position + 1)
                fields["token_matches"] = token == self.peer.options.token
            else:
                password, position = cstring(block, position + 1)
                fields["password_length"] = len(password)
                fields["password_matches"] = password == self.peer.options.password
                fields["ticket_value"], fields["nonce"] = struct.unpack_from(">QQ", block, position)
        region = xtea_decipher(payload[offset:], key)
        fields["has_name"] = region[0]
        if region[0]:
            fields["username"], _ = cstring(region, 1)
        else:
            (fields["ticket_id"],) = struct.unpack_from(">q", region, 1)
        fields["environment_flag"] = region[len(region) - 4 * CHECKSUM_WORDS - 1]
        words = struct.unpack_from(">%dI" % CHECKSUM_WORDS, region, len(region) - 4 * CHECKSUM_WORDS)
        fields["checksums"] = list(words)
        return fields, key

    def parse_ticket_login(self, payload):
        fields = {"event": "ticket_login", "length": len(payload)}
        fields["version"], fields["sub_version"] = struct.unpack_from(">II", payload, 0)
        offset = 8
        if self.world:
            fields["reconnecting"] = payload[offset]
            offset += 1
        (rsa_length_plus_one,) = struct.unpack_from(">H", payload, offset)
        rsa = payload[offset + 3:offset + 2 + rsa_length_plus_one]
        modulus, private = self.peer.key
        plain = pow(int.from_bytes(rsa, "big"), private, modulus)
        block = plain.to_bytes(max(1, (plain.bit_length() + 7) // 8), "big")
        key = list(struct.unpack_from(">IIII", block, 1))
        (server_key,) = struct.unpack_from(">Q", block, 17)
        fields["server_key_ok"] = server_key == SERVER_KEY
        fields["session_key"] = key
        position = 25
        fields["auth_type"] = block[position]
        position += 5
        fields["world_selection"] = block[position]
        fields["language"] = block[position + 1]
        (fields["affiliate"],) = struct.unpack_from(">I", block, position + 2)
        position += 6 + 20
        (fields["nonce"],) = struct.unpack_from(">Q", block, position)
        fields["game"] = block[position + 8]
        fields["rsa_plain_length"] = len(block)
        return fields, key

    def ticket_exchange(self, payload):
        """Answers a ticket login; returns the session key and the login block that follows."""
        fields, key = self.parse_ticket_login(payload)
        self.log(fields)
        page = self.peer.options.url.encode("cp1252") + b"\x00"
        page += b"\x00" * ((-len(page)) % 8)
        self.conn.sendall(struct.pack(">H", len(page)) + xtea(page, key))
        self.conn.sendall(b"\x00\x01")  # still on the page, then finished
        ticket = struct.pack(">qQ", self.peer.options.ticket_id, 0x0102030405060708)
        self.conn.sendall(xtea(ticket, key))
        header = self.need(3)
        if header is None:
            return None, None
        (length,) = struct.unpack_from(">H", header, 1)
        block = self.need(length)
        if block is None:
            return None, None
        region = xtea_decipher(block, key)
        words = struct.unpack_from(">%dI" % CHECKSUM_WORDS, region, len(region) - 4 * CHECKSUM_WORDS)
        self.log({"event": "ticket_block", "opcode": header[0], "length": length, "checksums": list(words),
                  "game": region[0]})
        return key, header[0]

    def grant_message(self, own):
        texts = self.peer.options.grant.split("|")
        plain = b"".join(t.encode("cp1252") + b"\x00" for t in texts)
        return bytes([63, len(plain)]) + bytes(((b + own.next()) & 0xFF) for b in plain)

    def url_message(self, own):
        out = bytearray()
        for ch in self.peer.options.url.encode("cp1252"):
            out.append((ch + own.next()) & 0xFF)
        out.append(own.next() & 0xFF)
        return bytes([52]) + struct.pack(">H", len(out)) + bytes(out)

    def trust_prefix(self, own):
        if self.peer.options.trust is None:
            return b"\x00"
        value = self.peer.options.trust & 0xFFFFFFFF
        return b"\x01" + bytes(((b + own.next()) & 0xFF) for b in struct.pack(">I", value))

    def lobby_block(self, own):
        host, first, second, world_id = self.peer.options.world.split(":")
        # "b" names this peer's own port b (the game world of a local run).
        own_b = str(self.peer.ports[1]["sock"].getsockname()[1])
        first, second = (own_b if p == "b" else p for p in (first, second))
        body = self.trust_prefix(own)
        body += bytes([3, 4, 1]) + bytes([0xFF, 0xFF, 0xFE]) + bytes([0xFB, 1, 0])
        body += struct.pack(">Q", 1700000000000) + bytes([0]) + struct.pack(">I", 5)
        body += bytes([3]) + struct.pack(">IIHHHI", 16, 17, 8, 9, 18, 19) + bytes([10])
        body += struct.pack(">HH", 14, 15) + bytes([1]) + b"notice\x00" + bytes([22]) + struct.pack(">I", 21)
        body += struct.pack(">H", int(world_id)) + host.encode("cp1252") + b"\x00"
        body += struct.pack(">HH", int(first), int(second))
        return bytes([2, len(body)]) + body

    def world_block(self, own):
        body = self.trust_prefix(own)
        body += bytes([2, 1, 1, 0, 1, 1]) + struct.pack(">H", 7) + bytes([1]) + bytes([0, 0, 5]) + bytes([1])
        # The server's time: this computer's clock in milliseconds, 48 bits.
        now_ms = int(time.time() * 1000)
        body += b"world text\x00" + struct.pack(">HI", (now_ms >> 32) & 0xFFFF, now_ms & 0xFFFFFFFF)
        return bytes([2, len(body)]) + body

    def run(self):
        kind = self.item
        if kind == "close":
            return
        opcode = self.need(1)
        if opcode is None:
            return
        self.log({"event": "handshake", "opcode": opcode[0]})
        if kind == "silent":
            self.need(1 << 30)
            return
        if kind.startswith("noise:"):
            self.conn.sendall(bytes.fromhex(kind[len("noise:"):]))
            self.need(1 << 30)
            return
        if opcode[0] != 14:
            return
        self.conn.sendall(b"\x00" + struct.pack(">Q", SERVER_KEY))
        header = self.need(3)
        if header is None:
            return
        (length,) = struct.unpack_from(">H", header, 1)
        payload = self.need(length)
        if payload is None:
            return
        self.world = self.peer.options.world_login
        if header[0] == 29:
            try:
                key, _ = self.ticket_exchange(payload)
            except (struct.error, ValueError, IndexError) as error:
                self.log({"event": "ticket_login", "error": str(error)})
                key = None
            if key is None:
                return
            if self.peer.options.ticket_id < 0:
                self.need(1 << 30)
                return
        else:
            try:
                fields, key = self.parse_login(header[0], payload)
            except (struct.error, ValueError, IndexError) as error:
                fields, key = {"event": "login", "error": str(error)}, None
            self.log(fields)
        if kind == "stall" or key is None:
            self.need(1 << 30)
            return
        own = Isaac([(word + 50) & 0xFFFFFFFF for word in key])
        client_stream = Isaac(key)
        if kind == "grant":
            self.conn.sendall(self.grant_message(own) + self.lobby_block(own))
        elif kind == "url":
            self.conn.sendall(self.url_message(own) + self.lobby_block(own))
        elif kind == "lobby":
            self.conn.sendall(self.lobby_block(own))
        elif kind == "world":
            out = bytes([2])
            for text in self.peer.options.chunks.split(";"):
                chunk = bytes.fromhex(text)
                out += struct.pack(">H", len(chunk)) + chunk
            self.conn.sendall(out)
            ack = self.need(1)
            if ack is None:
                return
            self.log({"event": "acknowledgement", "opcode": ack[0]})
            self.conn.sendall(self.world_block(own))
        elif kind == "truncated":
            self.conn.sendall(bytes([2, 60]) + bytes(10))
            return
        elif kind == "garbled":
            body = self.trust_prefix(own) + bytes([1, 2, 3, 4])
            self.conn.sendall(bytes([2, len(body)]) + body)
            self.need(1 << 30)
            return
        elif kind == "entry":
            self.conn.sendall(bytes([15]) + struct.pack(">H", 2) + b"\x01\x02")
        else:
            code = int(kind, 0)
            extra = {21: b"\x03", 42: b"\x00\x07", 53: struct.pack(">I", 0xDEADBEEF)}.get(code, b"")
            self.conn.sendall(bytes([code]) + extra)
            self.need(1 << 30)
            return
        self.log({"event": "success", "kind": kind})
        world_steps = []
        if kind == "world":
            send_state_after_world_entry(self.conn, self.peer.state_script + self.peer.world_script, own, self.log)
            world_steps = self.peer.world_steps
        script = self.peer.script
        every = self.peer.options.every
        next_send = time.monotonic()
        sends = 0
        incoming = bytearray()
        opcode = None  # of the packet whose payload is still awaited
        lost = False
        control = self.peer.options.control if kind == "world" else None
        control_at = os.path.getsize(control) if control and os.path.exists(control) else 0
        # The game world's side of the session: its answers and its ticks.
        world = (GameWorld(self.peer.game_world, self.log)
                 if kind == "world" and self.peer.game_world else None)
        next_tick = time.monotonic() + TICK_SECONDS
        while not self.peer.stopping.is_set():
            if world is not None and time.monotonic() >= next_tick:
                next_tick += TICK_SECONDS
                packets = world.tick()
                if packets:
                    self.conn.sendall(encode_script([p + (-1,) for p in packets], own))
            if control and os.path.exists(control) and os.path.getsize(control) > control_at:
                with open(control, "rb") as f:
                    f.seek(control_at)
                    added = f.read()
                complete = added[:added.rfind(b"\n") + 1]
                control_at += len(complete)
                for line in complete.decode().splitlines():
                    line = line.strip()
                    if not line:
                        continue
                    # "scenario NAME": the game peer's scenario NAME, encoded by the peer.
                    packets = (state_scenario_script(line[len(CONTROL_SCENARIO):].strip())
                               if line.startswith(CONTROL_SCENARIO) else parse_script(line))
                    self.conn.sendall(encode_script(packets, own))
                    self.log({"event": "control_packets", "script": line})
            if (script or world_steps) and next_send is not None and time.monotonic() >= next_send:
                # A world connection also gets the next of its step packets, in turn.
                step = [world_steps[sends % len(world_steps)]] if world_steps else []
                self.conn.sendall(encode_script(script + step, own))
                sends += 1
                next_send = time.monotonic() + every if every > 0 else None
            readable, _, _ = select.select([self.conn], [], [], 0.02)
            if not readable:
                continue
            chunk = self.conn.recv(65536)
            if not chunk:
                self.log({"event": "closed", "by": "client"})
                return
            incoming += chunk
            opcodes = []
            while incoming and not lost:
                if opcode is None:
                    opcode = (incoming[0] - client_stream.next()) & 0xFF
                    del incoming[:1]
                    opcodes.append(opcode)
                size = CLIENT_PACKET_SIZES.get(opcode)
                if size is None:
                    # Its length is not known here: nothing after it can be framed.
                    self.log({"event": "unknown_client_packet", "opcode": opcode})
                    lost = True
                    break
                if size == -1:
                    if not incoming:
                        break
                    size = 1 + incoming[0]
                elif size == -2:
                    if len(incoming) < 2:
                        break
                    size = 2 + ((incoming[0] << 8) | incoming[1])
                if len(incoming) < size:
                    break
                if opcode != 15:  # the keep-alives are counted by the "opcodes" records
                    self.log({"event": "client_packet", "opcode": opcode, "bytes": bytes(incoming[:size]).hex()})
                if world is not None:
                    answer = world.client_packet(opcode, bytes(incoming[:size]))
                    if answer:
                        self.conn.sendall(encode_script([p + (-1,) for p in answer], own))
                del incoming[:size]
                opcode = None
            if opcodes:
                self.log({"event": "opcodes", "opcodes": opcodes})


# --- Game-state packets after a world entry ---------------------------------
# A control line that names a game peer scenario instead of giving packets.
CONTROL_SCENARIO = "scenario "


def state_scenario_script(name):
    """The game peer's scripted state packets of scenario `name`, parsed."""
    if not name:
        return []
    gamepeer = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "gamepeer", "gamepeer.py")
    text = subprocess.run([sys.executable, gamepeer, "--scenario", name, "--print"], check=True,
                          capture_output=True, text=True).stdout.strip()
    return parse_script(text)


def send_state_after_world_entry(conn, script, own, log):
    """Sends the state packets once, right after a world login's success."""
    if script:
        data = encode_script(script, own)
        log({"event": "state_packets", "count": len(script), "bytes": len(data)})
        conn.sendall(data)
# -----------------------------------------------------------------------------


class LoginPeer:
    def __init__(self, options, log):
        self.options = options
        self.log = log
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.connections = 0
        self.key = read_key(options.login_key)
        self.script = parse_script(options.script)
        self.state_script = state_scenario_script(options.state_scenario)
        self.world_script = state_scenario_script(options.world_scenario)
        self.world_steps = state_scenario_script(options.world_steps)
        self.game_world = parse_features(options.game_world)
        GameWorld(self.game_world, lambda record: None)  # unknown feature names stop the peer here
        self.ports = []
        for name, items in (("a", options.a), ("b", options.b)):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.bind(("127.0.0.1", 0))
            sock.listen(16)
            self.ports.append({"name": name, "sock": sock, "items": [i.strip() for i in items.split(",")],
                               "accepted": 0})
        self.threads = []

    def accept_loop(self, port):
        while not self.stopping.is_set():
            readable, _, _ = select.select([port["sock"]], [], [], 0.05)
            if not readable:
                continue
            conn, address = port["sock"].accept()
            item = port["items"][min(port["accepted"], len(port["items"]) - 1)]
            port["accepted"] += 1
            with self.lock:
                self.connections += 1
                number = self.connections
            self.log.write({"event": "accept", "port": port["name"], "conn": number, "client_port": address[1],
                            "item": item})
            thread = threading.Thread(target=self.serve, args=(conn, number, item), daemon=True)
            thread.start()

    def serve(self, conn, number, item):
        try:
            Session(self, conn, number, item).run()
        except OSError:
            pass
        finally:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    def start(self):
        for port in self.ports:
            thread = threading.Thread(target=self.accept_loop, args=(port,), daemon=True)
            thread.start()
            self.threads.append(thread)

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(1.0)
        for port in self.ports:
            port["sock"].close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--a", default="lobby", help="reply items of port a, one per connection")
    parser.add_argument("--b", default="lobby", help="reply items of port b, one per connection")
    parser.add_argument("--login-key", required=True, help="private key file that opens the secure block")
    parser.add_argument("--password", default="", help="the password the secure block should carry")
    parser.add_argument("--world", default="127.0.0.1:1:2:7", help="assigned world host:first:second:id (a port \"b\": this peer's port b)")
    parser.add_argument("--trust", type=lambda text: int(text, 0), help="trust value sent in the success block")
    parser.add_argument("--chunks", default="01",
                        help="client-variable chunks of a world login, hex, ';' between them (marker byte first)")
    parser.add_argument("--script", default="", help="packets sent enciphered after a success: opcode:hex;...")
    parser.add_argument("--state-scenario", default="",
                        help="game peer scenario sent once after a world login's success (e.g. state)")
    parser.add_argument("--world-scenario", default="",
                        help="game peer scenario sent once after a world login, after the state scenario")
    parser.add_argument("--world-steps", default="",
                        help="game peer scenario whose packets a world connection gets one at a time, "
                             "the next with every sending of --script, in turn")
    parser.add_argument("--game-world", default="",
                        help="the game world's features a world connection plays (all, none or a list of "
                             "walk,visitor,items,dialogue,region,camera,environment; tools/gamepeer/gameworld.py)")
    parser.add_argument("--control", default="",
                        help="file whose appended lines (opcode:hex;...) a world connection sends at once")
    parser.add_argument("--every", type=float, default=0.0, help="resend the script every so many seconds")
    parser.add_argument("--token", default="", help="the token the secure block should carry")
    parser.add_argument("--grant", default="grant-type|grant-token|redirect|signature|Display Name",
                        help="the five texts of the token grant, separated by |")
    parser.add_argument("--url", default="http://127.0.0.1/page.ws", help="the page of reply 52 and the ticket login")
    parser.add_argument("--ticket-id", type=int, default=77, help="ticket id of a ticket login (negative: refused)")
    parser.add_argument("--world-login", action="store_true", help="ticket logins are world logins")
    parser.add_argument("--log", help="JSON-lines log file (default: a new file in a temp folder)")
    options = parser.parse_args()
    log_path = options.log or os.path.join(tempfile.mkdtemp(prefix="loginpeer-"), "loginpeer.jsonl")
    log = Log(log_path)
    peer = LoginPeer(options, log)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    peer.start()
    print("READY " + json.dumps({"port_a": peer.ports[0]["sock"].getsockname()[1],
                                 "port_b": peer.ports[1]["sock"].getsockname()[1], "log": log_path}), flush=True)
    while not stop:
        time.sleep(0.05)
    peer.stop()
    time.sleep(0.1)
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
