#!/usr/bin/env python3
"""Local stand-in for the game's error-report service, for tests on 127.0.0.1.

It plays the service's side of a crash or script-error report: the client
POSTs to <base>/hlxclienterror.ws with the query fields clientToken,
timeStamp, c, cs, hlx and u, and a form body "data=<base64>", where the
base64 alphabet ends in "*" and "-" instead of "+" and "/". The service
decodes the body and records it; the answer is a plain 200.

Every request is written to a JSON-lines log *before* its reply is sent, as
  {"route": "report", "method", "path", "query": {field: raw text},
   "body": <raw body>, "data_hex": <decoded record, hex> or null,
   "status": <the client status block's fields> or null}

The record is: the message (zero-terminated), a u16 frame count (when not
0: the address size byte, the entry address, the frames and a zero byte),
then a u16 length and the client status block:
  map area (byte; when 1: u16 x, u16 y, smart width, smart height),
  player (byte; when 1: u32 level<<28 | x<<14 | z), byte 1, antialiasing,
  window mode, u16 view width, u16 view height, byte 1, byte 1, reflections,
  byte 1, bloom, u16 heap high-water (MiB), client state byte, u16 memory
  (MiB), the client token and a zero byte. A smart value is one byte below
  128, else a u16 with the top bit set.
Any other path answers 404 and is logged with route "unknown".

When ready it prints one line on stdout:
  READY {"http_port": <port>, "log": "<path>"}
SIGTERM (or SIGINT) stops it with exit status 0.

Python 3 standard library only; it shares no code with the client.
"""

import base64
import binascii
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from peercommon import QuietHandler, serve_http  # noqa: E402

REPORT_SUFFIX = "/hlxclienterror.ws"


def raw_query(query):
    """Splits the query without decoding, so the test sees the bytes sent."""
    fields = {}
    for item in query.split("&") if query else []:
        key, _, value = item.partition("=")
        fields[key] = value
    return fields


def decode_data(body):
    if not body.startswith("data="):
        return None
    text = body[len("data="):]
    try:
        return base64.b64decode(text, altchars=b"*-", validate=True).hex()
    except (binascii.Error, ValueError):
        return None


def decode_status(record):
    """The client status block of a decoded record, as named fields; None when it does not read."""
    try:
        data = bytes.fromhex(record)
        offset = data.index(0) + 1
        frames = struct.unpack_from(">H", data, offset)[0]
        offset += 2
        if frames:
            size = data[offset]
            offset += 1 + size + frames * size + 1
        (length,) = struct.unpack_from(">H", data, offset)
        block = data[offset + 2:offset + 2 + length]
        if len(block) != length:
            return None
        position = [0]

        def u8():
            value = block[position[0]]
            position[0] += 1
            return value

        def u16():
            (value,) = struct.unpack_from(">H", block, position[0])
            position[0] += 2
            return value

        def smart():
            return u8() if block[position[0]] < 128 else u16() - 0x8000

        status = {"map_area": u8()}
        if status["map_area"]:
            status.update({"area_x": u16(), "area_y": u16(), "area_width": smart(), "area_height": smart()})
        status["player"] = u8()
        if status["player"]:
            (packed,) = struct.unpack_from(">I", block, position[0])
            position[0] += 4
            status.update({"level": packed >> 28, "tile_x": (packed >> 14) & 0x3FFF, "tile_z": packed & 0x3FFF})
        status["constant1"] = u8()
        status["antialiasing"] = u8()
        status["window_mode"] = u8()
        status["view_width"] = u16()
        status["view_height"] = u16()
        status["constant2"], status["constant3"] = u8(), u8()
        status["reflections"] = u8()
        status["constant4"] = u8()
        status["bloom"] = u8()
        status["heap_mib"] = u16()
        status["client_state"] = u8()
        status["memory_mib"] = u16()
        end = block.index(0, position[0])
        status["client_token"] = block[position[0]:end].decode("latin-1")
        status["trailing"] = len(block) - end - 1
        return status
    except (ValueError, IndexError, struct.error):
        return None


class Handler(QuietHandler):

    def handle_any(self):
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("latin-1") if length else ""
        if path.endswith(REPORT_SUFFIX):
            self.server.log.write({
                "route": "report", "method": self.command, "path": path,
                "query": raw_query(query), "body": body, "data_hex": decode_data(body),
                "status": decode_status(decode_data(body)) if decode_data(body) else None,
                "content_type": self.headers.get("Content-Type"),
            })
            reply, status = b"OK", 200
        else:
            self.server.log.write({"route": "unknown", "method": self.command, "path": path})
            reply, status = b"not found", 404
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    return serve_http("errorreport", Handler)


if __name__ == "__main__":
    sys.exit(main())
