#!/usr/bin/env python3
"""Local update server: serves a cache folder made by tools/cachegen over the
VS5 socket protocol (primary and secondary port) and over HTTP, with faults
that tests switch on from the command line. Binds 127.0.0.1 only.

Socket protocol, server side:
  handshake in:  15, L, then L bytes: build (32), 1 (32), token + NUL, language (1)
  handshake out: one status byte; after 0, 28 words of 32 bits
  then 10-byte messages: 6 connection info (0, 0, 5, build), 3, and requests
  (byte 0 = priority << 4 | urgent, byte 1 archive, bytes 2-5 group)
  responses: blocks of at most 102400 bytes, each opening with the archive
  byte and a 32-bit word (bit 31: the request came from the normal queue,
  bits 0-23: the group); every block of a response but its last is full, so
  blocks of different responses can alternate. A response is the container
  without its version trailer: 5 + L bytes, plus 4 when compressed.

HTTP: GET <base>/ms?m=0&a=A&k=BUILD&g=G&c=CRC&v=VERSION answers the same bytes
with the content type "application/octet-stream".

Every event is one JSON line in the log (--log FILE, else a file in a new
temporary folder); group requests are the lines with "event": "request".
Ready: one line on standard output,
  READY {"primary_port": P, "secondary_port": P2, "http_port": H, "log": PATH}
(plus "raw_port" with --raw-port; "http_port" is -1 without HTTP).
"""

import argparse
import asyncio
import json
import os
import signal
import struct
import sys
import tempfile
import time
import urllib.parse
import zlib

BLOCK_SIZE = 102400
BLOCK_HEADER = 5
BATCH_BLOCKS = 8
REPLY_WORDS = 28
CLIENT_BUILD = 917
CONTENT_TYPE = "application/octet-stream"


class Log:
    """JSON lines, one per event, each written before the server answers."""

    def __init__(self, path):
        self.path = path
        self._file = open(path, "a", buffering=1)
        self._sequence = 0

    def write(self, event, **fields):
        self._sequence += 1
        record = {"event": event, "seq": self._sequence, "t_ms": int(time.monotonic() * 1000)}
        record.update(fields)
        self._file.write(json.dumps(record, sort_keys=False) + "\n")
        self._file.flush()


def wire_length(container):
    if len(container) < 5:
        return len(container)
    length = struct.unpack(">I", container[1:5])[0]
    return min(len(container), 5 + length + (4 if container[0] != 0 else 0))


def crc_forge(target, data, start, end, position):
    """Return data with the 4 bytes at position changed so that the CRC-32 of
    data[start:end] is target. The CRC is affine over GF(2), so the 32 bit
    flips of those bytes reach every value."""

    def crc_with(patch):
        trial = bytearray(data)
        trial[position:position + 4] = patch.to_bytes(4, "little")
        return zlib.crc32(bytes(trial[start:end]))

    base = crc_with(0)
    columns = [crc_with(1 << bit) ^ base for bit in range(32)]
    want = target ^ base
    # Gaussian elimination over GF(2): find bits whose columns xor to want.
    rows = []  # (pivot bit, column, combination of patch bits)
    for bit, column in enumerate(columns):
        combination = 1 << bit
        for pivot, row_column, row_combination in sorted(rows, reverse=True):
            if column >> pivot & 1:
                column ^= row_column
                combination ^= row_combination
        if column:
            pivot = column.bit_length() - 1
            rows.append((pivot, column, combination))
    patch = 0
    for pivot, row_column, row_combination in sorted(rows, reverse=True):
        if want >> pivot & 1:
            want ^= row_column
            patch ^= row_combination
    if want:
        raise ValueError("cannot keep the CRC")
    out = bytearray(data)
    out[position:position + 4] = patch.to_bytes(4, "little")
    assert zlib.crc32(bytes(out[start:end])) == target
    return bytes(out)


