#!/usr/bin/env python3
"""The launcher's side of the client's launcher link, for tests.

It creates the pipe pair (FIFOs, mode 0600) in a folder of its own, named
  <folder>/TB2LauncherConnection_<ID>_o   launcher writes, client reads
  <folder>/TB2LauncherConnection_<ID>_i   client writes, launcher reads
with <ID> the launcher identifier in upper-case hexadecimal, opens its ends,
answers the client's hello and records every message in both directions.

Pipe frame: u16 body length in native byte order (little-endian here), then
the body. Body: with a protocol version above 2, u16 type and u16 second word
(both big-endian) and the payload; with 2 or lower, one type byte and the
payload. Numbers in payloads are big-endian, strings end with a zero byte.

Messages to the client are sent on command: JSON objects, one per line,
appended to the control file (and read from stdin with --stdin):
  {"type": 31, "payload": "01"}            any message; "second" defaults to 1
  {"cmd": "raise", "show": 1}              31
  {"cmd": "close"}                         11
  {"cmd": "folders", "cache": "..", "user": ".."}   14 (no strings: empty 14)
  {"cmd": "counters"}                      20
  {"cmd": "menu", "texts": [5 strings]}    28 (Windows-1252)
  {"cmd": "skip", "hex": "abcd"}           10
  {"cmd": "hello", ...hello fields...}     1 (see --hello)
  {"cmd": "body", "hex": ".."}             one frame around these body bytes
  {"cmd": "frame", "hex": ".."}            these exact bytes, no framing added
  {"cmd": "hangup"}                        close both pipe ends
  {"cmd": "quit"}                          stop, exit status 0

The hello reply (sent when the client's hello arrives, unless --hello none)
is built from a JSON object: {"verdict": 0, "second": 1, "folders": [c, u],
"peerVersion": 4, "gfxDefaults": 1, "title": "..", "placement": [x, y, w, h,
width, height], "state": "hex"}; only "verdict" is needed (default {"verdict": 0}).

When ready it prints one line on stdout:
  READY {"dir": .., "id": .., "name": .., "client_reads": .., "client_writes": ..,
         "control": .., "log": ..}
The pipes are created before that line is printed. SIGTERM (or SIGINT) stops it
with exit status 0 and removes the pipes.

Python 3 standard library only; it shares no code with the client.
"""

import argparse
import json
import os
import signal
import stat
import struct
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from peercommon import Log  # noqa: E402

CONNECTION_NAME = "TB2LauncherConnection"


def zstring(text):
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if b"\0" in data:
        raise ValueError("string holds a zero byte")
    return data + b"\0"


