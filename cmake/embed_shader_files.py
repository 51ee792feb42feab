#!/usr/bin/env python3
"""Build-time generator of the embedded GLSL file table.

Reads the fixed list of shader file names (FileNames.txt: one name a line, in
index order) and the files of the shader folder, and writes a C++ source that
defines the table: for every index the base64 text of the file's name and the
base64 text of the file compressed as one zlib stream. A listed file that is
not written yet gets no source (the store then answers an empty text for it).
A file in the folder that the list lacks, or a name listed twice, stops the
build, since callers address the files by their fixed indices.
"""
import base64
import os
import sys
import zlib

LIST_NAME = "FileNames.txt"
CHUNK = 96  # characters per string-literal piece


def literal(text):
    if text is None:
        return "nullptr"
    pieces = [text[i:i + CHUNK] for i in range(0, len(text), CHUNK)] or [""]
    return "\n    ".join('"%s"' % piece for piece in pieces)


def main():
    folder, output = sys.argv[1], sys.argv[2]
    with open(os.path.join(folder, LIST_NAME), "r", encoding="ascii") as handle:
        names = [line.strip() for line in handle if line.strip()]
    if len(set(names)) != len(names):
        sys.exit("embed_shader_files: a name is listed twice in " + LIST_NAME)
    present = set()
    for root, _, files in os.walk(folder):
        for file in files:
            relative = os.path.relpath(os.path.join(root, file), folder).replace(os.sep, "/")
            if relative != LIST_NAME:
                present.add(relative)
    unlisted = sorted(present - set(names))
    if unlisted:
        sys.exit("embed_shader_files: files not in %s: %s" % (LIST_NAME, ", ".join(unlisted)))

    lines = [
        "// Generated at build time by cmake/embed_shader_files.py from render/shaders/glsl.",
        "// Do not edit: change the GLSL files or FileNames.txt instead.",
        '#include "render/shaders/ShaderFileStore.h"',
        "",
        "namespace hlx {",
        "",
        "const ShaderFileEntry kShaderFileTable[kShaderFileCount] = {",
    ]
    for index, name in enumerate(names):
        encoded_name = base64.b64encode(name.encode("ascii")).decode("ascii")
        source = None
        if name in present:
            with open(os.path.join(folder, name), "rb") as handle:
                data = handle.read()
            source = base64.b64encode(zlib.compress(data, 9)).decode("ascii")
        lines.append("  // %d %s" % (index, name))
        lines.append("  {%s,\n    %s}," % (literal(encoded_name), literal(source)))
    lines += ["};", "",
              'static_assert(%d == kShaderFileCount, "FileNames.txt lists every embedded file");' % len(names),
              "", "}  // namespace hlx", ""]
    text = "\n".join(lines)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    if os.path.exists(output):
        with open(output, "r", encoding="ascii") as handle:
            if handle.read() == text:
                return
    with open(output, "w", encoding="ascii") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
