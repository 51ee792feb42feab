"""What the small HTTP test peers share: the JSON-lines log, a threaded
server on 127.0.0.1, the start-up that prints the READY line and stops
cleanly on SIGTERM, and standard XTEA for the login and appeal peers."""

import argparse
import http.server
import json
import os
import signal
import socketserver
import struct
import tempfile
import threading
import time


XTEA_DELTA = 0x9E3779B9


def xtea(data, key, decipher=False):
    """Standard XTEA, 32 cycles, big-endian halves, over the whole 8-byte
    blocks; the bytes after the last whole block stay as they are."""
    out = bytearray(data)
    for offset in range(0, len(out) - len(out) % 8, 8):
        v0, v1 = struct.unpack_from(">II", out, offset)
        if decipher:
            total = (XTEA_DELTA * 32) & 0xFFFFFFFF
            for _ in range(32):
                v1 = (v1 - ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & 0xFFFFFFFF
                total = (total - XTEA_DELTA) & 0xFFFFFFFF
                v0 = (v0 - ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & 0xFFFFFFFF
        else:
            total = 0
            for _ in range(32):
                v0 = (v0 + ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & 0xFFFFFFFF
                total = (total + XTEA_DELTA) & 0xFFFFFFFF
                v1 = (v1 + ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & 0xFFFFFFFF
        struct.pack_into(">II", out, offset, v0, v1)
    return bytes(out)


class Log:
    """Append-only JSON-lines file shared by the handler threads."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8")
        self.sequence = 0

    def write(self, record):
        with self.lock:
            if self.file.closed:
                return
            self.sequence += 1
            record = dict(record, seq=self.sequence, time=time.time())
            self.file.write(json.dumps(record, sort_keys=True) + "\n")
            self.file.flush()

    def close(self):
        with self.lock:
            self.file.close()


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """An HTTP/1.1 handler that logs nothing and sends GET and POST alike to handle_any."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve_http(name, handler, on_stop=None):
    """Runs one HTTP peer until SIGTERM or SIGINT; returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    args = parser.parse_args()
    log_path = args.log or os.path.join(tempfile.mkdtemp(prefix=name + "-"), name + ".jsonl")
    server = Server(("127.0.0.1", args.port), handler)
    server.log = Log(log_path)

    def stop(*_):
        if on_stop is not None:
            on_stop()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("READY " + json.dumps({"http_port": server.server_address[1], "log": log_path}), flush=True)
    server.serve_forever(poll_interval=0.05)
    server.server_close()
    return 0
