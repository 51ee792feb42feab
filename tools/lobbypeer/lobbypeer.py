#!/usr/bin/env python3
"""Local lobby server for the client's lobby login, on 127.0.0.1.

It listens on two ports, "a" and "b" (the client's address record has a port
and an alternate port and switches between them on every retry). On each
accepted connection it reads the client's login packet:

  byte   opcode (plain: the ciphers are not keyed yet; 28 expected)
  u16    payload length, big-endian
  ...    payload: u16 client version, u16 sub-version, then the RSA block
         (u16 L+1, byte 0, L bytes), then the enciphered client details

and then answers with one reply byte (2 accepts the login), optionally followed
by extra bytes in the same write. Each port follows its own list of behaviours,
one item per accepted connection, the last item repeating:

  N        reply with byte N (0..255) once the whole login packet has arrived
  now:N    reply with byte N as soon as the connection is accepted
  stall    read and record, never answer
  close    close the connection right after accepting it
  refuse   (alone) the port is bound but never listens: connects are refused

With --login-key (a private key file of tools/keys), the peer also opens the
RSA block, logs the session key it carries ("session") and the deciphered
client details, and, once it has accepted a login with reply 2, keys its own
ISAAC streams the way a lobby does: the client's opcodes with the session
words, its own with each word plus 50. It then sends --cipher-echo (a hex list
of opcodes, each enciphered with its own stream) right after the reply, and
deciphers every later byte from the client as one opcode ("opcodes").

With --script (packets "opcode:hex;opcode:hex...", hex being the bytes after
the opcode as a lobby writes them, length prefix included), the peer sends
those packets after it has accepted a login with reply 2, each opcode
enciphered with its own stream (one value for an opcode below 128; else two
bytes, the high part plus 128 and the low part, one value each). A packet
written "opcode/n:hex" has every byte after its first n (the length prefix
and plain fields) enciphered too, one value each, as texts that only the
connection's stream may read are sent. With
--session w0,w1,w2,w3 no login packet is expected: every connection is
keyed at once with those session words, as if a login had been accepted,
and the script is sent right away.

With --answer "OPCODE:SIZE=script|script|..." the peer answers a client
packet: while keyed, it reads the client's packets (opcode deciphered with
the client's stream, then SIZE plain payload bytes), logs each as
"client_packet" (opcode, payload hex) and, for every packet of OPCODE, sends
the next script of the list (written as --script, enciphered with its own
stream; past the last one nothing). Any other opcode is logged as
"unknown_client_packet" and ends the reading of that connection.

Everything received is written to a JSON-lines log before any answer is sent.
When ready it prints one line on stdout:
  READY {"port_a": <port>, "port_b": <port>, "log": "<path>"}
SIGTERM (or SIGINT) stops it with exit status 0.

Python 3 standard library only; it shares no code with the client.
"""

import argparse
import json
import os
import select
import signal
import socket
import struct
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from peercommon import Log  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from isaac import Isaac  # noqa: E402

XTEA_DELTA = 0x9E3779B9


def read_key(path):
    values = {}
    with open(path, encoding="ascii") as handle:
        for line in handle:
            if "=" in line and not line.startswith("#"):
                key, _, value = line.strip().partition("=")
                values[key] = int(value, 16)
    return values["modulus"], values["private_exponent"]