class Store:
    """The cache folder: archive 255 group 255 is the master index, archive 255
    group a the index of archive a, else <a>/<g>.dat."""

    def __init__(self, root, master=None, http_master=None, corrupt=None, bad_signature=None):
        self.root = root
        self.master = master
        self.http_master = http_master
        self.corrupt = corrupt or {}
        self.bad_signature = bad_signature
        self._cache = {}
        self._manifest_versions = None

    def _path(self, archive, group, http):
        if archive == 255 and group == 255:
            if http and self.http_master:
                return self.http_master
            if self.master:
                return self.master
        return os.path.join(self.root, str(archive), "%d.dat" % group)

    def preload(self):
        """Read every container now, so that timing runs do not wait on the disk."""
        for folder in os.listdir(self.root):
            if folder.isdigit():
                for name in os.listdir(os.path.join(self.root, folder)):
                    if name.endswith(".dat"):
                        self._load(os.path.join(self.root, folder, name))

    def _load(self, path):
        if path not in self._cache:
            try:
                with open(path, "rb") as f:
                    self._cache[path] = f.read()
            except OSError:
                self._cache[path] = None
        return self._cache[path]

    def _versions(self):
        """Group versions from the folder's manifest, when it has one."""
        if self._manifest_versions is None:
            self._manifest_versions = {}
            try:
                with open(os.path.join(self.root, "manifest.json")) as f:
                    manifest = json.load(f)
                for archive in manifest.get("archives", []):
                    for group in archive.get("groups", []):
                        self._manifest_versions[(archive["id"], group["id"])] = group["version"]
            except (OSError, ValueError, KeyError):
                pass
        return self._manifest_versions

    def query_matches(self, archive, group, crc, version):
        """Whether an HTTP query's CRC and version name the stored group: the
        CRC-32 of the container without its trailer, as a signed value, and
        the group's version (from the manifest, else the trailer's 16 bits).
        The master index is asked for with 0 and 0; indexes are not checked."""
        if not (-2 ** 31 <= crc < 2 ** 31 and -2 ** 31 <= version < 2 ** 31):
            return False  # both travel as signed decimals
        if archive == 255:
            return group != 255 or (crc == 0 and version == 0)
        data = self._load(self._path(archive, group, True))
        if data is None:
            return True
        expected = zlib.crc32(data[:wire_length(data)])
        if crc & 0xFFFFFFFF != expected:
            return False
        known = self._versions().get((archive, group))
        if known is not None:
            return version & 0xFFFFFFFF == known & 0xFFFFFFFF
        return version & 0xFFFF == struct.unpack(">H", data[-2:])[0]

    def container(self, archive, group, http=False):
        """The stored container, or None."""
        data = self._load(self._path(archive, group, http))
        mode = self.corrupt.get((archive, group))
        if data is not None and mode:
            data = corrupt_container(data, archive != 255, mode)
        if data is not None and (archive, group) == (255, 255) and self.bad_signature in (
                "both", "http" if http else "socket"):
            data = wrongly_signed(data)
        return data

    def wire(self, archive, group, http=False):
        """What goes on the wire: a view of the container without its trailer."""
        data = self.container(archive, group, http)
        return None if data is None else memoryview(data)[:wire_length(data)]


def wrongly_signed(master):
    """The master index with its signature block replaced by one that is the
    right length but not a signature of these entries: every byte of the
    block after the first is inverted, so the value it decrypts to is not
    the entries' digest."""
    count = master[5] if len(master) > 5 else 0
    start = 6 + 80 * count
    end = wire_length(master)
    if end - start < 2:
        raise ValueError("master index without a signature block")
    out = bytearray(master)
    for i in range(start + 1, end):
        out[i] ^= 0xFF
    return bytes(out)


def corrupt_container(data, has_trailer, mode):
    """'crc': one payload byte flipped. 'digest': one byte flipped and four
    others changed so that the CRC-32 of the checked bytes stays the same."""
    end = len(data) - 2 if has_trailer else len(data)
    header = 9 if data[0] != 0 else 5
    if end - header < (5 if mode == "digest" else 1):
        raise ValueError("container too short to corrupt")
    original = zlib.crc32(data[:end])
    out = bytearray(data)
    out[end - 1] ^= 0x5A
    if mode == "digest":
        return crc_forge(original, bytes(out), 0, end, header)
    return bytes(out)


