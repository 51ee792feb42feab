#!/usr/bin/env python3
"""Self-check of the cache test peers: builds a small cache with cachegen,
starts the local update server, talks to it from the client's side with raw
sockets and HTTP, and checks what comes back against the generated folder.

The client-side reading here is deliberately minimal and separate from the
C++ client; it only proves that the peers agree with the generated data.
Exit status 0 when every check passes.
"""

import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)

from cachegen import cache, containers, rsakey  # noqa: E402
from cachegen.whirlpool import whirlpool  # noqa: E402

SERVER = os.path.join(TOOLS, "updateserver", "server.py")
CACHEGEN = os.path.join(TOOLS, "cachegen", "cachegen.py")
BLOCK = 102400
TIMEOUT = 10


def check(condition, what):
    if not condition:
        raise AssertionError(what)


class Server:
    def __init__(self, folder, log, *extra):
        self.log = log
        self.process = subprocess.Popen(
            [sys.executable, "-S", SERVER, "--cache", folder, "--log", log] + list(extra),
            stdout=subprocess.PIPE, text=True)

    def wait_ready(self):
        line = self.process.stdout.readline()
        check(line.startswith("READY "), "server did not report ready: %r" % line)
        ready = json.loads(line[len("READY "):])
        check(ready["log"] == self.log, "the log path")
        self.primary = ready["primary_port"]
        self.secondary = ready["secondary_port"]
        self.http = ready["http_port"]
        self.raw = ready.get("raw_port", -1)
        return self

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(TIMEOUT)
        check(code == 0, "server exit status %d after SIGTERM" % code)

    def events(self, kind):
        with open(self.log) as f:
            return [e for e in map(json.loads, f) if e["event"] == kind]


def handshake_bytes(token, language=0, build=917):
    body = struct.pack(">II", build, 1) + token.encode() + b"\x00" + bytes([language])
    return bytes([15, len(body)]) + body


