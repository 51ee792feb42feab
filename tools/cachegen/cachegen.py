#!/usr/bin/env python3
"""Command line of the cache fixture generator (see tools/README.md).

  cachegen.py cache --out DIR [--seed S] [--archives 2,3,54 | --archive-count N] ...
  cachegen.py container --type gzip [--version V] --in FILE --out FILE
  cachegen.py table --spec SPEC.json --out FILE [--container TYPE]
  cachegen.py group --out FILE [--unpacked-out FILE] [--chunks K] [--seed S] FILE...
  cachegen.py imageset --out FILE [--converted-out FILE] --images N --size WxH --levels L
  cachegen.py masterindex --cache DIR --out FILE [--mode MODE] [--count N] [--set A:field=value]
  cachegen.py digest FILE...
  cachegen.py hash NAME...
  cachegen.py keygen --out STEM
  cachegen.py selftest [--quick]
"""

import argparse
import json
import os
import random
import struct
import sys
import zlib

# Run as a script, this file's folder would shadow the package of the same name.
sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from cachegen import cache, containers, groups, images, masterindex, reftable, rsakey  # noqa: E402
from cachegen.whirlpool import whirlpool, self_check as whirlpool_self_check  # noqa: E402


def _range(text):
    low, _, high = text.partition("-")
    low = int(low)
    return (low, int(high) if high else low)


def _int_list(text):
    return [int(x) for x in text.split(",") if x.strip()]


def _pairs(values):
    out = {}
    for item in values or []:
        a, _, b = item.partition("=")
        out[int(a)] = int(b)
    return out


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _write(path, data):
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


ARCHIVE_SETTINGS = {"groups": _range, "files": _range, "file-size": _range, "group-gap": float,
                    "file-gap": float, "max-chunks": int, "compression": str,
                    "index-compression": str, "images": _range, "image-size": _range}


def _archive_settings(values):
    """--set-archive A:name=value,name=value (names as the cache options)."""
    out = {}
    for item in values or []:
        archive, _, settings = item.partition(":")
        for setting in settings.split(","):
            name, _, value = setting.partition("=")
            name = name.strip()
            if name not in ARCHIVE_SETTINGS:
                raise SystemExit("unknown archive setting %r" % name)
            if name in ("compression", "index-compression") and value not in ["mixed"] + list(containers.NAMES):
                raise SystemExit("unknown compression %r" % value)
            out.setdefault(int(archive), {})[name.replace("-", "_")] = ARCHIVE_SETTINGS[name](value)
    return out


def cmd_cache(args):
    if args.archive_count is not None:
        archives = cache.DECLARED_ARCHIVES[:args.archive_count]
    else:
        archives = _int_list(args.archives)
    opts = cache.Options(
        seed=args.seed, archives=archives, groups=_range(args.groups), files=_range(args.files),
        file_size=_range(args.file_size), group_gap=args.group_gap, file_gap=args.file_gap,
        max_chunks=args.max_chunks, compression=args.compression,
        index_compression=args.index_compression, names=not args.no_names,
        digests=not args.no_digests, sizes=not args.no_sizes, extra=not args.no_extra,
        table_formats=_pairs(args.table_format), kinds=_pairs(args.kind), images=_range(args.images),
        image_size=_range(args.image_size), key=args.key, other_key=args.other_key,
        signature=args.signature, master_count=args.master_count,
        write_expected=not args.no_expected, per_archive=_archive_settings(args.set_archive))
    try:
        manifest = cache.generate(args.out, opts)
    except ValueError as error:
        raise SystemExit("cachegen: %s" % error)
    groups_total = sum(len(a["groups"]) for a in manifest["archives"])
    print("wrote %d archives, %d groups to %s" % (len(manifest["archives"]), groups_total, args.out))


def cmd_container(args):
    data = _read(args.input)
    container = containers.make_container(data, containers.NAMES[args.type], args.version)
    if args.uncompressed_length is not None:
        if container[0] == containers.NONE:
            raise SystemExit("a container of type none has no uncompressed length")
        container = container[:5] + struct.pack(">I", args.uncompressed_length) + container[9:]
    _write(args.out, container)


def _flags(value):
    if isinstance(value, int):
        return value
    bits = {"names": reftable.FLAG_NAMES, "digests": reftable.FLAG_DIGESTS,
            "sizes": reftable.FLAG_SIZES, "extra": reftable.FLAG_EXTRA}
    return sum(bits[v] for v in value)


