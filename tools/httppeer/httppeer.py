#!/usr/bin/env python3
"""A plain HTTP server on 127.0.0.1 for the tests of the client's HTTP layer.

It plays an arbitrary web server: it answers with the status, body and
content type a test asks for, redirects, echoes what it received, stalls,
drips a body byte by byte, or holds a request until the test opens a gate.
Every request is written to a JSON-lines log *before* its reply is sent.

Routes:
  /answer?status=N&body=TEXT&type=CT   status N (default 200) with the body
                                        and, when given, that Content-Type
  /redirect?to=URL                      302 with Location: URL
  /echo                                 200, a JSON object {method, body, headers}
  /stall                                accepts and never answers
  /drip                                 200, then one byte every 20 ms, forever
  /big?bytes=N                          200 with N bytes "b" (Content-Length N)
  /gate                                 answers once /open has been requested
  /open                                 opens the gate
Anything else answers 404.

When ready it prints one line on stdout:
  READY {"http_port": <port>, "log": "<path>"}
SIGTERM (or SIGINT) stops it with exit status 0.

Python 3 standard library only; it shares no code with the client.
"""

import json
import os
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from peercommon import QuietHandler, serve_http  # noqa: E402


STOP = threading.Event()
GATE = threading.Event()


class Handler(QuietHandler):

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("latin-1") if length else ""
        route = url.path.lstrip("/")
        self.server.log.write({
            "route": route, "method": self.command, "path": url.path, "query": url.query,
            "body": body, "headers": {k: v for k, v in self.headers.items()},
        })
        if route == "answer":
            headers = [("Content-Type", query["type"])] if "type" in query else []
            self.reply(int(query.get("status", "200")), query.get("body", "").encode("latin-1"), headers)
        elif route == "redirect":
            self.reply(302, b"", [("Location", query.get("to", "/"))])
        elif route == "echo":
            echo = {"method": self.command, "body": body,
                    "headers": {k.lower(): v for k, v in self.headers.items()}}
            self.reply(200, json.dumps(echo).encode("utf-8"), [("Content-Type", "application/json")])
        elif route == "stall":
            while not STOP.is_set():
                time.sleep(0.02)
        elif route == "big":
            size = int(query.get("bytes", "0"))
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"b" * 65536
            try:
                while size > 0:
                    self.wfile.write(chunk[:min(size, len(chunk))])
                    size -= min(size, len(chunk))
            except OSError:
                pass  # the client gave up on the body
        elif route == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            try:
                while not STOP.is_set():
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.02)
            except OSError:
                pass
        elif route == "gate":
            while not GATE.wait(0.02):
                if STOP.is_set():
                    return
            self.reply(200, b"released", [("Content-Type", "text/plain")])
        elif route == "open":
            GATE.set()
            self.reply(200, b"open", [("Content-Type", "text/plain")])
        else:
            self.reply(404, b"not found", [("Content-Type", "text/plain")])


def main():
    return serve_http("httppeer", Handler, on_stop=STOP.set)


if __name__ == "__main__":
    sys.exit(main())
