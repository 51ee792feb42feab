#!/usr/bin/env python3
"""Packs sound files into a cache folder the update server serves.

    python3 tools/soundgen/soundgen.py cache --files DIR --out DIR [--seed S]

Every file of DIR named ARCHIVE_GROUP.bin becomes file 0 of that group of
that archive (14: sounds decoded whole; 40: streamed sounds and their
parts). The sound files themselves (the "VRNA" header, the part table and
the Ogg Vorbis data) are written by whoever calls this, which keeps the Ogg
encoding out of this tool.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from cachegen import cache as cachegen_cache  # noqa: E402


def cmd_cache(args):
    content = {}
    for name in sorted(os.listdir(args.files)):
        stem, ext = os.path.splitext(name)
        if ext != ".bin":
            continue
        archive, group = (int(part) for part in stem.split("_"))
        with open(os.path.join(args.files, name), "rb") as f:
            content.setdefault(archive, []).append((group, [(0, f.read())]))
    for groups in content.values():
        groups.sort(key=lambda g: g[0])
    opts = cachegen_cache.Options(seed=args.seed, archives=sorted(content), content=content,
                                  compression="gzip", index_compression="none", digests=False)
    cachegen_cache.generate(args.out, opts)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("cache", help="a cache folder holding the given sound files")
    p.add_argument("--files", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(run=cmd_cache)
    args = parser.parse_args(argv)
    args.run(args)


if __name__ == "__main__":
    main()