class Faults:
    def __init__(self, args):
        self.on = args.faults_on
        self.connections = args.fault_connections
        self.refuse = args.refuse
        self.hangup = args.hangup
        self.stall = args.stall
        self.drop_after = args.drop_after
        self.stall_after = args.stall_after
        self.corrupt_block = args.corrupt_block
        self.flip_queue_bit = args.flip_queue_bit
        self.trickle = None
        if args.trickle:
            size, _, delay = args.trickle.partition(":")
            self.trickle = (int(size), (int(delay) if delay else 1) / 1000.0)
        self.gather = args.gather
        self.faulted_seen = 0

    def applies(self, port_name):
        if self.on != "both" and self.on != port_name:
            return False
        self.faulted_seen += 1
        return self.connections is None or self.faulted_seen <= self.connections


def concerns(response, archive):
    """The response carries archive's index (archive 255, group = archive) or one of its groups."""
    return response.archive == archive or (response.archive == 255 and response.group == archive)


class Response:
    def __init__(self, archive, group, urgent, data):
        self.archive = archive
        self.group = group
        self.urgent = urgent
        self.data = data
        self.offset = 0
        self.number = 0


def frame_block(response, flip_queue_bit=False):
    """The next block of a response: its 5-byte header and up to a block's
    worth of the response's bytes (a view, not a copy). Advances the offset."""
    chunk = memoryview(response.data)[response.offset:response.offset + BLOCK_SIZE - BLOCK_HEADER]
    word = (response.group & 0xFFFFFF) | (0 if response.urgent else 0x80000000)
    if flip_queue_bit:
        word ^= 0x80000000
    response.offset += len(chunk)
    return struct.pack(">BI", response.archive, word), chunk


def next_batch(urgent, normal, make_block):
    """Up to BATCH_BLOCKS blocks joined for one write, taken in the order
    block-by-block sending would give: urgent responses first, one block per
    response in turn. Returns the bytes and the responses it finished."""
    blocks = []
    finished = []
    while (urgent or normal) and len(blocks) < BATCH_BLOCKS:
        queue = urgent if urgent else normal
        response = queue.pop(0)
        blocks.extend(make_block(response))
        if response.offset < len(response.data):
            queue.append(response)
        else:
            finished.append(response)
    return b"".join(blocks), finished


