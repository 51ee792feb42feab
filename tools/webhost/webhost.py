#!/usr/bin/env python3
"""Local stand-in for the game's web services, for tests on 127.0.0.1.

It plays the web-site side: it serves the launcher configuration, answers the
OAuth token check and records hits on the error pages. Every request is
written to a JSON-lines log *before* its reply is sent, so a test that has
seen the reply can read the matching record at once.

Routes (see tools/README.md for the full description):
  GET  /l=<id>/jav_config.ws?binaryType=4   launcher configuration ("config")
  GET  <any path>?binaryType=4              the same text ("config_alt")
  POST <prefix>shield/oauth/check_token     token check ("check_token")
  POST <prefix>shield/oauth/token           token request ("token"): 200 with fresh tokens
  POST <prefix>/shield/oauth/revoke         token revoke ("revoke"): 200 "{}"
  GET  <prefix>/public/v1/games/<id>/play   play token ("play"): 200 "play-token"
  GET  <prefix>/error_game_<reason>.ws      error page ("error_page")
  GET  /img/image_<id>.png                  image server ("image"): odd ids a 2 x 2 PNG
                                            (red, green / blue, white), even ids an HTML
                                            page, ids from 1000 on 404
  GET  <prefix>/pts/v1/initiate/            device-code initiate ("initiate"): 200 with
                                            {"loginCode": "LC123", "pollingCode": "PC456"}
  GET  <prefix>/pts/v1/poll/<code>          device-code poll ("poll"): 200 {"otlToken": "otl-token"},
                                            202 pending, or the status given
  GET  <prefix>m=accountappeal/login.ws?data1=req
                                            account appeal, key half ("appeal_key"): 8 bytes
  POST <prefix>m=accountappeal/login.ws     account appeal ("appeal"): form data2 (the base64
                                            blob) and dest; opened with --appeal-key, the
                                            password logged only as whether it equals
                                            --appeal-password; answers the next --appeal item:
                                            "page" (the --appeal-page address enciphered under
                                            the appeal's key), a reply word, or a status code
  POST <prefix>v1/social/auth               social sign-in ("social"): 200 {"authCode": "social-code"},
                                            302 to <prefix>/social-page, 422:<code>, other statuses
Anything else answers 404 and is logged as "unknown".

When ready it prints one line on stdout:
  READY {"http_port": <port>, "log": "<path>"}
SIGTERM (or SIGINT) stops it with exit status 0.

Python 3 standard library only; it shares no code with the client.
"""

import argparse
import base64
import binascii
import http.server
import json
import os
import re
import select
import signal
import socket
import struct
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from peercommon import Log, xtea  # noqa: E402

CONFIG_PATH = re.compile(r"^/l=(-?\d+)/jav_config\.ws$")
IMAGE_PATH = re.compile(r"^/img/image_(\d+)\.png$")


def test_png():
    """A 2 x 2 RGBA PNG: red, green on the first row; blue, white on the second."""
    rows = [bytes([0, 255, 0, 0, 255, 0, 255, 0, 255]), bytes([0, 0, 0, 255, 255, 255, 255, 255, 255])]

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows))) +
            chunk(b"IEND", b""))


ERROR_PAGE_PATH = re.compile(r"^(.*)/error_game_([^/]*)\.ws$")
CHECK_TOKEN_SUFFIX = "shield/oauth/check_token"
TOKEN_SUFFIX = "shield/oauth/token"
REVOKE_SUFFIX = "shield/oauth/revoke"
PLAY_PATH = re.compile(r".*/public/v1/games/[^/]+/play$")
INITIATE_PATH = re.compile(r".*/pts/v1/initiate/$")
POLL_PATH = re.compile(r".*/pts/v1/poll/([^/]*)$")
SOCIAL_SUFFIX = "v1/social/auth"
APPEAL_SUFFIX = "m=accountappeal/login.ws"
APPEAL_KEY_HALF = (0x11111111, 0x22222222)
def read_decimal_key(path):
    values = {}
    with open(path, encoding="ascii") as handle:
        for line in handle:
            if "=" in line and not line.startswith("#"):
                key, _, value = line.strip().partition("=")
                values[key] = int(value)
    return values["modulus"], values["private_exponent"]