def random_table_spec(count, seed):
    """A synthetic index of count groups (no containers behind it), for decoding benchmarks."""
    rng = random.Random(seed)
    groups_spec = []
    group_id = 0
    for _ in range(count):
        files = rng.randint(1, 8)
        file_ids = []
        file_id = 0
        for _ in range(files):
            file_ids.append(file_id)
            file_id += 1 + (rng.randint(1, 4) if rng.random() < 0.1 else 0)
        groups_spec.append({"id": group_id, "name": "g%d" % group_id, "crc": rng.getrandbits(32),
                            "version": rng.getrandbits(31), "file_ids": file_ids,
                            "digest": rng.randbytes(64).hex(), "sizes": [rng.getrandbits(20), rng.getrandbits(20)]})
        group_id += 1 + (rng.randint(1, 5) if rng.random() < 0.2 else 0)
    return {"format": 7, "version": rng.getrandbits(31), "flags": ["names", "digests", "sizes"],
            "groups": groups_spec}


def cmd_table(args):
    if args.random is not None:
        spec = random_table_spec(args.random, args.seed)
    elif args.spec:
        with open(args.spec) as f:
            spec = json.load(f)
    else:
        raise SystemExit("table needs --spec or --random")
    entries = []
    for g in spec.get("groups", []):
        name_hash = g.get("name_hash")
        if name_hash is None and "name" in g:
            name_hash = reftable.hash_name(g["name"])
        digest = bytes.fromhex(g["digest"]) if "digest" in g else None
        entries.append(reftable.GroupEntry(
            g["id"], g.get("crc", 0), g.get("version", 0), g.get("file_ids", [0]),
            name_hash=name_hash, digest=digest, sizes=tuple(g.get("sizes", (0, 0))),
            extra=g.get("extra", 0)))
    table = reftable.encode_table(entries, spec.get("version", 1), _flags(spec.get("flags", 0)),
                                  spec.get("format", 7), spec.get("wide", False))
    if args.container:
        table = containers.make_container(table, containers.NAMES[args.container], None)
    _write(args.out, table)


def cmd_group(args):
    files = [_read(p) for p in args.files]
    rng = random.Random(args.seed)
    _write(args.out, groups.pack_group(files, args.chunks, rng))
    if args.unpacked_out:
        _write(args.unpacked_out, groups.stored_form(files))


def cmd_imageset(args):
    width, _, height = args.size.partition("x")
    rng = random.Random(args.seed)
    image_set = images.make_image_set(rng, args.images, int(width), int(height), args.levels,
                                      with_alpha=not args.rgb)
    if args.second_size:
        w2, _, h2 = args.second_size.partition("x")
        other = images.make_image_set(rng, 1, int(w2), int(h2), args.levels, with_alpha=not args.rgb)
        image_set.images[1:2] = other.images
    _write(args.out, image_set.downloaded())
    if args.converted_out:
        _write(args.converted_out, image_set.converted())


def cmd_masterindex(args):
    overrides = {}
    for item in args.set or []:
        archive, _, assignment = item.partition(":")
        field, _, value = assignment.partition("=")
        if field not in ("crc", "version", "extra", "size"):
            raise SystemExit("unknown master index field %r" % field)
        overrides.setdefault(int(archive), {})[field] = int(value, 0)
    data = cache.rebuild_master(args.cache, args.key, args.mode, args.count, overrides, args.other_key)
    _write(args.out, data)


def cmd_digest(args):
    for path in args.files:
        data = _read(path)
        print("%s length=%d crc32=%08x whirlpool=%s" % (path, len(data), containers.crc32(data),
                                                         whirlpool(data).hex()))


def cmd_hash(args):
    for name in args.names:
        print("%s %u" % (name, reftable.hash_name(name)))


def cmd_keygen(args):
    key = rsakey.generate(args.bits)
    rsakey.check_key(key)
    rsakey.write_key_files(key, args.out, args.comment)


