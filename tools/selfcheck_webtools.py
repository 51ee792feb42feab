#!/usr/bin/env python3
"""Self-check of the test peers webhost, lobbypeer and fake_launcher.

Each peer is started as the tests start it (port 0, READY line), driven from a
minimal client side written here with the standard library, and stopped with
SIGTERM, which must end it with status 0. Exit status 0 when every check passes.
"""

import base64
import json
import os
import select
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)


def start(*args):
    proc = subprocess.Popen([sys.executable] + list(args), stdout=subprocess.PIPE, text=True)
    readable, _, _ = select.select([proc.stdout], [], [], 10)
    if not readable:
        proc.kill()
        raise RuntimeError("%s printed no READY line" % args[0])
    line = proc.stdout.readline()
    if not line.startswith("READY "):
        proc.kill()
        raise RuntimeError("%s: unexpected first line %r" % (args[0], line))
    return proc, json.loads(line[len("READY "):])


def stop(proc, name):
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = "hung"
    check(code == 0, "%s exits with 0 on SIGTERM (got %s)" % (name, code))


def records(path):
    with open(path, "r", encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def wait_record(path, predicate, what, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [r for r in records(path) if predicate(r)]
        if found:
            return found[-1]
        time.sleep(0.01)
    check(False, "log record: " + what)
    return {}


# -- web host ---------------------------------------------------------------

# Straight to 127.0.0.1, whatever proxy the environment names.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def http(url, data=None, headers=None, timeout=5.0):
    request = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with DIRECT.open(request, timeout=timeout) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def check_webhost(scratch):
    params = os.path.join(scratch, "params.json")
    with open(params, "w", encoding="utf-8") as f:
        json.dump({"param": [["27", "1"], ["35", "http://127.0.0.1:${http_port}"], ["27", "2"]],
                   "msg": {"welcome": "a\\nb \u20ac"},
                   "other": {"server_version": "917"},
                   "lines": ["# hash", "//param=6=1"]}, f)
    proc, ready = start(os.path.join(HERE, "webhost", "webhost.py"), "--params", params,
                        "--log", os.path.join(scratch, "webhost1.jsonl"), "--check-token", "200:+30,400,stall,200:1234")
    base = "http://127.0.0.1:%d" % ready["http_port"]
    log = ready["log"]
    try:
        status, body = http(base + "/l=1/jav_config.ws?binaryType=4")
        expected = ("// launcher configuration for language 1\n"
                    "msg=welcome=a\\nb \x80\n"
                    "param=27=1\nparam=35=%s\nparam=27=2\n"
                    "server_version=917\n# hash\n//param=6=1\n" % base).encode("latin-1")
        check(status == 200 and body == expected, "configuration text (got %r)" % body)
        rec = wait_record(log, lambda r: r.get("route") == "config", "config hit")
        check(rec.get("lang") == 1 and rec.get("query") == "binaryType=4", "config record")

        status, body = http(base + "/custom/launch?binaryType=4")
        check(status == 200 and body.startswith(b"// launcher configuration for language 0"),
              "configuration under another path")
        wait_record(log, lambda r: r.get("route") == "config_alt" and r.get("path") == "/custom/launch",
                    "config_alt hit")

        status, _ = http(base + "/l=1/jav_config.ws")
        check(status == 404, "configuration without binaryType=4 is not served")

        auth = {"Authorization": "Basic " + base64.b64encode(b"com_id:secret").decode(),
                "Content-Type": "application/x-www-form-urlencoded", "Accept": "application/json"}
        before = int(time.time())
        status, body = http(base + "/shield/oauth/check_token", b"&token=abc", auth)
        exp = json.loads(body).get("exp", 0) if status == 200 else 0
        check(status == 200 and before + 29 <= exp <= int(time.time()) + 31, "check 200 with exp")
        rec = wait_record(log, lambda r: r.get("route") == "check_token", "check record")
        check(rec.get("form") == [["token", "abc"]] and rec.get("basic") == "com_id:secret"
              and rec.get("body") == "&token=abc", "check record fields")

        status, body = http(base + "/shield/oauth/check_token", b"&token=abc", auth)
        check(status == 400, "check 400")

        try:
            http(base + "/shield/oauth/check_token", b"&token=abc", auth, timeout=0.3)
            check(False, "stalled check must not answer")
        except (socket.timeout, TimeoutError, urllib.error.URLError):
            pass
        wait_record(log, lambda r: r.get("event") == "stall_end" and r.get("reason") == "client_closed",
                    "stall ends when the client gives up")

        status, body = http(base + "/svc/shield/oauth/check_token", b"&token=x", auth)
        check(status == 200 and json.loads(body) == {"exp": 1234}, "absolute exp, repeated last reply")

        status, _ = http(base + "/web/error_game_vs5connect_full.ws")
        check(status == 200, "error page answers")
        rec = wait_record(log, lambda r: r.get("route") == "error_page", "error page hit")
        check(rec.get("reason") == "vs5connect_full" and rec.get("prefix") == "/web", "error page record")

        status, _ = http(base + "/nothing")
        check(status == 404, "unknown route is 404")
    finally:
        stop(proc, "webhost")

    # Configuration failures, and a stop while a request is held open.
    proc, ready = start(os.path.join(HERE, "webhost", "webhost.py"), "--config", "503,stall",
                        "--log", os.path.join(scratch, "webhost2.jsonl"))
    base = "http://127.0.0.1:%d" % ready["http_port"]
    try:
        status, _ = http(base + "/l=0/jav_config.ws?binaryType=4")
        check(status == 503, "configuration reply 503")
        held = socket.create_connection(("127.0.0.1", ready["http_port"]))
        held.sendall(b"GET /l=0/jav_config.ws?binaryType=4 HTTP/1.0\r\n\r\n")
        wait_record(ready["log"], lambda r: r.get("reply") == "stall", "stalled config request")
    finally:
        stop(proc, "webhost with a held request")
        held.close()


# -- lobby peer -------------------------------------------------------------

def login_packet(rsa=b"\x11\x22\x33\x44", region=b"\x55" * 16):
    payload = struct.pack(">HHH", 917, 1, len(rsa) + 1) + b"\x00" + rsa + region
    return bytes([28]) + struct.pack(">H", len(payload)) + payload


def recv_some(sock, n, timeout=2.0):
    sock.settimeout(timeout)
    data = b""
    try:
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                break
            data += chunk
    except socket.timeout:
        pass
    return data


def check_lobbypeer(scratch):
    proc, ready = start(os.path.join(HERE, "lobbypeer", "lobbypeer.py"),
                        "--log", os.path.join(scratch, "lobbypeer.jsonl"),
                        "--a", "refuse", "--b", "2,5,stall,close,now:7", "--extra", "00ff")
    log = ready["log"]
    port_b = ready["port_b"]
    try:
        try:
            socket.create_connection(("127.0.0.1", ready["port_a"]), timeout=2).close()
            check(False, "port a refuses")
        except ConnectionRefusedError:
            pass

        with socket.create_connection(("127.0.0.1", port_b)) as s:
            s.sendall(login_packet())
            check(recv_some(s, 3) == b"\x02\x00\xff", "reply 2 with the extra bytes")
            s.sendall(b"\x01\x02")
            wait_record(log, lambda r: r.get("event") == "data" and r.get("bytes") == "0102",
                        "bytes after the login")
        rec = wait_record(log, lambda r: r.get("event") == "login" and r.get("conn") == 1, "login record")
        check(rec.get("opcode") == 28 and rec.get("version") == 917 and rec.get("sub_version") == 1
              and rec.get("rsa_length") == 4 and rec.get("rsa_block") == "11223344"
              and rec.get("xtea_region") == "55" * 16 and rec.get("packet") == login_packet().hex(),
              "login fields")
        wait_record(log, lambda r: r.get("event") == "closed" and r.get("conn") == 1
                    and r.get("by") == "client", "client close recorded")

        with socket.create_connection(("127.0.0.1", port_b)) as s:
            packet = login_packet()
            s.sendall(packet[:2])  # the length arrives in two pieces
            time.sleep(0.05)
            s.sendall(packet[2:10])
            time.sleep(0.05)
            s.sendall(packet[10:])
            check(recv_some(s, 3) == b"\x05\x00\xff", "reply 5 after a packet in pieces")

        with socket.create_connection(("127.0.0.1", port_b)) as s:
            s.sendall(login_packet())
            wait_record(log, lambda r: r.get("event") == "login" and r.get("conn") == 3, "stalled login")
            check(recv_some(s, 1, timeout=0.2) == b"", "stall sends nothing")
        chunks = [r["bytes"] for r in records(log) if r.get("event") == "recv" and r.get("conn") == 2]
        check("".join(chunks) == login_packet().hex(), "chunks recorded as they came")

        with socket.create_connection(("127.0.0.1", port_b)) as s:
            check(recv_some(s, 1) == b"", "close ends the connection at once")

        with socket.create_connection(("127.0.0.1", port_b)) as s:
            check(recv_some(s, 3) == b"\x07\x00\xff", "reply at connect")
            s.sendall(login_packet()[:5])
        wait_record(log, lambda r: r.get("event") == "incomplete" and r.get("conn") == 5,
                    "incomplete packet recorded")
    finally:
        stop(proc, "lobbypeer")


# -- fake launcher ----------------------------------------------------------

def read_frame(fd, timeout=3.0):
    deadline = time.monotonic() + timeout
    data = b""
    need = 2
    while time.monotonic() < deadline:
        if len(data) >= 2:
            need = 2 + struct.unpack_from("<H", data)[0]
            if len(data) >= need:
                return data[:need]
        readable, _, _ = select.select([fd], [], [], 0.02)
        if readable:
            chunk = os.read(fd, need - len(data))
            if not chunk:
                break
            data += chunk
    return data


def frame(body):
    return struct.pack("<H", len(body)) + body


def control(path, *commands):
    with open(path, "a", encoding="utf-8") as f:
        for command in commands:
            f.write(json.dumps(command) + "\n")


def check_fake_launcher(scratch):
    hello = {"verdict": 0, "second": 2, "folders": ["/c", "/u"], "peerVersion": 4,
             "gfxDefaults": 1, "title": "T", "placement": [1, 2, 3, 4, 5, 6], "state": "0102"}
    folder = os.path.join(scratch, "pipes")
    os.mkdir(folder)
    proc, ready = start(os.path.join(HERE, "fake_launcher", "fake_launcher.py"), "--dir", folder,
                        "--id", "1A2B", "--hello", json.dumps(hello))
    log = ready["log"]
    try:
        check(ready["client_reads"].endswith("/TB2LauncherConnection_1A2B_o")
              and ready["client_writes"].endswith("/TB2LauncherConnection_1A2B_i"), "pipe names")
        for path in (ready["client_reads"], ready["client_writes"]):
            info = os.lstat(path)
            check(stat.S_ISFIFO(info.st_mode) and stat.S_IMODE(info.st_mode) == 0o600
                  and info.st_uid == os.getuid(), "FIFO owned by us with mode 0600: " + path)

        rfd = os.open(ready["client_reads"], os.O_RDONLY | os.O_NONBLOCK)
        wfd = os.open(ready["client_writes"], os.O_WRONLY)
        try:
            os.write(wfd, frame(struct.pack(">HHH", 0, 4, 3)))
            reply = read_frame(rfd)
            expected = (struct.pack(">HHQ", 1, 2, 0) + b"/c\0/u\0" + struct.pack(">HBH", 4, 1, 7)
                        + b"T\0" + struct.pack(">6H", 1, 2, 3, 4, 5, 6) + struct.pack(">H", 2)
                        + b"\x01\x02")
            check(reply == frame(expected), "hello reply bytes (got %s)" % reply.hex())
            rec = wait_record(log, lambda r: r.get("dir") == "from_client" and r.get("type") == 0,
                              "hello recorded")
            check(rec.get("second") == 4 and rec.get("decoded", {}).get("version") == 3
                  and rec.get("raw") == frame(struct.pack(">HHH", 0, 4, 3)).hex(), "hello record")

            os.write(wfd, frame(struct.pack(">HHf", 13, 1, 3.0)))
            rec = wait_record(log, lambda r: r.get("type") == 13, "progress recorded")
            check(rec.get("decoded", {}).get("progress") == 3.0 and rec.get("payload") == "40400000",
                  "progress bytes")
            os.write(wfd, frame(struct.pack(">HH", 18, 1) + struct.pack(">H", 5) + b"/a\0/b\0"))
            rec = wait_record(log, lambda r: r.get("type") == 18, "move result recorded")
            check(rec.get("decoded") == {"name": "move_result", "code": 5, "from": "/a", "to": "/b"},
                  "move result decoded")

            control(ready["control"], {"cmd": "raise", "show": 1})
            check(read_frame(rfd) == frame(struct.pack(">HHB", 31, 1, 1)), "raise message")
            control(ready["control"], {"cmd": "menu", "texts": ["M", "a", "b", "c", "\u20ac"]})
            check(read_frame(rfd) == frame(struct.pack(">HH", 28, 1) + b"M\0a\0b\0c\0\x80\0"),
                  "menu message")
            control(ready["control"], {"cmd": "frame", "hex": "0500aa"})
            check(read_frame(rfd, timeout=0.3) == b"\x05\x00\xaa", "exact frame bytes")
            control(ready["control"], {"cmd": "nonsense"})
            wait_record(log, lambda r: r.get("event") == "bad_command", "bad command recorded")
        finally:
            os.close(wfd)
            wait_record(log, lambda r: r.get("event") == "client_closed", "client close recorded")
            os.close(rfd)
    finally:
        stop(proc, "fake_launcher")
    check(not os.path.exists(ready["client_reads"]) and not os.path.exists(ready["client_writes"]),
          "pipes removed at stop")

    # One-byte headers, and a hello left unanswered.
    proc, ready = start(os.path.join(HERE, "fake_launcher", "fake_launcher.py"),
                        "--protocol-version", "2", "--hello", "none", "--id", "ff",
                        "--dir", os.path.join(scratch, "pipes2"), "--mode", "644")
    try:
        check(ready["name"] == "TB2LauncherConnection_FF", "upper-case hexadecimal name")
        check(stat.S_IMODE(os.lstat(ready["client_reads"]).st_mode) == 0o644, "--mode")
        rfd = os.open(ready["client_reads"], os.O_RDONLY | os.O_NONBLOCK)
        wfd = os.open(ready["client_writes"], os.O_WRONLY)
        try:
            os.write(wfd, frame(b"\x00" + struct.pack(">H", 3)))
            rec = wait_record(ready["log"], lambda r: r.get("dir") == "from_client", "short header")
            check(rec.get("type") == 0 and rec.get("second") == 0 and rec.get("payload") == "0003",
                  "one-byte header parsed")
            control(ready["control"], {"type": 11})
            check(read_frame(rfd) == frame(b"\x0b"), "one-byte header written, no hello reply first")
        finally:
            os.close(wfd)
            os.close(rfd)
    finally:
        stop(proc, "fake_launcher v2")


def main():
    with tempfile.TemporaryDirectory(prefix="selfcheck-") as scratch:
        check_webhost(scratch)
        check_lobbypeer(scratch)
        check_fake_launcher(scratch)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all peer checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