class StatusList:
    """A comma-separated list of "status[:argument]" replies used in order;
    the last one repeats."""

    def __init__(self, text):
        self.items = []
        for item in (i.strip() for i in text.split(",")):
            if not item:
                continue
            code, _, argument = item.partition(":")
            if not 100 <= int(code) <= 599:
                raise ValueError("status out of range: %s" % item)
            self.items.append((int(code), argument))
        if not self.items:
            raise ValueError("empty reply list")
        self.lock = threading.Lock()
        self.index = 0

    def next(self):
        with self.lock:
            item = self.items[min(self.index, len(self.items) - 1)]
            self.index += 1
        return item


# Token-route bodies that are not a usable JSON object.
BODY_KINDS = {
    "garbled": b'{"exp": ',
    "array": b"[1]",
    "number": b"5",
    "deep": b"[" * 100000 + b"]" * 100000,
}


class ReplyScript:
    """A comma-separated list of replies used in order; the last one repeats.

    Items: "stall", a status code ("400"), or for the token check
    "200:+N" / "200:-N" (exp relative to now), "200:N" (absolute exp) and
    "200:garbled" (a body that is not JSON), "200:array" and "200:number"
    (JSON that is not an object) and "200:deep" (arrays nested 100000 deep).
    """

    def __init__(self, text):
        self.items = [item.strip() for item in text.split(",") if item.strip()]
        if not self.items:
            raise ValueError("empty reply list")
        for item in self.items:
            self.parse(item)  # reject bad options at start-up
        self.lock = threading.Lock()
        self.index = 0

    @staticmethod
    def parse(item):
        if item == "stall":
            return ("stall", None)
        code, _, argument = item.partition(":")
        status = int(code)
        if not 100 <= status <= 599:
            raise ValueError("status out of range: %s" % item)
        if argument in BODY_KINDS:
            return (status, (argument, None))
        if argument:
            if argument[0] in "+-":
                return (status, ("relative", int(argument)))
            return (status, ("absolute", int(argument)))
        return (status, None)

    def next(self):
        with self.lock:
            item = self.items[min(self.index, len(self.items) - 1)]
            self.index += 1
        return self.parse(item)


def encode_game_text(text):
    """The configuration travels in the 8-bit game character set.

    Characters of Windows-1252 take their byte there; the rest of 0..255 (the
    holes of that table) are sent as the byte of the same value.
    """
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("cp1252")
        except UnicodeEncodeError:
            if ord(ch) > 0xFF:
                raise ValueError("character %r has no 8-bit form" % ch)
            out.append(ord(ch))
    return bytes(out)


def pairs(value):
    """A section of the parameters file: an object, or a list of [key, value]."""
    if value is None:
        return []
    if isinstance(value, dict):
        return [(str(k), str(v)) for k, v in value.items()]
    return [(str(k), str(v)) for k, v in value]


def build_config(params_path, http_port, language):
    """Builds the configuration bytes from the parameters file (read per request,
    so a test may rewrite it between requests)."""
    spec = {}
    if params_path:
        with open(params_path, "r", encoding="utf-8") as f:
            spec = json.load(f)
    newline = spec.get("newline", "\n")

    def subst(text):
        return text.replace("${http_port}", str(http_port)).replace("${lang}", str(language))

    lines = ["// launcher configuration for language %d" % language]
    lines += ["msg=%s=%s" % (subst(k), subst(v)) for k, v in pairs(spec.get("msg"))]
    lines += ["param=%s=%s" % (subst(k), subst(v)) for k, v in pairs(spec.get("param"))]
    lines += ["%s=%s" % (subst(k), subst(v)) for k, v in pairs(spec.get("other"))]
    lines += [subst(line) for line in spec.get("lines", [])]
    body = encode_game_text(newline.join(lines) + newline)
    body += bytes.fromhex(spec.get("raw_hex", ""))
    return body