class Connection:
    def __init__(self, server, reader, writer, port_name, number):
        self.server = server
        self.reader = reader
        self.writer = writer
        self.port_name = port_name
        self.number = number
        self.faulted = server.faults.applies(port_name)
        self.urgent = []
        self.normal = []
        self.wakeup = asyncio.Event()
        self.requests = 0
        self.sent = 0
        self.closed = False
        self.stalled = False

    def log(self, event, **fields):
        self.server.log.write(event, conn=self.number, **fields)

    def fault(self, name):
        return getattr(self.server.faults, name) if self.faulted else None

    async def run(self):
        try:
            if await self.handshake():
                sender = asyncio.ensure_future(self.send_loop())
                try:
                    await self.read_loop()
                finally:
                    sender.cancel()
                    try:
                        await sender
                    except (asyncio.CancelledError, Exception):
                        pass
        except (asyncio.IncompleteReadError, ConnectionError):
            self.log("close", reason="peer closed")
        except ProtocolError as error:
            self.log("protocol_error", detail=str(error))
        except (OSError, ValueError) as error:
            self.log("error", detail=repr(error))
        finally:
            self.close()

    def close(self):
        if not self.closed:
            self.closed = True
            self.writer.close()

    async def handshake(self):
        if self.fault("hangup"):
            self.log("fault", kind="hangup")
            self.writer.transport.abort()
            return False
        head = await self.reader.readexactly(2)
        if head[0] != 15:
            raise ProtocolError("handshake opens with %d, not 15" % head[0])
        length = head[1]
        body = await self.reader.readexactly(length)
        if length < 10:
            raise ProtocolError("handshake length %d" % length)
        build, one = struct.unpack(">II", body[:8])
        token = body[8:length - 2]
        if body[length - 2] != 0 or 0 in token:
            raise ProtocolError("handshake token is not zero-terminated at its length")
        language = body[length - 1]
        args = self.server.args
        status = 0
        if build != args.build:
            status = 6
        elif args.token is not None and token.decode("latin-1") != args.token:
            status = args.token_code
        if self.fault("refuse") is not None:
            status = self.fault("refuse")
        self.log("handshake", port=self.port_name, bytes=(head + body).hex(), length=length,
                 build=build, word=one,
                 token=token.decode("latin-1"), language=language, status=status)
        if one != 1:
            raise ProtocolError("handshake word after the build is %d, not 1" % one)
        if self.fault("stall") == "handshake":
            await self.hold()
            return False
        await self.write(bytes([status]))
        if status != 0:
            self.log("close", reason="refused")
            return False
        if self.fault("stall") == "reply":
            await self.hold()
            return False
        words = b"".join(struct.pack(">I", 0x01010101 * (i + 1)) for i in range(REPLY_WORDS))
        await self.write(words)
        return True

    async def hold(self):
        self.log("stall", where=self.fault("stall"))
        while await self.reader.read(4096):
            pass
        self.log("close", reason="peer closed")

    async def read_loop(self):
        info = False
        second = False
        while True:
            message = await self.reader.readexactly(10)
            kind = message[0]
            if kind == 6 and not info:
                fields = struct.unpack(">BBBI", message[1:8])
                self.log("message", type=6, values=list(fields))
                if fields != (0, 0, 5, self.server.args.build):
                    raise ProtocolError("connection info %s" % message.hex())
                info = True
                continue
            if kind == 3 and info and not second:
                self.log("message", type=3)
                second = True
                continue
            if not (info and second):
                raise ProtocolError("message %s before the connection info" % message.hex())
            if kind == 7:
                # The client's probe (a diagnostic the game server asks for): noted, not answered.
                self.log("message", type=7, bytes=message.hex())
                continue
            if kind & 0x0E or kind >> 4 > 3:
                raise ProtocolError("unknown message %s" % message.hex())
            urgent = kind & 1
            priority = kind >> 4
            archive = message[1]
            group = struct.unpack(">I", message[2:6])[0]
            self.requests += 1
            data = self.server.store.wire(archive, group)
            # A client never asks twice for a response it is still receiving.
            duplicate = any(r.archive == archive and r.group == group for r in self.urgent + self.normal)
            self.log("request", transport="tcp", archive=archive, group=group, urgent=bool(urgent),
                     priority=priority, found=data is not None, number=self.requests, duplicate=duplicate)
            if data is None:
                missing = self.server.args.missing
                if missing == "close":
                    raise ProtocolError("no data for %d/%d" % (archive, group))
                if missing == "ignore":
                    continue
                data = b"\x00" * 5
            response = Response(archive, group, urgent, data)
            self.server.responses += 1
            response.number = self.server.responses
            (self.urgent if urgent else self.normal).append(response)
            self.wakeup.set()

    def held(self, response):
        """True while the release order keeps this response back: a response
        about archive B (its index or a group) waits, under --order A:B, until
        one about A has been sent and none about A is still queued."""
        for first, second in self.server.order:
            if not concerns(response, second):
                continue
            queued = any(concerns(r, first) for r in self.urgent + self.normal)
            if self.server.sent.get(first, 0) == 0 or queued:
                return True
        return False

    async def send_loop(self):
        while True:
            gather = self.fault("gather")
            urgent = [r for r in self.urgent if not self.held(r)]
            normal = [r for r in self.normal if not self.held(r)]
            if not (urgent or normal) or (gather and self.requests < gather) or self.stalled:
                self.wakeup.clear()
                await self.wakeup.wait()
                continue
            batch, finished = next_batch(urgent, normal, self.make_block)
            for response in finished:
                (self.urgent if response.urgent else self.normal).remove(response)
            await self.write(batch, True)
            for response in finished:
                for archive in (response.archive, response.group if response.archive == 255 else None):
                    if archive is not None:
                        self.server.sent[archive] = self.server.sent.get(archive, 0) + 1
                self.log("response", archive=response.archive, group=response.group,
                         urgent=bool(response.urgent), bytes=len(response.data))

    def make_block(self, response):
        first = response.offset == 0
        flip = first and self.fault("flip_queue_bit") == response.number
        if flip:
            self.log("fault", kind="flip_queue_bit", archive=response.archive, group=response.group)
        header, chunk = frame_block(response, flip)
        self.server.blocks += 1
        if self.fault("corrupt_block") == self.server.blocks and len(chunk):
            damaged = bytearray(chunk)
            damaged[-1] ^= 0x5A
            chunk = damaged
            self.log("fault", kind="corrupt_block", archive=response.archive, group=response.group,
                     block=self.server.blocks)
        return header, chunk

    async def write(self, data, counted=False):
        if counted:
            drop = self.fault("drop_after")
            stall = self.fault("stall_after")
            limit = None
            if drop is not None:
                limit = drop
            if stall is not None:
                limit = stall if limit is None else min(limit, stall)
            if limit is not None and self.sent + len(data) >= limit:
                data = data[:max(0, limit - self.sent)]
                await self.write_raw(data)
                self.sent += len(data)
                if drop is not None and self.sent >= drop:
                    self.log("fault", kind="drop", bytes=self.sent)
                    self.writer.transport.abort()
                    self.closed = True
                    raise ConnectionError("dropped")
                self.log("fault", kind="stall", bytes=self.sent)
                self.stalled = True
                await asyncio.Event().wait()
            self.sent += len(data)
        await self.write_raw(data)

    async def write_raw(self, data):
        trickle = self.fault("trickle")
        if trickle:
            size, delay = trickle
            for i in range(0, len(data), size):
                self.writer.write(data[i:i + size])
                await self.writer.drain()
                await asyncio.sleep(delay)
            return
        self.writer.write(data)
        await self.writer.drain()