class Reader:
    """Bounded reader over one message payload."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("payload too short")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u64(self):
        return struct.unpack(">Q", self.take(8))[0]

    def f32(self):
        return struct.unpack(">f", self.take(4))[0]

    def string(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise ValueError("string without its zero byte")
        out = self.data[self.pos:end]
        self.pos = end + 1
        return out.decode("utf-8", "replace")

    def left(self):
        return len(self.data) - self.pos


def decode_client_message(kind, payload):
    """What the launcher understands of each message the client sends."""
    r = Reader(payload)
    names = {0: "hello", 3: "window_shown", 4: "entered_game", 5: "left_game", 12: "closing",
             13: "progress", 16: "folder_change_begin", 17: "move_begin", 18: "move_result",
             19: "folder_change_end", 21: "counters", 22: "shutdown_phase", 27: "menu_item_1",
             29: "menu_item_3", 30: "menu_item_4"}
    out = {"name": names.get(kind, "unknown")}
    try:
        if kind == 0:
            out["version"] = r.u16()
        elif kind == 13:
            raw = r.take(4)
            out["progress"] = struct.unpack(">f", raw)[0]
            out["progress_bits"] = raw.hex()
        elif kind == 17:
            out["from"] = r.string()
            out["to"] = r.string()
        elif kind == 18:
            out["code"] = r.u16()
            out["from"] = r.string()
            out["to"] = r.string()
        elif kind == 21:
            out["first"] = r.u64()
            out["second_total"] = r.u64()
        elif kind == 22:
            out["phase"] = r.u8()
        if r.left():
            out["trailing"] = r.take(r.left()).hex()
    except ValueError as error:
        out["error"] = str(error)
    return out


def build_hello(spec):
    """Hello reply payload (message 1) from its JSON description."""
    payload = struct.pack(">Q", int(spec.get("verdict", 0)))
    second = int(spec.get("second", 1))
    peer_version = spec.get("peerVersion")
    folders = spec.get("folders")
    if folders is not None or peer_version is not None:
        cache, user = folders if folders is not None else ("", "")
        payload += zstring(cache) + zstring(user)
    if peer_version is not None:
        peer_version = int(peer_version)
        payload += struct.pack(">H", peer_version)
        if second > 1:
            payload += bytes([int(spec.get("gfxDefaults", 0)) & 0xFF])
        if peer_version > 3:
            flags = 0
            tail = b""
            if "title" in spec:
                flags |= 1
                tail += zstring(spec["title"])
            if "placement" in spec:
                values = [int(v) for v in spec["placement"]]
                if len(values) != 6:
                    raise ValueError("placement takes six numbers")
                flags |= 2
                tail += struct.pack(">6H", *values)
            if "state" in spec:
                state = bytes.fromhex(spec["state"])
                flags |= 4
                tail += struct.pack(">H", len(state)) + state
            payload += struct.pack(">H", flags) + tail
    return second, payload


def make_fifo(path, mode):
    os.mkfifo(path, mode)
    os.chmod(path, mode)  # whatever the umask says
    info = os.lstat(path)
    if not stat.S_ISFIFO(info.st_mode):
        raise RuntimeError("%s is not a FIFO" % path)


class Launcher:
    def __init__(self, options, log, folder):
        self.options = options
        self.log = log
        self.folder = folder
        self.id_text = "%X" % options.id
        self.name = "%s_%s" % (CONNECTION_NAME, self.id_text)
        self.client_reads = os.path.join(folder, self.name + "_o")
        self.client_writes = os.path.join(folder, self.name + "_i")
        self.write_lock = threading.Lock()  # one frame per write, from any thread
        self.write_fd = -1
        self.read_fd = -1
        self.stopping = threading.Event()
        self.quit = threading.Event()
        make_fifo(self.client_reads, options.mode)
        make_fifo(self.client_writes, options.mode)

    # -- framing ---------------------------------------------------------

    def header(self, kind, second):
        if self.options.protocol_version > 2:
            return struct.pack(">HH", kind, second)
        return bytes([kind & 0xFF])

    def split(self, body):
        if self.options.protocol_version > 2:
            if len(body) < 4:
                return None, None, body
            kind, second = struct.unpack_from(">HH", body, 0)
            return kind, second, body[4:]
        if len(body) < 1:
            return None, None, body
        return body[0], 0, body[1:]

    def write_exact(self, data, record):
        with self.write_lock:
            if self.write_fd < 0:
                self.log.write(dict(record, event="send_failed", reason="pipe not open"))
                return False
            self.log.write(record)
            try:
                written = os.write(self.write_fd, data)
            except OSError as error:
                self.log.write({"event": "send_failed", "reason": error.strerror})
                return False
            if written != len(data):
                self.log.write({"event": "send_failed", "reason": "short write %d" % written})
                return False
            return True

    def send_body(self, body, kind=None, second=None, note=None):
        if len(body) > 0xFFFF:
            raise ValueError("message body over 65535 bytes")
        frame = struct.pack("<H", len(body)) + body
        record = {"event": "message", "dir": "to_client", "type": kind, "second": second,
                  "body": body.hex(), "raw": frame.hex()}
        if note:
            record["note"] = note
        return self.write_exact(frame, record)

    def send(self, kind, payload=b"", second=1, note=None):
        body = self.header(kind, second) + payload
        return self.send_body(body, kind, second, note)

    # -- pipes -----------------------------------------------------------

    def open_pipes(self):
        """Opens both ends; each open blocks until the client opens the other side."""
        opened = {}

        def open_end(key, path, flags):
            try:
                opened[key] = os.open(path, flags)
            except OSError as error:
                self.log.write({"event": "open_failed", "path": path, "reason": error.strerror})

        readers = threading.Thread(target=open_end, args=("read", self.client_writes, os.O_RDONLY),
                                   daemon=True)
        writers = threading.Thread(target=open_end, args=("write", self.client_reads, os.O_WRONLY),
                                   daemon=True)
        readers.start()
        writers.start()
        while (readers.is_alive() or writers.is_alive()) and not self.stopping.is_set():
            time.sleep(0.005)
        if self.stopping.is_set() or "read" not in opened or "write" not in opened:
            return False
        with self.write_lock:
            self.write_fd = opened["write"]
        self.read_fd = opened["read"]
        self.log.write({"event": "connected"})
        return True

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            try:
                chunk = os.read(self.read_fd, n - len(data))
            except OSError as error:
                self.log.write({"event": "read_failed", "reason": error.strerror})
                return data
            if not chunk:
                return data
            data += chunk
        return data

    def read_loop(self):
        while not self.stopping.is_set():
            prefix = self.read_exact(2)
            if len(prefix) < 2:
                event = {"event": "client_closed"}
                if prefix:
                    event["partial"] = prefix.hex()
                self.log.write(event)
                return
            (length,) = struct.unpack("<H", prefix)
            body = self.read_exact(length)
            if len(body) < length:
                self.log.write({"event": "truncated", "announced": length, "body": body.hex()})
                self.log.write({"event": "client_closed"})
                return
            kind, second, payload = self.split(body)
            record = {"event": "message", "dir": "from_client", "type": kind, "second": second,
                      "payload": payload.hex(), "body": body.hex(), "raw": (prefix + body).hex(),
                      "length": length}
            if kind is not None:
                record["decoded"] = decode_client_message(kind, payload)
            self.log.write(record)
            if kind == 0 and self.options.hello != "none":
                self.send_hello(json.loads(self.options.hello))

    def send_hello(self, spec):
        second, payload = build_hello(spec)
        self.send(1, payload, second, note="hello_reply")

    def hangup(self):
        with self.write_lock:
            if self.write_fd >= 0:
                os.close(self.write_fd)
                self.write_fd = -1
        self.log.write({"event": "hangup"})

    def run_pipes(self):
        if not self.open_pipes():
            return
        self.read_loop()

    # -- control ---------------------------------------------------------

    def command(self, line):
        line = line.strip()
        if not line:
            return
        try:
            spec = json.loads(line)
            cmd = spec.get("cmd")
            if cmd is None:
                self.send(int(spec["type"]), bytes.fromhex(spec.get("payload", "")),
                          int(spec.get("second", 1)))
            elif cmd == "raise":
                self.send(31, bytes([int(spec.get("show", 0)) & 0xFF]))
            elif cmd == "close":
                self.send(11)
            elif cmd == "folders":
                payload = b""
                if "cache" in spec or "user" in spec:
                    payload = zstring(spec.get("cache", "")) + zstring(spec.get("user", ""))
                self.send(14, payload)
            elif cmd == "counters":
                self.send(20)
            elif cmd == "menu":
                texts = spec["texts"]
                if len(texts) != 5:
                    raise ValueError("menu takes five texts")
                self.send(28, b"".join(t.encode("cp1252") + b"\0" for t in texts))
            elif cmd == "skip":
                self.send(10, bytes.fromhex(spec.get("hex", "0000")))
            elif cmd == "hello":
                self.send_hello(spec)
            elif cmd == "body":
                self.send_body(bytes.fromhex(spec["hex"]), note="body")
            elif cmd == "frame":
                data = bytes.fromhex(spec["hex"])
                self.write_exact(data, {"event": "message", "dir": "to_client", "raw": data.hex(),
                                        "note": "frame"})
            elif cmd == "hangup":
                self.hangup()
            elif cmd == "quit":
                self.quit.set()
            else:
                raise ValueError("unknown command %r" % cmd)
        except (ValueError, KeyError, TypeError) as error:
            self.log.write({"event": "bad_command", "line": line, "reason": str(error)})

    def watch_control(self, path):
        offset = 0
        pending = b""
        while not self.stopping.is_set():
            try:
                with open(path, "rb") as f:
                    f.seek(offset)
                    data = f.read()
            except OSError:
                data = b""
            offset += len(data)
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                self.command(line.decode("utf-8", "replace"))
            time.sleep(0.01)

    def watch_stdin(self):
        for line in sys.stdin:
            if self.stopping.is_set():
                return
            self.command(line)

    def stop(self):
        self.stopping.set()
        with self.write_lock:
            for fd in (self.write_fd,):
                if fd >= 0:
                    os.close(fd)
            self.write_fd = -1
        for path in (self.client_reads, self.client_writes):
            try:
                os.unlink(path)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", help="folder of the pipes (default: a new temp folder)")
    parser.add_argument("--id", type=lambda t: int(t, 16), default=0x1A2B,
                        help="launcher identifier, hexadecimal (default 1A2B)")
    parser.add_argument("--protocol-version", type=int, default=4,
                        help="header form: above 2 two 16-bit words, else one byte")
    parser.add_argument("--hello", default='{"verdict": 0}',
                        help='hello reply as JSON, or "none" to leave the hello unanswered')
    parser.add_argument("--control", help="control file (default: control.jsonl in the folder)")
    parser.add_argument("--stdin", action="store_true", help="also read commands from stdin")
    parser.add_argument("--log", help="JSON-lines log (default: launcher.jsonl in the folder)")
    parser.add_argument("--mode", type=lambda t: int(t, 8), default=0o600,
                        help="permission bits of the FIFOs, octal (default 600; others test refusal)")
    options = parser.parse_args()
    if options.id <= 0:
        parser.error("the launcher identifier must be above 0")
    if options.hello != "none":
        try:
            build_hello(json.loads(options.hello))
        except (ValueError, TypeError) as error:
            parser.error("bad --hello: %s" % error)

    folder = options.dir or tempfile.mkdtemp(prefix="launcher-")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    log_path = options.log or os.path.join(folder, "launcher.jsonl")
    control = options.control or os.path.join(folder, "control.jsonl")
    open(control, "ab").close()
    log = Log(log_path)
    launcher = Launcher(options, log, folder)

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    threading.Thread(target=launcher.run_pipes, daemon=True).start()
    threading.Thread(target=launcher.watch_control, args=(control,), daemon=True).start()
    if options.stdin:
        threading.Thread(target=launcher.watch_stdin, daemon=True).start()
    print("READY " + json.dumps({
        "dir": folder, "id": launcher.id_text, "name": launcher.name,
        "client_reads": launcher.client_reads, "client_writes": launcher.client_writes,
        "control": control, "log": log_path}), flush=True)
    while not stop and not launcher.quit.is_set():
        time.sleep(0.02)
    launcher.stop()
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
