"""A whole cache folder as the update service keeps it, plus its manifest.

Folder layout (read by tools/updateserver):
  <dir>/255/255.dat         the signed master index container
  <dir>/255/<a>.dat         the index container of archive a (no trailer)
  <dir>/<a>/<g>.dat         the container of group g of archive a (with trailer)
  <dir>/expected/255/<a>.bin  the decompressed index of archive a
  <dir>/expected/<a>/<g>.bin  the decoded group: the file itself for a
                              one-file group, the unpacked layout for a
                              multi-file group, the converted image set for
                              the kind-3 archive
  <dir>/manifest.json       everything above, with lengths and checksums

Everything is a function of the options and the seed.
"""

import json
import os
import random

from . import containers, groups, images, masterindex, reftable, rsakey
from .whirlpool import whirlpool

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_KEY = os.path.join(TOOLS_DIR, "keys", "test_update_server.key")
OTHER_KEY = os.path.join(TOOLS_DIR, "keys", "other_update_server.key")

# The archives the client declares, in its order; a count of archives takes
# the first ones of this list.
DECLARED_ARCHIVES = [1, 2, 3, 5, 8, 10, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                     26, 27, 28, 29, 40, 41, 42, 47, 48, 49, 52, 54, 55, 56, 57]
ARCHIVE_KINDS = {52: 2, 54: 3, 55: 4}
IMAGE_KIND = 3
MANIFEST_FORMAT = 1


class Options:
    def __init__(self, **kw):
        self.seed = 1
        self.archives = [2, 3, 12]
        self.groups = (3, 8)            # groups per archive
        self.files = (1, 4)             # files per group
        self.file_size = (0, 2000)      # bytes per file
        self.group_gap = 0.3            # chance that a group id skips ids
        self.file_gap = 0.2             # chance that a multi-file group has id gaps
        self.max_chunks = 3             # chunks of a multi-file group, 1 to this
        self.compression = "mixed"      # group containers: mixed or one type name
        self.index_compression = "mixed"
        self.names = True
        self.digests = True
        self.sizes = True
        self.extra = True
        self.table_formats = {}         # archive -> format byte (default 7)
        self.kinds = {}                 # archive -> kind (default from the client's table)
        self.images = (1, 3)            # images per set (kind 3)
        self.image_size = (2, 5)        # log2 of the first level's width/height
        self.key = DEFAULT_KEY
        self.other_key = OTHER_KEY
        self.signature = masterindex.SIGNED
        self.master_count = None        # archive count of the master index
        self.write_expected = True
        self.per_archive = {}           # archive -> {option name: value} overriding the above
        self.content = {}               # archive -> [(group id, [(file id, bytes)])]: given files, not random ones
        self.group_names = {}           # (archive, group id) -> name, instead of the generated one
        self.__dict__.update(kw)

    def for_archive(self, archive):
        if archive not in self.per_archive:
            return self
        merged = Options(**self.__dict__)
        merged.__dict__.update(self.per_archive[archive])
        return merged


def _pick_compression(name, rng):
    if name == "mixed":
        return rng.choice([containers.NONE, containers.BZIP2, containers.GZIP, containers.LZMA])
    return containers.NAMES[name]