class ProtocolError(Exception):
    pass


class HttpFaults:
    def __init__(self, args):
        self.content_type = args.http_content_type
        self.status = args.http_status
        self.redirect = args.http_redirect
        self.stall = args.http_stall
        self.count = args.http_fault_count
        self.seen = 0

    def active(self):
        if not (self.content_type or self.status or self.redirect or self.stall):
            return False
        self.seen += 1
        return self.count is None or self.seen <= self.count


class UpdateServer:
    def __init__(self, args):
        self.args = args
        self.log = Log(args.log or os.path.join(tempfile.mkdtemp(prefix="updateserver-"),
                                                "updateserver.jsonl"))
        corrupt = {}
        for item in args.corrupt_group or []:
            target, _, mode = item.partition(":")
            archive, _, group = target.partition("/")
            corrupt[(int(archive), int(group))] = mode or "crc"
        self.store = Store(args.cache, args.master, args.http_master, corrupt, args.bad_master_signature)
        self.faults = Faults(args)
        self.http_faults = HttpFaults(args)
        self.connections = 0
        self.responses = 0
        self.blocks = 0
        self.tasks = set()
        self.order = []  # (first, second): archive second's responses wait for first's
        for item in args.order or []:
            first, _, second = item.partition(":")
            self.order.append((int(first), int(second)))
        self.sent = {}  # archive -> responses about it sent (index or groups)

    async def on_tcp(self, reader, writer, port_name):
        self.connections += 1
        writer.transport.set_write_buffer_limits(high=4 << 20)
        connection = Connection(self, reader, writer, port_name, self.connections)
        connection.log("connect", port=port_name)
        task = asyncio.current_task()
        self.tasks.add(task)
        try:
            await connection.run()
        except asyncio.CancelledError:
            connection.close()
        finally:
            self.tasks.discard(task)

    async def on_raw(self, reader, writer):
        """Every group's response as a client asking for all of them at once
        on the socket port would receive it (normal queue, blocks in turn),
        made by the same code, then close: a plain read of this stream costs
        the server exactly what serving the update link costs it."""
        task = asyncio.current_task()
        self.tasks.add(task)
        total = 0
        writer.transport.set_write_buffer_limits(high=4 << 20)
        try:
            pending = []
            for archive in sorted(int(n) for n in os.listdir(self.store.root) if n.isdigit()):
                if archive == 255:
                    continue
                folder = os.path.join(self.store.root, str(archive))
                for group in sorted(int(n[:-4]) for n in os.listdir(folder) if n.endswith(".dat")):
                    pending.append(Response(archive, group, 0, self.store.wire(archive, group)))
            while pending:
                batch, _ = next_batch([], pending, frame_block)
                writer.write(batch)
                total += len(batch)
                await writer.drain()
            self.log.write("raw", bytes=total)
        except (ConnectionError, asyncio.CancelledError):
            pass
        finally:
            self.tasks.discard(task)
            writer.close()

    async def on_http(self, reader, writer):
        task = asyncio.current_task()
        self.tasks.add(task)
        try:
            while True:
                line = await reader.readline()
                if not line:
                    break
                headers = {}
                while True:
                    header = await reader.readline()
                    if header in (b"\r\n", b"\n", b""):
                        break
                    name, _, value = header.decode("latin-1").partition(":")
                    headers[name.strip().lower()] = value.strip()
                keep = await self.http_request(line.decode("latin-1").split(), headers, writer)
                if not keep or headers.get("connection", "").lower() == "close":
                    break
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.CancelledError):
            pass
        finally:
            self.tasks.discard(task)
            writer.close()

    async def http_request(self, words, headers, writer):
        if len(words) < 2 or words[0] != "GET":
            await self.http_reply(writer, 400, "text/plain", b"bad request\n")
            return False
        url = urllib.parse.urlsplit(words[1])
        query = urllib.parse.parse_qs(url.query)
        fields = {}
        try:
            for name in ("m", "a", "k", "g", "c", "v"):
                values = query.get(name)
                if not values or len(values) != 1:
                    raise ValueError(name)
                fields[name] = int(values[0])
        except ValueError:
            fields = None
        ok = (fields is not None and url.path.endswith("/ms") and fields["m"] == 0
              and fields["k"] == self.args.build and 0 <= fields["a"] <= 255 and fields["g"] >= 0)
        data = self.store.wire(fields["a"], fields["g"], http=True) if ok else None
        entry = {"transport": "http", "path": url.path}
        if fields is not None:
            entry.update(archive=fields["a"], group=fields["g"], crc=fields["c"], version=fields["v"],
                         build=fields["k"])
        if data is not None and not self.args.http_no_check and not self.store.query_matches(
                fields["a"], fields["g"], fields["c"], fields["v"]):
            self.log.write("request", status=404, found=True, mismatch=True, **entry)
            await self.http_reply(writer, 404, "text/plain", b"crc or version mismatch\n")
            return True
        if self.http_faults.active():
            if self.http_faults.stall:
                self.log.write("request", status="stall", found=data is not None, **entry)
                await asyncio.Event().wait()
            if self.http_faults.redirect:
                self.log.write("request", status=302, found=data is not None, **entry)
                await self.http_reply(writer, 302, None, b"", [("Location", "/moved")])
                return True
            if self.http_faults.status:
                self.log.write("request", status=self.http_faults.status, found=data is not None, **entry)
                await self.http_reply(writer, self.http_faults.status, "text/plain", b"fault\n")
                return True
            if self.http_faults.content_type and data is not None:
                self.log.write("request", status=200, found=True,
                               content_type=self.http_faults.content_type, **entry)
                await self.http_reply(writer, 200, self.http_faults.content_type, data)
                return True
        if data is None:
            self.log.write("request", status=404, found=False, **entry)
            await self.http_reply(writer, 404, "text/plain", b"not found\n")
            return True
        self.log.write("request", status=200, found=True, **entry)
        await self.http_reply(writer, 200, CONTENT_TYPE, data)
        return True

    async def http_reply(self, writer, status, content_type, body, extra=()):
        reasons = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found",
                   500: "Internal Server Error", 503: "Service Unavailable"}
        head = ["HTTP/1.1 %d %s" % (status, reasons.get(status, "Status"))]
        if content_type:
            head.append("Content-Type: %s" % content_type)
        head.append("Content-Length: %d" % len(body))
        for name, value in extra:
            head.append("%s: %s" % (name, value))
        writer.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))
        writer.write(body)
        await writer.drain()

    async def main(self):
        host = "127.0.0.1"
        if self.args.preload:
            self.store.preload()
        primary = await asyncio.start_server(lambda r, w: self.on_tcp(r, w, "primary"), host, self.args.port)
        secondary = await asyncio.start_server(lambda r, w: self.on_tcp(r, w, "secondary"), host,
                                               self.args.port2)
        servers = [primary, secondary]
        http_port = -1
        if self.args.http_port >= 0:
            http = await asyncio.start_server(self.on_http, host, self.args.http_port)
            servers.append(http)
            http_port = http.sockets[0].getsockname()[1]
        stop = asyncio.Event()
        loop = asyncio.get_running_loop()
        for signum in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(signum, stop.set)
        ready = {"primary_port": primary.sockets[0].getsockname()[1],
                 "secondary_port": secondary.sockets[0].getsockname()[1], "http_port": http_port}
        if self.args.raw_port is not None:
            raw = await asyncio.start_server(self.on_raw, host, self.args.raw_port)
            servers.append(raw)
            ready["raw_port"] = raw.sockets[0].getsockname()[1]
        ready["log"] = self.log.path
        self.log.write("ready", **ready)
        print("READY " + json.dumps(ready), flush=True)
        await stop.wait()
        for server in servers:
            server.close()
        for task in list(self.tasks):
            task.cancel()
        for server in servers:
            await server.wait_closed()
        self.log.write("stop")