def xtea_decipher(data, key):
    out = bytearray(data)
    for offset in range(0, len(out) - len(out) % 8, 8):
        v0, v1 = struct.unpack_from(">II", out, offset)
        total = (XTEA_DELTA * 32) & 0xFFFFFFFF
        for _ in range(32):
            v1 = (v1 - ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & 0xFFFFFFFF
            total = (total - XTEA_DELTA) & 0xFFFFFFFF
            v0 = (v0 - ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & 0xFFFFFFFF
        struct.pack_into(">II", out, offset, v0, v1)
    return bytes(out)


def open_session(fields, key):
    """The session words from the RSA block, or None."""
    if key is None or "rsa_block" not in fields:
        return None
    modulus, private = key
    plain = pow(int(fields["rsa_block"], 16), private, modulus)
    block = plain.to_bytes(max(1, (plain.bit_length() + 7) // 8), "big")
    if len(block) < 17 or block[0] != 10:
        return None
    return list(struct.unpack_from(">IIII", block, 1))


def parse_script(text):
    packets = []
    for item in text.split(";"):
        item = item.strip()
        if not item:
            continue
        opcode, _, body = item.partition(":")
        opcode, _, plain = opcode.partition("/")
        opcode = int(opcode, 0)
        if not 0 <= opcode <= 0x7FFF:
            raise ValueError("opcode out of range: %d" % opcode)
        packets.append((opcode, bytes.fromhex(body), int(plain, 0) if plain else -1))
    return packets


def encode_script(packets, own):
    out = bytearray()
    for opcode, body, plain in packets:
        if opcode < 128:
            out.append((opcode + own.next()) & 0xFF)
        else:
            out.append(((opcode >> 8) + 128 + own.next()) & 0xFF)
            out.append(((opcode & 0xFF) + own.next()) & 0xFF)
        if plain < 0:
            out += body
        else:
            out += body[:plain]
            out += bytes((b + own.next()) & 0xFF for b in body[plain:])
    return bytes(out)


def parse_answer(text):
    """--answer: (opcode, payload size, [scripts]) or None."""
    if not text:
        return None
    head, _, scripts = text.partition("=")
    opcode, _, size = head.partition(":")
    opcode, size = int(opcode, 0), int(size, 0)
    if not 0 <= opcode < 256 or size < 0:
        raise ValueError("bad answer head: %s" % head)
    return opcode, size, [parse_script(item) for item in scripts.split("|")]


def parse_behaviours(text):
    items = [item.strip() for item in text.split(",") if item.strip()]
    if not items:
        raise ValueError("empty behaviour list")
    parsed = []
    for item in items:
        if item in ("stall", "close"):
            parsed.append((item, None))
        elif item == "refuse":
            if len(items) != 1:
                raise ValueError("refuse applies to the whole port and stands alone")
            parsed.append((item, None))
        elif item.startswith("now:"):
            parsed.append(("now", byte_value(item[4:])))
        else:
            parsed.append(("reply", byte_value(item)))
    return parsed


def byte_value(text):
    value = int(text, 0)
    if not 0 <= value <= 255:
        raise ValueError("reply byte out of range: %s" % text)
    return value


def describe_login(opcode, payload):
    """Splits the login payload into the fields the peer can see without keys."""
    fields = {"opcode": opcode, "length": len(payload)}
    try:
        offset = 0
        version, sub = struct.unpack_from(">HH", payload, offset)
        offset += 4
        (rsa_length_plus_one,) = struct.unpack_from(">H", payload, offset)
        offset += 2
        if rsa_length_plus_one < 1 or offset + rsa_length_plus_one > len(payload):
            raise ValueError("RSA block runs past the payload")
        marker = payload[offset]
        rsa = payload[offset + 1:offset + rsa_length_plus_one]
        offset += rsa_length_plus_one
        fields.update({
            "version": version,
            "sub_version": sub,
            "rsa_length": len(rsa),
            "rsa_marker": marker,
            "rsa_block": rsa.hex(),
            "xtea_region": payload[offset:].hex(),
        })
    except (struct.error, ValueError, IndexError) as error:
        fields["error"] = str(error)
    return fields


class Port:
    def __init__(self, peer, name, port, behaviours):
        self.peer = peer
        self.name = name
        self.behaviours = behaviours
        self.accepted = 0
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]
        self.thread = None
        if behaviours[0][0] != "refuse":
            self.sock.listen(16)
            self.thread = threading.Thread(target=self.accept_loop, daemon=True)

    def next_behaviour(self):
        item = self.behaviours[min(self.accepted, len(self.behaviours) - 1)]
        self.accepted += 1
        return item

    def accept_loop(self):
        while not self.peer.stopping.is_set():
            readable, _, _ = select.select([self.sock], [], [], 0.05)
            if not readable:
                continue
            try:
                conn, address = self.sock.accept()
            except OSError:
                continue
            behaviour = self.next_behaviour()
            number = self.peer.next_connection()
            self.peer.log.write({"event": "accept", "port": self.name, "conn": number,
                                 "client_port": address[1], "behaviour": "%s:%s" % behaviour})
            threading.Thread(target=self.peer.serve, args=(conn, number, behaviour),
                             daemon=True).start()


class LobbyPeer:
    def __init__(self, options, log):
        self.options = options
        self.log = log
        self.stopping = threading.Event()
        self.count_lock = threading.Lock()
        self.connections = 0
        self.extra = bytes.fromhex(options.extra)
        self.cipher_echo = bytes.fromhex(options.cipher_echo)
        self.key = read_key(options.login_key) if options.login_key else None
        self.script = parse_script(options.script)
        self.answer_rule = parse_answer(options.answer)
        self.session = ([int(word, 0) & 0xFFFFFFFF for word in options.session.split(",")]
                        if options.session else None)
        self.ports = [Port(self, "a", options.port_a, parse_behaviours(options.a)),
                      Port(self, "b", options.port_b, parse_behaviours(options.b))]

    def next_connection(self):
        with self.count_lock:
            self.connections += 1
            return self.connections

    def start(self):
        for port in self.ports:
            if port.thread:
                port.thread.start()

    def answer(self, conn, number, byte, session=None):
        echo = b""
        if byte == 2 and session is not None:
            own = Isaac([(word + 50) & 0xFFFFFFFF for word in session])
            echo = bytes((opcode + own.next()) & 0xFF for opcode in self.cipher_echo)
            echo += encode_script(self.script, own)
        self.log.write({"event": "reply", "conn": number, "byte": byte, "extra": self.extra.hex(),
                        "echo": echo.hex()})
        conn.sendall(bytes([byte]) + self.extra + echo)

    def receive(self, conn):
        """One chunk from the client; b"" on close; None while nothing arrived."""
        readable, _, _ = select.select([conn], [], [], 0.05)
        if not readable:
            return None
        try:
            return conn.recv(65536)
        except OSError:
            return b""

    def serve(self, conn, number, behaviour):
        kind, byte = behaviour
        pending = bytearray()
        login_done = False
        client_stream = None
        own = None
        # With --answer: the client bytes not yet read as a packet, the opcode
        # read ahead of its payload, and the number of answered packets.
        reader = {"bytes": bytearray(), "opcode": None, "answered": 0}
        reading = True
        closed_by = "peer"
        try:
            if kind == "close":
                return
            if kind == "now":
                self.answer(conn, number, byte)
            if self.session is not None:
                login_done = True
                client_stream = Isaac(self.session)
                own = Isaac([(word + 50) & 0xFFFFFFFF for word in self.session])
                script = encode_script(self.script, own)
                self.log.write({"event": "script", "conn": number, "bytes": script.hex()})
                conn.sendall(script)
            while not self.stopping.is_set():
                chunk = self.receive(conn)
                if chunk is None:
                    continue
                if chunk == b"":
                    closed_by = "client"
                    break
                # Every chunk as it arrived, whatever the client speaks.
                self.log.write({"event": "recv", "conn": number, "bytes": chunk.hex()})
                if login_done:
                    self.log.write({"event": "data", "conn": number, "bytes": chunk.hex()})
                    if client_stream is not None and self.answer_rule is not None:
                        if reading:
                            reader["bytes"] += chunk
                            reading = self.read_packets(conn, number, reader, client_stream, own)
                        continue
                    if client_stream is not None:
                        opcodes = [(b - client_stream.next()) & 0xFF for b in chunk]
                        self.log.write({"event": "opcodes", "conn": number, "opcodes": opcodes})
                    continue
                pending += chunk
                if len(pending) < 3:
                    continue
                length = struct.unpack_from(">H", pending, 1)[0]
                if len(pending) < 3 + length:
                    continue
                login = describe_login(pending[0], bytes(pending[3:3 + length]))
                login.update({"event": "login", "conn": number,
                              "packet": bytes(pending[:3 + length]).hex()})
                self.log.write(login)
                session = open_session(login, self.key)
                if session is not None:
                    region = bytes.fromhex(login["xtea_region"])
                    self.log.write({"event": "session", "conn": number, "words": session,
                                    "details": xtea_decipher(region, session).hex()})
                rest = bytes(pending[3 + length:])
                login_done = True
                if rest:
                    self.log.write({"event": "data", "conn": number, "bytes": rest.hex()})
                if kind == "reply":
                    self.answer(conn, number, byte, session)
                    if byte == 2 and session is not None:
                        client_stream = Isaac(session)
        finally:
            if not login_done and pending:
                self.log.write({"event": "incomplete", "conn": number, "bytes": bytes(pending).hex()})
            self.log.write({"event": "closed", "conn": number, "by": closed_by})
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    def read_packets(self, conn, number, reader, client_stream, own):
        """Reads the whole packets the reader holds, answering those of the
        rule's opcode; false once an unknown opcode ends the reading."""
        opcode_rule, size, scripts = self.answer_rule
        while reader["bytes"]:
            if reader["opcode"] is None:
                reader["opcode"] = (reader["bytes"][0] - client_stream.next()) & 0xFF
                del reader["bytes"][0]
            if reader["opcode"] != opcode_rule:
                self.log.write({"event": "unknown_client_packet", "conn": number, "opcode": reader["opcode"]})
                return False
            if len(reader["bytes"]) < size:
                return True
            payload = bytes(reader["bytes"][:size])
            del reader["bytes"][:size]
            self.log.write({"event": "client_packet", "conn": number, "opcode": reader["opcode"],
                            "payload": payload.hex()})
            reader["opcode"] = None
            if reader["answered"] < len(scripts) and own is not None:
                reply = encode_script(scripts[reader["answered"]], own)
                self.log.write({"event": "answer", "conn": number, "index": reader["answered"], "bytes": reply.hex()})
                conn.sendall(reply)
            reader["answered"] += 1
        return True

    def stop(self):
        self.stopping.set()
        for port in self.ports:
            if port.thread:
                port.thread.join(1.0)
            port.sock.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port-a", type=int, default=0, help="first port (0: any free)")
    parser.add_argument("--port-b", type=int, default=0, help="alternate port (0: any free)")
    parser.add_argument("--a", default="2", help="behaviours of port a, one per connection")
    parser.add_argument("--b", default="2", help="behaviours of port b, one per connection")
    parser.add_argument("--extra", default="", help="hex bytes sent right after every reply byte")
    parser.add_argument("--login-key", help="private key file that opens the login's RSA block")
    parser.add_argument("--cipher-echo", default="", help="hex opcodes sent enciphered after reply 2")
    parser.add_argument("--script", default="", help="packets sent enciphered after reply 2: opcode:hex;...")
    parser.add_argument("--session", help="key every connection at once with these words (w0,w1,w2,w3)")
    parser.add_argument("--answer", default="", help="answer client packets: opcode:size=script|script|...")
    parser.add_argument("--log", help="JSON-lines log file (default: a new file in a temp folder)")
    options = parser.parse_args()
    try:
        parse_behaviours(options.a)
        parse_behaviours(options.b)
        bytes.fromhex(options.extra)
        bytes.fromhex(options.cipher_echo)
        parse_script(options.script)
        parse_answer(options.answer)
    except ValueError as error:
        parser.error(str(error))

    log_path = options.log or os.path.join(tempfile.mkdtemp(prefix="lobbypeer-"), "lobbypeer.jsonl")
    log = Log(log_path)
    peer = LobbyPeer(options, log)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    peer.start()
    print("READY " + json.dumps({"port_a": peer.ports[0].port, "port_b": peer.ports[1].port,
                                 "log": log_path}), flush=True)
    while not stop:
        time.sleep(0.05)
    peer.stop()
    time.sleep(0.1)  # let connection threads write their "closed" records
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