class Host(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, options, log):
        super().__init__(("127.0.0.1", options.port), Handler)
        self.options = options
        self.log = log
        self.stopping = threading.Event()
        self.config_replies = ReplyScript(options.config)
        self.check_replies = ReplyScript(options.check_token)
        self.token_replies = ReplyScript(options.token)
        self.play_replies = StatusList(options.play)
        self.initiate_replies = StatusList(options.initiate)
        self.poll_replies = StatusList(options.poll)
        self.social_replies = StatusList(options.social)
        self.appeal_replies = StatusList(options.appeal)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "webhost"
    sys_version = ""

    def log_message(self, format, *args):
        pass  # the JSON log is the record

    # -- helpers ---------------------------------------------------------

    def record(self, route, body=b"", **extra):
        parts = urllib.parse.urlsplit(self.path)
        entry = {
            "route": route,
            "method": self.command,
            "target": self.path,
            "path": parts.path,
            "query": parts.query,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("latin-1"),
            "body_hex": body.hex(),
        }
        entry.update(extra)
        self.server.log.write(entry)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def stall(self, route):
        """Hold the request open without answering until the client gives up
        (closes its end) or the host stops."""
        conn = self.connection
        while not self.server.stopping.wait(0.02):
            readable, _, _ = select.select([conn], [], [], 0)
            if readable:
                try:
                    if conn.recv(1, socket.MSG_PEEK) == b"":
                        break
                except OSError:
                    break
        self.server.log.write({"route": route, "event": "stall_end",
                               "reason": "stopping" if self.server.stopping.is_set() else "client_closed"})
        self.close_connection = True

    # -- routes ----------------------------------------------------------

    def do_GET(self):
        self.dispatch(b"")

    def do_POST(self):
        self.dispatch(self.read_body())

    def dispatch(self, body):
        parts = urllib.parse.urlsplit(self.path)
        match = CONFIG_PATH.match(parts.path)
        if self.command == "GET" and match and parts.query == "binaryType=4":
            return self.serve_config("config", int(match.group(1)), body)
        if self.command == "GET" and parts.query == "binaryType=4":
            return self.serve_config("config_alt", None, body)
        if self.command == "POST" and parts.path.endswith(CHECK_TOKEN_SUFFIX):
            return self.serve_check_token(body)
        if self.command == "POST" and parts.path.endswith(TOKEN_SUFFIX):
            return self.serve_token(body)
        if self.command == "POST" and parts.path.endswith(REVOKE_SUFFIX):
            return self.serve_revoke(body)
        if self.command == "GET" and PLAY_PATH.match(parts.path):
            status, _ = self.server.play_replies.next()
            self.record("play", body, authorization=self.headers.get("Authorization", ""), reply=status)
            return self.reply(status, b"play-token" if status == 200 else b"", "text/plain")
        if self.command == "GET" and INITIATE_PATH.match(parts.path):
            status, _ = self.server.initiate_replies.next()
            self.record("initiate", body, reply=status)
            reply = json.dumps({"loginCode": "LC123", "pollingCode": "PC456"}).encode("ascii")
            return self.reply(status, reply if status == 200 else b"{}", "application/json")
        match = POLL_PATH.match(parts.path)
        if self.command == "GET" and match:
            status, _ = self.server.poll_replies.next()
            self.record("poll", body, code=match.group(1), reply=status)
            reply = json.dumps({"otlToken": "otl-token"}).encode("ascii")
            return self.reply(status, reply if status == 200 else b"{}", "application/json")
        if self.command == "GET" and parts.path.endswith(APPEAL_SUFFIX) and parts.query == "data1=req":
            self.record("appeal_key", body)
            return self.reply(200, struct.pack(">II", *APPEAL_KEY_HALF), "application/octet-stream")
        if parts.path.endswith(APPEAL_SUFFIX) and "data2=" in (body.decode("latin-1") + parts.query):
            return self.serve_appeal(parts, body)
        if self.command == "POST" and parts.path.endswith(SOCIAL_SUFFIX):
            return self.serve_social(parts, body)
        match = IMAGE_PATH.match(parts.path)
        if self.command == "GET" and match:
            image_id = int(match.group(1))
            self.record("image", body, image=image_id)
            if image_id >= 1000:
                return self.reply(404, b"not found", "text/plain")
            if image_id % 2 == 0:
                return self.reply(200, b"<html><body>no image</body></html>", "text/html")
            return self.reply(200, test_png(), "image/png")
        match = ERROR_PAGE_PATH.match(parts.path)
        if self.command == "GET" and match:
            self.record("error_page", body, prefix=match.group(1),
                        reason=urllib.parse.unquote(match.group(2)))
            return self.reply(200, b"<html><body>error page</body></html>", "text/html")
        self.record("unknown", body)
        self.reply(404, b"not found", "text/plain")

    def open_appeal(self, blob):
        """The appeal's key and password from its blob; raises on a blob that does not read."""
        modulus, private = read_decimal_key(self.server.options.appeal_key)
        if blob[0] != 2:
            raise ValueError("blob does not start with 2")
        offset = 1
        blocks = []
        for _ in range(2):
            size = blob[offset]
            block = blob[offset + 1:offset + 1 + size]
            (length_plus_one,) = struct.unpack_from(">H", block, 0)
            cipher = block[3:3 + length_plus_one - 1]
            plain = pow(int.from_bytes(cipher, "big"), private, modulus)
            blocks.append(plain.to_bytes(max(1, (plain.bit_length() + 7) // 8), "big"))
            offset += 1 + size
        (length,) = struct.unpack_from(">H", blob, offset)
        secret = blob[offset + 2:offset + 2 + length]
        first = blocks[0]
        if first[0] != 10 or blocks[1][0] != 10:
            raise ValueError("blocks do not start with 10")
        key = list(struct.unpack_from(">IIII", first, 17))
        plain = xtea(secret, key, True)
        password = plain.split(b"\x00", 1)[0].decode("cp1252")
        return key, password, length, blocks[1]

    def serve_appeal(self, parts, body):
        form = dict(urllib.parse.parse_qsl(body.decode("latin-1")))
        in_url = "data2=" in parts.query
        item = self.server.appeal_replies.next()
        try:
            blob = base64.b64decode(form.get("data2", ""), validate=True)
            key, password, length, second = self.open_appeal(blob)
            fields = {"password_matches": password == self.server.options.appeal_password,
                      "password_block_length": length, "key_half_ok": key[2:] == list(APPEAL_KEY_HALF),
                      "uid_hex": second[1 + 12 + 14:1 + 12 + 14 + 24].hex()}
        except (ValueError, IndexError, struct.error, binascii.Error) as error:
            key, fields = None, {"error": str(error)}
        self.record("appeal", b"", dest=form.get("dest"), password_in_url=in_url,
                    scheme_form=self.headers.get("Content-Type", ""), reply=item[1] or item[0], **fields)
        status, argument = item
        if status != 200:
            return self.reply(status, b"", "text/plain")
        if argument == "page" and key is not None:
            page = self.server.options.appeal_page.encode("cp1252") + b"\x00"
            page += b"\x00" * ((-len(page)) % 8)
            return self.reply(200, xtea(page, key, False), "application/octet-stream")
        return self.reply(200, argument.encode("cp1252"), "text/plain")

    def serve_social(self, parts, body):
        status, argument = self.server.social_replies.next()
        try:
            request = json.loads(body.decode("utf-8"))
        except ValueError:
            request = None
        self.record("social", body, reply=status, json=request)
        if status == 200:
            return self.reply(200, json.dumps({"authCode": "social-code"}).encode("ascii"), "application/json")
        if status == 302:
            self.send_response(302)
            prefix = parts.path[:-len(SOCIAL_SUFFIX)]
            self.send_header("Location", "http://127.0.0.1:%d%ssocial-page" % (self.server.server_address[1], prefix))
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return None
        if status == 422:
            reply = json.dumps({"code": argument}).encode("ascii") if argument else b"{}"
            return self.reply(422, reply, "application/json")
        return self.reply(status, b"{}", "application/json")

    def serve_config(self, route, language, body):
        status, _ = self.server.config_replies.next()
        self.record(route, body, lang=language, reply="stall" if status == "stall" else status)
        if status == "stall":
            return self.stall(route)
        if status != 200:
            return self.reply(status, b"", "text/plain")
        text = build_config(self.server.options.params, self.server.server_address[1],
                            language if language is not None else 0)
        self.reply(200, text, "text/plain; charset=windows-1252")

    @staticmethod
    def form(body):
        pairs = []
        for piece in body.decode("latin-1").split("&"):
            if piece:
                key, _, value = piece.partition("=")
                pairs.append([key, value])
        return pairs

    def serve_token(self, body):
        status, kind = self.server.token_replies.next()
        self.record("token", body, form=self.form(body), reply="stall" if status == "stall" else status)
        if status == "stall":
            return self.stall("token")
        if kind is not None and kind[0] in BODY_KINDS:
            reply = BODY_KINDS[kind[0]]
        elif status == 200:
            # "200:N" / "200:-N" / "200:+N": the lifetime N itself, any size.
            lifetime = 3600 if kind is None else kind[1]
            reply = json.dumps({"access_token": "fresh-access", "refresh_token": "fresh-refresh",
                                "expires_in": lifetime}).encode("ascii")
        else:
            reply = b"{}"
        self.reply(status, reply, "application/json")

    def basic_text(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Basic "):
            return None
        try:
            return base64.b64decode(auth[6:], validate=True).decode("utf-8")
        except ValueError:
            return None

    def serve_revoke(self, body):
        # The client forgets its tokens whatever the answer; the record is
        # what a test looks at (the form holds the refresh token as sent).
        self.record("revoke", body, form=self.form(body), basic=self.basic_text(), reply=200)
        self.reply(200, b"{}", "application/json")

    def serve_check_token(self, body):
        form = self.form(body)
        basic = None
        auth = self.headers.get("Authorization", "")
        if auth.startswith("Basic "):
            try:
                basic = base64.b64decode(auth[6:], validate=True).decode("utf-8")
            except ValueError:
                basic = None
        status, exp_spec = self.server.check_replies.next()
        exp = None
        garbled = exp_spec is not None and exp_spec[0] in BODY_KINDS
        if status == 200 and not garbled:
            now = int(time.time())
            if exp_spec is None:
                exp = now + 3600
            elif exp_spec[0] == "relative":
                exp = now + exp_spec[1]
            else:
                exp = exp_spec[1]
        self.record("check_token", body, form=form, basic=basic,
                    reply="stall" if status == "stall" else status, exp=exp)
        if status == "stall":
            return self.stall("check_token")
        if garbled:
            reply = BODY_KINDS[exp_spec[0]]
        elif status == 200:
            reply = json.dumps({"exp": exp}).encode("ascii")
        elif status == 400:
            reply = json.dumps({"error": "invalid_token"}).encode("ascii")
        else:
            reply = b"{}"
        self.reply(status, reply, "application/json")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0, help="TCP port on 127.0.0.1 (0: any free)")
    parser.add_argument("--params", help="JSON parameters file the configuration is built from")
    parser.add_argument("--log", help="JSON-lines log file (default: a new file in a temp folder)")
    parser.add_argument("--config", default="200",
                        help="replies of the configuration route, in order: 200, another status, stall")
    parser.add_argument("--check-token", default="200",
                        help="replies of the token check, in order: 200[:+N|:-N|:N|:garbled|:array|:number|:deep], "
                             "400, other status, stall")
    parser.add_argument("--token", default="200",
                        help="replies of the token route, in order: 200[:N|:garbled|:array|:number|:deep] (N: expires_in), "
                             "another status, stall")
    parser.add_argument("--play", default="200", help="replies of the play-token route, in order: statuses")
    parser.add_argument("--initiate", default="200", help="replies of the device-code initiate route")
    parser.add_argument("--poll", default="200", help="replies of the device-code poll route, e.g. 202,202,200")
    parser.add_argument("--social", default="200",
                        help="replies of the social sign-in route: 200, 302, 422[:code], other statuses")
    parser.add_argument("--appeal", default="200:page",
                        help="replies of the account appeal: 200:page, 200:<word>, or a status code")
    parser.add_argument("--appeal-key", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "keys", "test_appeal.key"), help="private key that opens the appeal blob")
    parser.add_argument("--appeal-password", default="", help="the password the appeal should carry")
    parser.add_argument("--appeal-page", default="http://127.0.0.1/appeal-page.ws",
                        help="the page address the appeal answers with")
    options = parser.parse_args()

    log_path = options.log or os.path.join(tempfile.mkdtemp(prefix="webhost-"), "webhost.jsonl")
    try:
        ReplyScript(options.config)
        ReplyScript(options.check_token)
        ReplyScript(options.token)
        for text in (options.play, options.initiate, options.poll, options.social, options.appeal):
            StatusList(text)
    except ValueError as error:
        parser.error(str(error))
    log = Log(log_path)
    server = Host(options, log)

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    print("READY " + json.dumps({"http_port": server.server_address[1], "log": log_path}), flush=True)
    while not stop:
        time.sleep(0.05)
    server.stopping.set()
    server.shutdown()
    server.server_close()
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