def self_test(quick=False):
    """Checks the producer against published vectors and its own reference decoders."""
    whirlpool_self_check(long_vector=not quick)
    assert reftable.hash_name("main") == 3343801
    assert reftable.hash_name("ab") == 97 * 31 + 98
    assert reftable.hash_name(b"\xff") == 0xFFFFFFFF
    assert reftable.smart(0x7FFF) == b"\x7f\xff" and reftable.smart(0x8000) == b"\x80\x00\x80\x00"
    data = bytes(range(256)) * 40
    for compression in range(4):
        for version in (None, 0x1234):
            c = containers.make_container(data, compression, version)
            body = c[:-2] if version is not None else c
            assert containers.decode_container(body) == data, "container type %d" % compression
            if version is not None:
                assert c[-2:] == b"\x12\x34"
    gz = containers.make_container(data, containers.GZIP)
    assert gz[9:11] == b"\x1f\x8b" and gz[9 + 3] == 0, "gzip header must be 10 plain bytes"
    length = struct.unpack(">I", gz[1:5])[0]
    raw = zlib.decompressobj(-15)
    assert raw.decompress(gz[19:9 + length - 8]) == data and raw.eof and not raw.unused_data, \
        "raw deflate from offset 19 must use exactly L - 18 bytes"
    assert containers.make_container(data, containers.BZIP2)[9:12] == b"BZh"
    lz = containers.make_container(data, containers.LZMA)
    assert lz[9] == 93, "LZMA properties lc=3 lp=0 pb=2"
    empty = containers.make_container(b"", containers.NONE, None)
    assert empty == b"\x00\x00\x00\x00\x00"
    two = groups.pack_chunked([b"abc", b"defgh"], [[3, 5]])
    assert two == b"abcdefgh" + bytes.fromhex("00000003 00000002") + b"\x01"
    split = groups.pack_chunked([b"abc", b"defgh"], [[1, 2], [2, 3]])
    assert split == b"adebcfgh" + bytes.fromhex("00000001 00000001 00000002 00000001") + b"\x02"
    assert groups.unpacked_layout([b"abc", b"defgh"]) == (
        b"\x01" + bytes.fromhex("0000000d 00000010 00000015") + b"abcdefgh")
    t = reftable.encode_table([reftable.GroupEntry(3, 1, 2, [0, 1, 2, 5, 6])], 9, 0)
    assert t == bytes.fromhex("07 00000009 00 0001 0003 00000001 00000002 0005 0000 0001 0001 0003 0001")
    rng = random.Random(3)
    s = images.make_image_set(rng, 1, 8, 8, 3)
    assert len(s.converted()) == 9 + 256 + 64 + 16
    key = rsakey.read_key_file(cache.DEFAULT_KEY)
    rsakey.check_key(key)
    public = rsakey.read_key_file(os.path.splitext(cache.DEFAULT_KEY)[0] + ".pub")
    assert public["modulus"].bit_length() == 4096
    entries = [masterindex.MasterEntry(1, 2, 3, 4, whirlpool(b"x"))]
    assert masterindex.verify(masterindex.build(entries, key), public)
    assert not masterindex.verify(masterindex.build(entries, key, masterindex.LEADING_ZERO), public)
    assert not masterindex.verify(masterindex.build(entries, key, masterindex.BAD_DIGEST), public)
    other = rsakey.read_key_file(cache.OTHER_KEY)
    assert not masterindex.verify(masterindex.build(entries, key, masterindex.FORGED, other), public)


def cmd_corpus(args):
    """Seed inputs for the decoders' fuzz targets: containers/, tables/, groups/, images/."""
    rng = random.Random(args.seed)
    data = [b"", b"a", bytes(range(256)) * 3, rng.randbytes(3000), b"abc" * 700]
    for i, payload in enumerate(data):
        for name, compression in sorted(containers.NAMES.items()):
            _write(os.path.join(args.out, "containers", "%s_%d.bin" % (name, i)),
                   containers.make_container(payload, compression))
            _write(os.path.join(args.out, "containers", "%s_%d_trailer.bin" % (name, i)),
                   containers.make_container(payload, compression, rng.getrandbits(16)))
    for i, (flags, wide) in enumerate([(0, False), (15, False), (15, True), (1, False), (6, False)]):
        spec = random_table_spec(rng.randint(0, 12), rng.getrandbits(32))
        entries = [reftable.GroupEntry(g["id"], g["crc"], g["version"], g["file_ids"],
                                       name_hash=reftable.hash_name(g["name"]),
                                       digest=bytes.fromhex(g["digest"]), sizes=tuple(g["sizes"]))
                   for g in spec["groups"]]
        _write(os.path.join(args.out, "tables", "table_%d.bin" % i),
               reftable.encode_table(entries, spec["version"], flags, 7, wide))
    for i in range(6):
        files = [rng.randbytes(rng.randint(0, 40)) for _ in range(rng.randint(2, 5))]
        _write(os.path.join(args.out, "groups", "group_%d.bin" % i),
               groups.pack_group(files, rng.randint(1, 3), rng))
    for i in range(3):
        image_set = images.make_image_set(rng, rng.randint(1, 2), 4, 4, rng.randint(1, 3))
        _write(os.path.join(args.out, "images", "imageset_%d.bin" % i), image_set.downloaded())


def cmd_selftest(args):
    self_test(args.quick)
    print("cachegen self-test passed")