def parse_args(argv=None):
    p = argparse.ArgumentParser(description="local VS5 update server (loopback only)")
    p.add_argument("--cache", required=True, help="cache folder written by cachegen")
    p.add_argument("--port", type=int, default=0, help="primary port (0: any free port)")
    p.add_argument("--port2", type=int, default=0, help="secondary port (0: any free port)")
    p.add_argument("--http-port", type=int, default=0, help="HTTP port (0: any free port, -1: none)")
    p.add_argument("--log", help="event log file (JSON lines); default: in a new temporary folder")
    p.add_argument("--build", type=int, default=CLIENT_BUILD, help="client build the server accepts")
    p.add_argument("--token", help="the only token accepted (default: any)")
    p.add_argument("--token-code", type=int, default=48, help="refusal code for another token")
    p.add_argument("--master", help="serve this file as the master index")
    p.add_argument("--http-master", help="serve this file as the master index over HTTP")
    p.add_argument("--bad-master-signature", choices=["socket", "http", "both"],
                   help="serve the master index with a signature block that does not verify")
    p.add_argument("--raw-port", type=int, help="also stream every group's response, framed in blocks "
                   "as on the socket port, on this port (0: any free port), for throughput comparisons")
    p.add_argument("--preload", action="store_true", help="read the whole folder before reporting ready")
    p.add_argument("--missing", default="ignore", choices=["ignore", "close", "empty"],
                   help="answer to a request for data the folder does not hold")
    p.add_argument("--order", action="append", metavar="A:B",
                   help="release order: hold every response about archive B (its index or a group) until "
                        "one about archive A has been sent and none about A is queued (repeatable)")
    g = p.add_argument_group("socket faults")
    g.add_argument("--faults-on", default="both", choices=["primary", "secondary", "both"])
    g.add_argument("--fault-connections", type=int, help="only the first N connections get faults")
    g.add_argument("--refuse", type=int, help="answer the handshake with this status byte")
    g.add_argument("--hangup", action="store_true", help="close each connection as soon as it is accepted")
    g.add_argument("--stall", choices=["handshake", "reply"], help="never answer at this point")
    g.add_argument("--drop-after", type=int, help="close after N bytes of responses")
    g.add_argument("--stall-after", type=int, help="stop sending after N bytes of responses")
    g.add_argument("--corrupt-block", type=int, help="flip a byte in the Nth block the server sends")
    g.add_argument("--corrupt-group", action="append", metavar="A/G[:crc|digest]",
                   help="serve this container damaged (both transports)")
    g.add_argument("--flip-queue-bit", type=int, help="flip bit 31 of the Nth response's first header")
    g.add_argument("--trickle", metavar="BYTES[:MS]", help="send BYTES at a time, MS ms apart")
    g.add_argument("--gather", type=int, help="send nothing until N requests have arrived")
    h = p.add_argument_group("HTTP faults")
    h.add_argument("--http-no-check", action="store_true",
                   help="do not compare the query's c and v with the stored group")
    h.add_argument("--http-content-type", help="answer with this content type")
    h.add_argument("--http-status", type=int, help="answer with this status (e.g. 404, 500)")
    h.add_argument("--http-redirect", action="store_true", help="answer 302 without a content type")
    h.add_argument("--http-stall", action="store_true", help="never answer")
    h.add_argument("--http-fault-count", type=int, help="only the first N requests get faults")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    if not os.path.isdir(args.cache):
        raise SystemExit("no cache folder %s" % args.cache)
    server = UpdateServer(args)
    asyncio.run(server.main())


if __name__ == "__main__":
    main()
