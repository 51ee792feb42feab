#!/usr/bin/env python3
"""Local stand-in for the game's error-report service, for tests on 127.0.0.1.

It plays the service's side of a crash or script-error report: the client
POSTs to <base>/hlxclienterror.ws with the query fields clientToken,
timeStamp, c, cs, hlx and u, and a form body "data=<base64>", where the
base64 alphabet ends in "*" and "-" instead of "+" and "/". The service
decodes the body and records it; the answer is a plain 200.

Every request is written to a JSON-lines log *before* its reply is sent, as
  {"route": "report", "method", "path", "query": {field: raw text},
   "body": <raw body>, "data_hex": <decoded record, hex> or null}
Any other path answers 404 and is logged with route "unknown".

When ready it prints one line on stdout:
  READY {"http_port": <port>, "log": "<path>"}
SIGTERM (or SIGINT) stops it with exit status 0.

Python 3 standard library only; it shares no code with the client.
"""

import base64
import binascii
import os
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


class Handler(QuietHandler):

    def handle_any(self):
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("latin-1") if length else ""
        if path.endswith(REPORT_SUFFIX):
            self.server.log.write({
                "route": "report", "method": self.command, "path": path,
                "query": raw_query(query), "body": body, "data_hex": decode_data(body),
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