def _file_bytes(length, rng):
    if length == 0:
        return b""
    if rng.random() < 0.5:
        return rng.randbytes(length)
    period = rng.randint(1, 64)
    pattern = rng.randbytes(period)
    data = bytearray((pattern * (length // period + 1))[:length])
    for _ in range(min(length, rng.randint(0, 8))):
        data[rng.randrange(length)] = rng.getrandbits(8)
    return bytes(data)


def _file_ids(count, rng, gap_chance):
    if count == 1 and rng.random() >= gap_chance:
        return [0]
    if rng.random() >= gap_chance:
        return list(range(count))
    ids = []
    current = rng.randint(0, 2)
    for _ in range(count):
        ids.append(current)
        current += 1 + (rng.randint(1, 3) if rng.random() < 0.4 else 0)
    return ids


def _checks(data, opts):
    out = {"length": len(data), "crc32": containers.crc32(data)}
    return out


def _write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def _group_name(archive, group_id, index):
    return "main" if index == 0 and archive % 2 == 0 else "group_%d_%d" % (archive, group_id)


def generate(root, opts):
    rng = random.Random(opts.seed)
    key = rsakey.read_key_file(opts.key)
    os.makedirs(root, exist_ok=True)
    if os.listdir(root):
        # Files of an earlier cache would be served beside the new one.
        raise ValueError("%s is not empty" % root)
    manifest = {"format": MANIFEST_FORMAT, "seed": opts.seed, "archives": []}
    master_entries = {}
    base = opts
    for archive in base.archives:
        if not 0 <= archive <= 254:
            raise ValueError("archive id %d" % archive)
        opts = base.for_archive(archive)
        kind = opts.kinds.get(archive, ARCHIVE_KINDS.get(archive, 0))
        table_format = opts.table_formats.get(archive, 7)
        flags = ((reftable.FLAG_NAMES if opts.names else 0) | (reftable.FLAG_DIGESTS if opts.digests else 0)
                 | (reftable.FLAG_SIZES if opts.sizes else 0) | (reftable.FLAG_EXTRA if opts.extra else 0))
        table_version = rng.randint(1, 0x7FFFFFFF)
        given = base.content.get(archive)
        group_ids = []
        if given is not None:
            group_ids = [group_id for group_id, _ in given]
        else:
            group_count = rng.randint(*opts.groups)
            current = rng.randint(0, 2)
            for _ in range(group_count):
                group_ids.append(current)
                current += 1 + (rng.randint(1, 20) if rng.random() < opts.group_gap else 0)
        entries = []
        group_records = []
        total_size = 0
        for index, group_id in enumerate(group_ids):
            version = rng.randint(1, 0x7FFFFFFF)
            compression = _pick_compression(opts.compression, rng)
            record = {"id": group_id, "version": version,
                      "compression": containers.TYPE_NAMES[compression]}
            if kind == IMAGE_KIND and given is not None:
                # A given image set (images.ImageSet) instead of a random one.
                image_set = given[index][1][0][1]
                first = image_set.images[0] if image_set.images else [(0, 0)]
                file_ids = [0]
                files = [image_set.downloaded()]
                payload = files[0]
                decoded = image_set.converted()
                chunks = 1
                record["images"] = {"count": len(image_set.images), "levels": len(first),
                                    "width": first[0][0], "height": first[0][1],
                                    "downloaded": _checks(payload, opts)}
            elif kind == IMAGE_KIND:
                side = 1 << rng.randint(*opts.image_size)
                height = side if rng.random() < 0.5 else max(1, side >> 1)
                max_levels = min(side, height).bit_length()
                level_count = rng.randint(1, max_levels)
                image_set = images.make_image_set(rng, rng.randint(*opts.images), side, height,
                                                  level_count, with_alpha=rng.random() < 0.7)
                file_ids = [0]
                files = [image_set.downloaded()]
                payload = files[0]
                decoded = image_set.converted()
                chunks = 1
                record["images"] = {"count": len(image_set.images), "levels": level_count,
                                    "width": side, "height": height,
                                    "downloaded": _checks(payload, opts)}
            elif given is not None:
                file_ids = [file_id for file_id, _ in given[index][1]]
                files = [data for _, data in given[index][1]]
                chunks = rng.randint(1, opts.max_chunks) if len(files) > 1 else 1
                payload = groups.pack_group(files, chunks, rng)
                decoded = groups.stored_form(files)
            else:
                count = rng.randint(*opts.files)
                file_ids = _file_ids(count, rng, opts.file_gap)
                files = [_file_bytes(rng.randint(*opts.file_size), rng) for _ in file_ids]
                chunks = rng.randint(1, opts.max_chunks) if len(files) > 1 else 1
                payload = groups.pack_group(files, chunks, rng)
                decoded = groups.stored_form(files)
            container = containers.make_container(payload, compression, version)
            checked = container[:-2]
            crc = containers.crc32(checked)
            digest = whirlpool(checked) if opts.digests else None
            name = (opts.group_names.get((archive, group_id)) or _group_name(archive, group_id, index)
                    if opts.names else None)
            rel = "%d/%d.dat" % (archive, group_id)
            _write(root, rel, container)
            record.update({
                "crc": crc, "chunks": chunks, "file_ids": file_ids,
                "files": [dict(id=fid, **_checks(f, opts)) for fid, f in zip(file_ids, files)],
                "container": {"path": rel, "length": len(container), "crc32": containers.crc32(container),
                              "wire_length": containers.wire_length(container)},
                "payload": _checks(payload, opts),
                "decoded": _checks(decoded, opts)})
            if digest is not None:
                record["whirlpool"] = digest.hex()
            if name is not None:
                record["name"] = name
                record["name_hash"] = reftable.hash_name(name)
            if opts.write_expected:
                record["decoded"]["path"] = "expected/%d/%d.bin" % (archive, group_id)
                _write(root, record["decoded"]["path"], decoded)
            total_size += len(container)
            entries.append(reftable.GroupEntry(
                group_id, crc, version, file_ids,
                name_hash=record.get("name_hash"), digest=digest,
                sizes=(len(container), len(payload)), extra=containers.crc32(payload)))
            group_records.append(record)
        table = reftable.encode_table(entries, table_version, flags, table_format)
        index_compression = _pick_compression(opts.index_compression, rng)
        index_container = containers.make_container(table, index_compression, None)
        index_rel = "255/%d.dat" % archive
        _write(root, index_rel, index_container)
        index_digest = whirlpool(index_container)
        index_record = {"path": index_rel, "compression": containers.TYPE_NAMES[index_compression],
                        "length": len(index_container), "crc": containers.crc32(index_container),
                        "whirlpool": index_digest.hex(), "decoded": _checks(table, opts)}
        if opts.write_expected:
            index_record["decoded"]["path"] = "expected/255/%d.bin" % archive
            _write(root, index_record["decoded"]["path"], table)
        extra = max(group_ids) if group_ids else 0
        master_entries[archive] = masterindex.MasterEntry(
            containers.crc32(index_container), table_version, extra, total_size, index_digest)
        manifest["archives"].append({
            "id": archive, "kind": kind, "format": table_format, "flags": flags,
            "version": table_version, "extra": extra, "size": total_size,
            "total_size": total_size if opts.sizes else 0,
            "index": index_record, "groups": group_records})
    opts = base
    count = opts.master_count if opts.master_count is not None else (
        max(opts.archives) + 1 if opts.archives else 0)
    entries = [master_entries.get(a, masterindex.MasterEntry()) for a in range(count)]
    other = rsakey.read_key_file(opts.other_key) if opts.signature == masterindex.FORGED else None
    master = masterindex.build(entries, key, opts.signature, other)
    _write(root, "255/255.dat", master)
    public = os.path.splitext(opts.key)[0] + ".pub"
    manifest["master_index"] = {"path": "255/255.dat", "count": count, "length": len(master),
                                "crc32": containers.crc32(master), "signature": opts.signature,
                                "public_key": os.path.abspath(public)}
    with open(os.path.join(root, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
        f.write("\n")
    return manifest


def rebuild_master(root, key_path=DEFAULT_KEY, mode=masterindex.SIGNED, count=None,
                   overrides=None, other_key_path=OTHER_KEY):
    """A master index over an existing folder, with entry fields overridden
    (overrides: {archive: {"crc"|"version"|"extra"|"size": value}})."""
    with open(os.path.join(root, "manifest.json")) as f:
        manifest = json.load(f)
    by_id = {a["id"]: a for a in manifest["archives"]}
    if count is None:
        count = manifest["master_index"]["count"]
    entries = []
    for a in range(count):
        info = by_id.get(a)
        entry = masterindex.MasterEntry()
        if info is not None:
            entry = masterindex.MasterEntry(info["index"]["crc"], info["version"], info["extra"],
                                            info["size"], bytes.fromhex(info["index"]["whirlpool"]))
        for field, value in (overrides or {}).get(a, {}).items():
            setattr(entry, field, value & 0xFFFFFFFF)
        entries.append(entry)
    key = rsakey.read_key_file(key_path)
    other = rsakey.read_key_file(other_key_path) if mode == masterindex.FORGED else None
    return masterindex.build(entries, key, mode, other)