def main(argv=None):
    parser = argparse.ArgumentParser(description="cache fixture generator")
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("cache", help="a whole cache folder with its manifest")
    p.add_argument("--out", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--archives", default="2,3,12", help="comma-separated archive ids")
    p.add_argument("--archive-count", type=int, help="the first N archives the client declares")
    p.add_argument("--groups", default="3-8", help="groups per archive, MIN-MAX")
    p.add_argument("--files", default="1-4", help="files per group, MIN-MAX")
    p.add_argument("--file-size", default="0-2000", help="bytes per file, MIN-MAX")
    p.add_argument("--group-gap", type=float, default=0.3, help="chance of a gap after a group id")
    p.add_argument("--file-gap", type=float, default=0.2, help="chance of gaps in a group's file ids")
    p.add_argument("--max-chunks", type=int, default=3)
    p.add_argument("--compression", default="mixed", choices=["mixed"] + sorted(containers.NAMES))
    p.add_argument("--index-compression", default="mixed", choices=["mixed"] + sorted(containers.NAMES))
    p.add_argument("--no-names", action="store_true")
    p.add_argument("--no-digests", action="store_true")
    p.add_argument("--no-sizes", action="store_true")
    p.add_argument("--no-extra", action="store_true")
    p.add_argument("--table-format", action="append", metavar="A=F", help="index format of archive A")
    p.add_argument("--kind", action="append", metavar="A=K", help="kind of archive A")
    p.add_argument("--images", default="1-3", help="images per set in the kind-3 archive")
    p.add_argument("--image-size", default="2-5", help="log2 of the first level's width, MIN-MAX")
    p.add_argument("--key", default=cache.DEFAULT_KEY)
    p.add_argument("--other-key", default=cache.OTHER_KEY)
    p.add_argument("--signature", default=masterindex.SIGNED, choices=masterindex.MODES)
    p.add_argument("--master-count", type=int, help="archive count of the master index")
    p.add_argument("--no-expected", action="store_true", help="do not write expected/ files")
    p.add_argument("--set-archive", action="append", metavar="A:NAME=VALUE,...",
                   help="options for one archive: groups, files, file-size, group-gap, file-gap, "
                        "max-chunks, compression, index-compression, images, image-size")
    p.set_defaults(func=cmd_cache)

    p = sub.add_parser("container", help="one container from a file")
    p.add_argument("--type", required=True, choices=sorted(containers.NAMES))
    p.add_argument("--version", type=lambda v: int(v, 0), help="write a version trailer")
    p.add_argument("--uncompressed-length", type=int, help="write this U instead of the true one")
    p.add_argument("--in", dest="input", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(func=cmd_container)

    p = sub.add_parser("table", help="an archive index from a JSON spec")
    p.add_argument("--spec")
    p.add_argument("--random", type=int, metavar="N", help="a synthetic index of N groups instead")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--out", required=True)
    p.add_argument("--container", choices=sorted(containers.NAMES), help="wrap it in a container")
    p.set_defaults(func=cmd_table)

    p = sub.add_parser("group", help="the chunked payload of a multi-file group")
    p.add_argument("--out", required=True)
    p.add_argument("--unpacked-out")
    p.add_argument("--chunks", type=int, default=1)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("files", nargs="+")
    p.set_defaults(func=cmd_group)

    p = sub.add_parser("imageset", help="an image set of the kind-3 archive")
    p.add_argument("--out", required=True)
    p.add_argument("--converted-out")
    p.add_argument("--images", type=int, default=1)
    p.add_argument("--size", default="8x8")
    p.add_argument("--levels", type=int, default=1)
    p.add_argument("--rgb", action="store_true", help="PNGs without alpha")
    p.add_argument("--second-size", metavar="WxH", help="give the second image another size")
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(func=cmd_imageset)

    p = sub.add_parser("masterindex", help="a master index over an existing cache folder")
    p.add_argument("--cache", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--key", default=cache.DEFAULT_KEY)
    p.add_argument("--other-key", default=cache.OTHER_KEY)
    p.add_argument("--mode", default=masterindex.SIGNED, choices=masterindex.MODES)
    p.add_argument("--count", type=int)
    p.add_argument("--set", action="append", metavar="A:FIELD=VALUE")
    p.set_defaults(func=cmd_masterindex)

    p = sub.add_parser("digest", help="length, CRC-32 and Whirlpool of files")
    p.add_argument("files", nargs="+")
    p.set_defaults(func=cmd_digest)

    p = sub.add_parser("hash", help="the index name hash of names")
    p.add_argument("names", nargs="+")
    p.set_defaults(func=cmd_hash)

    p = sub.add_parser("keygen", help="a new RSA key pair (STEM.pub, STEM.key)")
    p.add_argument("--out", required=True)
    p.add_argument("--bits", type=int, default=4096)
    p.add_argument("--comment", default="RSA key pair")
    p.set_defaults(func=cmd_keygen)

    p = sub.add_parser("corpus", help="seed inputs for fuzz targets")
    p.add_argument("--out", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(func=cmd_corpus)

    p = sub.add_parser("selftest", help="check the generator")
    p.add_argument("--quick", action="store_true", help="skip the million-'a' Whirlpool vector")
    p.set_defaults(func=cmd_selftest)

    args = parser.parse_args(argv)
    args.func(args)


if __name__ == "__main__":
    main()
