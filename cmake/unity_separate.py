#!/usr/bin/env python3
"""Lists the library sources that must compile on their own in a unity build,
or (with --groups N) sorts a folder's sources into unity batches.

Two files of one library may each define a file-local helper or constant of
the same name (an anonymous namespace or static); batched into one
translation unit they collide. This finds names defined at the start of a
line in two or more .cpp files of a folder and prints every such file but
the first, one path a line, for CMake to keep out of the batches. Files
that include the X11 headers are listed too: their macros (Bool, None,
Status) break unrelated code batched after them.

With --groups N every source of the folder is printed as "group|path": two
files that define the same file-local name go into different batches rather
than one of them compiling alone (each file alone parses all its headers
again, which costs about three batched files), X11 files and the paths
given after --alone get no group and compile on their own, and a batch
holds at most N files, neighbours in path order (they share most headers).
"""
import os
import re
import sys

DEFINITION = re.compile(
    r"^(?:static\s+|inline\s+|constexpr\s+|const\s+|thread_local\s+|\[\[[a-z_]+\]\]\s+)*"
    r"(?:struct|class|enum(?:\s+class)?|using|[A-Za-z_][\w:<>,\s\*&]*?)\s+\**&?([A-Za-z_]\w*)\s*(?:\(|=|\[|\{|;)")
TYPE = re.compile(r"^(?:enum\s+(?:class\s+|struct\s+)?|class\s+|struct\s+|union\s+)(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)")
USING = re.compile(r"^using\s+(?:typename\s+)?[\w:]*::(\w+)\s*;")
X11 = re.compile(r'#\s*include\s*[<"](X11/|GL/glx|SDL2/SDL_syswm\.h|render/gl/GlxSupport\.h)')
# --conservative: the first reading of a line only (a base class or a
# using-directive counts as a definition), which keeps more files apart.
CONSERVATIVE = False
KEYWORDS = {"if", "for", "while", "switch", "return", "namespace", "operator", "main"}


def names(path, declared=None):
    found = set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line or line[0] in " \t#/}{" or line.startswith(("namespace", "extern", "template")):
                continue
            # A using-directive defines nothing; a type is named before its
            # base list or underlying type ("class A : public B" defines A).
            if not CONSERVATIVE and line.startswith("using namespace"):
                continue
            # A using-declaration ("using test::kFailed;") brings its last name
            # here; the same declaration may repeat, a definition may not.
            m = None if CONSERVATIVE else USING.match(line)
            if m:
                if declared is not None:
                    declared.add(m.group(1))
                continue
            m = None if CONSERVATIVE else TYPE.match(line)
            if m:
                found.add(m.group(1))
                continue
            m = DEFINITION.match(line)
            if m and m.group(1) not in KEYWORDS:
                found.add(m.group(1))
    return found


def separate(root, folder):
    files = []
    for base, _, entries in os.walk(os.path.join(root, folder)):
        files += [os.path.join(base, e) for e in entries if e.endswith(".cpp")]
    files.sort()
    owner = {}
    out = set()
    for path in files:
        text = open(path, encoding="utf-8", errors="replace").read()
        if X11.search(text):
            out.add(path)
            continue
        for name in names(path):
            if name in owner and owner[name] != path:
                out.add(path)
            owner.setdefault(name, path)
    return sorted(os.path.relpath(p, root) for p in out)


def groups(root, folder, size, alone):
    files = []
    for base, _, entries in os.walk(os.path.join(root, folder)):
        files += [os.path.join(base, e) for e in entries if e.endswith(".cpp")]
    files.sort()
    batches = []  # [names defined so far, paths, names brought in by using-declarations]
    out = []
    for path in files:
        rel = os.path.relpath(path, root)
        text = open(path, encoding="utf-8", errors="replace").read()
        if rel in alone or X11.search(text):
            out.append(("", rel))
            continue
        brought = set()
        mine = names(path, brought)
        for batch in batches:
            if len(batch[1]) < size and not (batch[0] & (mine | brought)) and not (batch[2] & mine):
                break
        else:
            batch = [set(), [], set()]
            batches.append(batch)
        batch[0] |= mine
        batch[2] |= brought
        batch[1].append(rel)
    for index, batch in enumerate(batches):
        out += [("%s_%d" % (folder, index), rel) for rel in batch[1]]
    return out


if __name__ == "__main__":
    if sys.argv[1] == "--conservative":
        CONSERVATIVE = True
        del sys.argv[1]
    if sys.argv[1] == "--groups":
        size, root, folder = int(sys.argv[2]), sys.argv[3], sys.argv[4]
        alone = set(sys.argv[6:]) if len(sys.argv) > 5 and sys.argv[5] == "--alone" else set()
        for group, path in groups(root, folder, size, alone):
            print("%s|%s" % (group, path))
        sys.exit(0)
    root = sys.argv[1]
    for folder in sys.argv[2:]:
        for path in separate(root, folder):
            print(path)