def recv_exact(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return bytes(data)


class Link:
    """The client's side of one connection, just enough to fetch containers."""

    def __init__(self, port, token="abcde"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        hello = handshake_bytes(token)
        check(len(hello) == 17 and hello[1] == 15, "a 5-character token gives 17 bytes")
        self.sock.sendall(hello)
        self.status = recv_exact(self.sock, 1)[0]
        if self.status == 0:
            recv_exact(self.sock, 112)
            info = bytes([6, 0, 0, 5]) + struct.pack(">I", 917) + b"\x00\x00"
            self.sock.sendall(info + bytes([3]) + info[1:])
        self.order = []

    def request(self, archive, group, urgent=True, priority=0):
        self.sock.sendall(bytes([priority << 4 | int(urgent), archive]) + struct.pack(">I", group)
                          + b"\x00" * 4)

    def receive(self, expected):
        """expected: {(archive, group, urgent)}; returns {that key: container bytes}."""
        done = {}
        partial = {}
        while len(done) < len(expected):
            header = recv_exact(self.sock, 5)
            archive = header[0]
            word = struct.unpack(">I", header[1:])[0]
            key = (archive, word & 0xFFFFFF, not word >> 31)
            check(key in expected and key not in done, "unexpected block header %r" % (key,))
            self.order.append(key)
            room = BLOCK - 5
            if key not in partial:
                head = recv_exact(self.sock, 5)
                length = struct.unpack(">I", head[1:])[0]
                total = 5 + length + (4 if head[0] else 0)
                partial[key] = [bytearray(head), total]
                room -= 5
            buffer, total = partial[key]
            take = min(room, total - len(buffer))
            buffer += recv_exact(self.sock, take)
            if len(buffer) == total:
                done[key] = bytes(buffer)
            else:
                check(take == room, "a block that does not end its response must be full")
        return done

    def close(self):
        self.sock.close()


def read_smart(data, pos):
    if data[pos] & 0x80:
        return struct.unpack(">I", data[pos:pos + 4])[0] & 0x7FFFFFFF, pos + 4
    return struct.unpack(">H", data[pos:pos + 2])[0], pos + 2


def parse_table(data):
    """Minimal format-7 reader: {group: (crc, digest, version, file ids)}."""
    check(data[0] == 7, "index format %d" % data[0])
    flags = data[5]
    count, pos = read_smart(data, 6)
    ids, last = [], 0
    for _ in range(count):
        delta, pos = read_smart(data, pos)
        last += delta
        ids.append(last)
    if flags & 1:
        pos += 4 * count
    crcs = struct.unpack(">%dI" % count, data[pos:pos + 4 * count])
    pos += 4 * count
    if flags & 8:
        pos += 4 * count
    digests = [None] * count
    if flags & 2:
        digests = [data[pos + 64 * i:pos + 64 * i + 64] for i in range(count)]
        pos += 64 * count
    if flags & 4:
        pos += 8 * count
    versions = struct.unpack(">%dI" % count, data[pos:pos + 4 * count])
    pos += 4 * count
    counts = []
    for _ in range(count):
        n, pos = read_smart(data, pos)
        counts.append(n)
    table = {}
    for i, group in enumerate(ids):
        files, last = [], 0
        for _ in range(counts[i]):
            delta, pos = read_smart(data, pos)
            last += delta
            files.append(last)
        table[group] = (crcs[i], digests[i], versions[i], files)
    return table


def unpack(payload, n):
    if n == 1:
        return payload
    k = payload[-1]
    table = len(payload) - 1 - 4 * k * n
    sizes = [[0] * n for _ in range(k)]
    for c in range(k):
        running = 0
        for j in range(n):
            running = (running + struct.unpack(">I", payload[table + 4 * (c * n + j):][:4])[0]) & 0xFFFFFFFF
            sizes[c][j] = running
    files = [bytearray() for _ in range(n)]
    pos = 0
    for c in range(k):
        for j in range(n):
            files[j] += payload[pos:pos + sizes[c][j]]
            pos += sizes[c][j]
    out = bytearray([1])
    offset = 5 + 4 * n
    out += struct.pack(">I", offset)
    for f in files:
        offset += len(f)
        out += struct.pack(">I", offset)
    for f in files:
        out += f
    return bytes(out)


def verify_master(container, public):
    length = struct.unpack(">I", container[1:5])[0]
    count = container[5]
    s = int.from_bytes(container[6 + 80 * count:5 + length], "big")
    m = pow(s, public["exponent"], public["modulus"])
    value = m.to_bytes((m.bit_length() + 7) // 8, "big")
    check(len(value) == 65 and value[1:] == whirlpool(container[5:6 + 80 * count]),
          "master index signature")
    return {j: struct.unpack(">IIII", container[6 + 80 * j:22 + 80 * j]) + (container[22 + 80 * j:86 + 80 * j],)
            for j in range(count)}


def http_get(port, archive, group, crc=0, version=0):
    url = "http://127.0.0.1:%d/vs5/ms?m=0&a=%u&k=%d&g=%u&c=%d&v=%d" % (port, archive, 917, group, crc, version)
    try:
        with urllib.request.urlopen(url, timeout=TIMEOUT) as reply:
            return reply.status, reply.headers.get("Content-Type"), reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Content-Type"), b""


def expect_closed(sock):
    try:
        while sock.recv(65536):
            pass
    except (ConnectionError, socket.timeout):
        pass


def full_faults(folder, work, archives, tables):
    """Every fault option once (run with --full; slower than the CTest run)."""
    big = sorted(tables[5])
    small = sorted(tables[2])
    with open(os.path.join(folder, "5", "%d.dat" % big[0]), "rb") as f:
        big_wire = f.read()[:-2]

    def run(name, options, body):
        server = Server(folder, os.path.join(work, name + ".log"), *options).wait_ready()
        try:
            body(server)
        finally:
            server.stop()
        print("fault %s: ok" % name)

    def trickle(server):
        link = Link(server.primary)
        link.request(5, big[0], True, 0)
        check(link.receive({(5, big[0], True)})[(5, big[0], True)] == big_wire, "trickled response")
    run("trickle", ["--trickle", "4096:0"], trickle)

    def drop(server):
        link = Link(server.primary)
        link.request(5, big[0], True, 0)
        try:
            link.receive({(5, big[0], True)})
            check(False, "dropped connection delivered a response")
        except ConnectionError:
            pass
        check(any(e.get("kind") == "drop" for e in server.events("fault")), "drop logged")
    run("drop", ["--drop-after", "1000"], drop)

    def stall_after(server):
        link = Link(server.primary)
        link.sock.settimeout(0.3)
        link.request(2, small[0], True, 0)
        try:
            link.receive({(2, small[0], True)})
            check(False, "stalled server answered")
        except socket.timeout:
            pass
        check(len(server.events("request")) == 1, "stalled request logged")
    run("stall_after", ["--stall-after", "0"], stall_after)

    def flip(server):
        link = Link(server.primary)
        link.request(2, small[0], True, 0)
        header = recv_exact(link.sock, 5)
        check(struct.unpack(">I", header[1:])[0] >> 31 == 1, "urgent response named the normal queue")
    run("flip_queue_bit", ["--flip-queue-bit", "1"], flip)

    def corrupt(server):
        link = Link(server.primary)
        link.request(2, small[0], True, 0)
        wire = link.receive({(2, small[0], True)})[(2, small[0], True)]
        check(zlib.crc32(wire) & 0xFFFFFFFF != tables[2][small[0]][0], "corrupted block fails its CRC")
    run("corrupt_block", ["--corrupt-block", "1"], corrupt)

    def corrupt_crc(server):
        link = Link(server.primary)
        link.request(2, small[0], True, 0)
        wire = link.receive({(2, small[0], True)})[(2, small[0], True)]
        check(zlib.crc32(wire) & 0xFFFFFFFF != tables[2][small[0]][0], "corrupted group fails its CRC")
    run("corrupt_group_crc", ["--corrupt-group", "2/%d" % small[0]], corrupt_crc)

    def hangup(server):
        for port in (server.primary, server.secondary):
            sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
            sock.sendall(handshake_bytes("abcde"))
            expect_closed(sock)
            sock.close()
        good = Link(server.secondary)
        check(good.status == 0, "second connection is not faulted")
        ports = [e["port"] for e in server.events("connect")]
        check(ports == ["primary", "secondary", "secondary"], "connect events %r" % ports)
    run("hangup", ["--hangup", "--fault-connections", "2"], hangup)

    def stall_handshake(server):
        sock = socket.create_connection(("127.0.0.1", server.primary), timeout=0.3)
        sock.sendall(handshake_bytes("abcde"))
        try:
            sock.recv(1)
            check(False, "stalled handshake answered")
        except socket.timeout:
            pass
        sock.close()
    run("stall_handshake", ["--stall", "handshake"], stall_handshake)

    def stall_reply(server):
        sock = socket.create_connection(("127.0.0.1", server.primary), timeout=0.3)
        sock.sendall(handshake_bytes("abcde"))
        check(recv_exact(sock, 1) == b"\x00", "status byte sent")
        try:
            sock.recv(1)
            check(False, "stalled reply sent words")
        except socket.timeout:
            pass
        sock.close()
    run("stall_reply", ["--stall", "reply"], stall_reply)

    def build_token(server):
        sock = socket.create_connection(("127.0.0.1", server.primary), timeout=TIMEOUT)
        sock.sendall(handshake_bytes("abcde", build=916))
        check(recv_exact(sock, 1) == b"\x06", "old build refused with 6")
        sock.close()
        check(Link(server.primary, token="wrong").status == 48, "wrong token refused with 48")
        check(Link(server.primary, token="right").status == 0, "right token accepted")
        handshake = server.events("handshake")[-1]
        check(handshake["bytes"] == handshake_bytes("right").hex(), "handshake bytes logged")
    run("build_token", ["--token", "right"], build_token)

    def missing(server):
        link = Link(server.primary)
        link.request(2, 9999, True, 0)
        check(link.receive({(2, 9999, True)})[(2, 9999, True)] == b"\x00" * 5, "empty container")
        link.close()
    run("missing_empty", ["--missing", "empty"], missing)
    run("missing_close", ["--missing", "close", "--faults-on", "secondary"],
        lambda server: (lambda link: (link.request(2, 9999, True, 0), expect_closed(link.sock)))(
            Link(server.secondary)))

    def protocol(server):
        sock = socket.create_connection(("127.0.0.1", server.primary), timeout=TIMEOUT)
        sock.sendall(handshake_bytes("abcde"))
        recv_exact(sock, 113)
        sock.sendall(bytes([1, 2]) + b"\x00" * 8)
        expect_closed(sock)
        check(len(server.events("protocol_error")) == 1, "request before the connection info")
    run("protocol", [], protocol)

    def http_faults(server):
        status, ctype, _ = http_get(server.http, 255, 255)
        check(status == 200 and ctype == "text/html", "wrong content type")
    run("http_type", ["--http-content-type", "text/html"], http_faults)

    def http_redirect(server):
        import http.client
        connection = http.client.HTTPConnection("127.0.0.1", server.http, timeout=TIMEOUT)
        connection.request("GET", "/ms?m=0&a=255&k=917&g=255&c=0&v=0")
        reply = connection.getresponse()
        check(reply.status == 302 and reply.getheader("Content-Type") is None, "302 without type")
    run("http_redirect", ["--http-redirect"], http_redirect)

    def http_stall(server):
        try:
            urllib.request.urlopen("http://127.0.0.1:%d/ms?m=0&a=255&k=917&g=255&c=0&v=0" % server.http,
                                   timeout=0.3)
            check(False, "stalled HTTP answered")
        except (socket.timeout, urllib.error.URLError):
            pass
    run("http_stall", ["--http-stall"], http_stall)


def main():
    started = time.time()
    # The generator's own checks run beside the socket checks; the million-'a'
    # Whirlpool vector only with --full, it costs seconds of CPU.
    selftest = [sys.executable, "-S", CACHEGEN, "selftest"] + ([] if "--full" in sys.argv else ["--quick"])
    vectors = subprocess.Popen(selftest, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="cachetools-")
    folder = os.path.join(work, "cache")
    os.makedirs(folder)
    # Both servers start while the cache is written: they read files on demand.
    server = Server(folder, os.path.join(work, "server.log"), "--raw-port", "0")
    faulty = Server(folder, os.path.join(work, "faulty.log"), "--refuse", "7", "--faults-on", "primary",
                    "--corrupt-group", "2/1:digest", "--http-status", "404", "--http-fault-count", "1",
                    "--gather", "2")
    opts = cache.Options(seed=7, archives=[2, 5, 54], groups=(3, 5), file_size=(0, 1500),
                         per_archive={5: dict(groups=(2, 2), files=(1, 1), file_size=(103000, 103000),
                                              compression="none", group_gap=0.0, digests=False)})
    manifest = cache.generate(folder, opts)
    public = rsakey.read_key_file(manifest["master_index"]["public_key"])
    archives = {a["id"]: a for a in manifest["archives"]}

    server.wait_ready()
    faulty.wait_ready()
    try:
        link = Link(server.primary)
        check(link.status == 0, "handshake accepted")
        link.request(255, 255, True, 2)
        master = link.receive({(255, 255, True)})[(255, 255, True)]
        with open(os.path.join(folder, "255", "255.dat"), "rb") as f:
            check(master == f.read(), "master index bytes")
        entries = verify_master(master, public)

        for a in archives:
            link.request(255, a, True, 0)
        indexes = link.receive({(255, a, True) for a in archives})
        tables = {}
        for a, info in archives.items():
            container = indexes[(255, a, True)]
            crc, version, extra, size, digest = entries[a]
            check(zlib.crc32(container) & 0xFFFFFFFF == crc, "index CRC of archive %d" % a)
            check(whirlpool(container) == digest, "index digest of archive %d" % a)
            tables[a] = parse_table(containers.decode_container(container))
            check(struct.unpack(">I", containers.decode_container(container)[1:5])[0] == version,
                  "index version of archive %d" % a)

        wanted = set()
        for a, table in tables.items():
            for i, g in enumerate(sorted(table)):
                urgent = (i % 2 == 0)
                link.request(a, g, urgent, i % 4)
                wanted.add((a, g, urgent))
        got = link.receive(wanted)
        for (a, g, urgent), wire in got.items():
            crc, digest, version, files = tables[a][g]
            check(zlib.crc32(wire) & 0xFFFFFFFF == crc, "group CRC %d/%d" % (a, g))
            if digest is not None:
                check(whirlpool(wire) == digest, "group digest %d/%d" % (a, g))
            with open(os.path.join(folder, str(a), "%d.dat" % g), "rb") as f:
                stored = f.read()
            check(stored[:-2] == wire and stored[-2:] == struct.pack(">H", version & 0xFFFF),
                  "group %d/%d is the stored container without its trailer" % (a, g))
            decoded = unpack(containers.decode_container(wire + b"\x00\x00"[:0]), len(files))
            record = next(r for r in archives[a]["groups"] if r["id"] == g)
            if archives[a]["kind"] == 3:
                check(zlib.crc32(decoded) & 0xFFFFFFFF == record["images"]["downloaded"]["crc32"],
                      "image set %d/%d" % (a, g))
            else:
                with open(os.path.join(folder, record["decoded"]["path"]), "rb") as f:
                    check(decoded == f.read(), "decoded group %d/%d" % (a, g))
        link.close()

        status, ctype, body = http_get(server.http, 255, 255)
        check(status == 200 and ctype == "application/octet-stream" and body == master, "HTTP master index")
        g = sorted(tables[2])[0]
        status, ctype, body = http_get(server.http, 2, g, tables[2][g][0], tables[2][g][2])
        check(status == 200 and body == got.get((2, g, True)), "HTTP group")
        signed_crc = tables[2][g][0] - (1 << 32) if tables[2][g][0] >> 31 else tables[2][g][0]
        check(http_get(server.http, 2, g, signed_crc, tables[2][g][2])[0] == 200, "signed CRC in the query")
        check(http_get(server.http, 2, g, tables[2][g][0] ^ 1, tables[2][g][2])[0] == 404, "wrong CRC is 404")
        check(http_get(server.http, 2, g, signed_crc + (1 << 32), tables[2][g][2])[0] == 404
              or signed_crc >= 0, "an unsigned CRC above 2^31 is not the signed form")
        check(http_get(server.http, 2, g, tables[2][g][0], tables[2][g][2] + 1)[0] == 404, "wrong version")
        check(http_get(server.http, 2, 9999)[0] == 404, "HTTP unknown group is 404")
        raw = socket.create_connection(("127.0.0.1", server.raw), timeout=TIMEOUT)
        stream = bytearray()
        while True:
            chunk = raw.recv(65536)
            if not chunk:
                break
            stream += chunk
        raw.close()
        wire = sum(g["container"]["wire_length"] for a in archives.values() for g in a["groups"])
        blocks = sum(-(-g["container"]["wire_length"] // (BLOCK - 5)) for a in archives.values()
                     for g in a["groups"])
        check(len(stream) == wire + 5 * blocks and stream[1] & 0x80,
              "the raw port streams every group's response in normal-queue blocks")
        tcp_requests = [e for e in server.events("request") if e["transport"] == "tcp"]
        check(len(tcp_requests) == 1 + len(archives) + len(wanted), "one log line per request")
    finally:
        server.stop()

    # Faults: a refusing primary, a corrupted group that keeps its CRC, HTTP errors.
    g = 1
    check(g in tables[2], "archive 2 has a group 1")
    try:
        refused = Link(faulty.primary)
        check(refused.status == 7, "refusal code 7")
        check(refused.sock.recv(1) == b"", "refused connection is closed")
        refused.close()
        link = Link(faulty.secondary)
        check(link.status == 0, "secondary accepts")
        big = sorted(tables[5])
        for group in big:
            link.request(5, group, False, 3)
        link.receive({(5, group, False) for group in big})
        check([k[1] for k in link.order] == [big[0], big[1], big[0], big[1]],
              "blocks of two big responses alternate: %r" % link.order)
        link.request(2, g, False, 1)
        wire = link.receive({(2, g, False)})[(2, g, False)]
        crc, digest = tables[2][g][:2]
        check(zlib.crc32(wire) & 0xFFFFFFFF == crc and whirlpool(wire) != digest, "good CRC, bad digest")
        link.close()
        check(http_get(faulty.http, 255, 255)[0] == 404, "first HTTP request fails")
        check(http_get(faulty.http, 255, 255)[0] == 200, "second HTTP request succeeds")
    finally:
        faulty.stop()

    if "--full" in sys.argv:
        full_faults(folder, work, archives, tables)
    check(vectors.wait(60) == 0, "cachegen self-test (Whirlpool vectors)")
    shutil.rmtree(work, ignore_errors=True)
    print("cachetools self-check passed in %.1f s" % (time.time() - started))


if __name__ == "__main__":
    main()
