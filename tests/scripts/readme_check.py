#!/usr/bin/env python3
"""Checks that README.md and docs/*.md still name what exists.

- every path the text names in backticks (scripts/..., tools/..., fuzz/...,
  bench/..., tests/..., cmake/..., docs/..., .ci/...) exists;
- every command of the form `bash <script>` or `python3 <file>` names a file
  that exists, and every `--option` given to one of the project's scripts
  appears in that script;
- the README's layout table names every top-level folder that holds
  sources, each of their subfolders, and nothing that is gone;
- the README is at most 300 lines, and each doc opens with a heading line
  that says what it is for.

    python3 tests/scripts/readme_check.py <source folder>
"""
import os
import re
import sys

PATH_PREFIXES = ("scripts/", "tools/", "fuzz/", "bench/", "tests/", "cmake/", "docs/", ".ci/")


def code_spans(text):
    return re.findall(r"`([^`\n]+)`", text)


def check_paths(root, name, text, problems):
    for span in code_spans(text):
        for word in span.split():
            word = word.strip("(),;:")
            if not word.startswith(PATH_PREFIXES):
                continue
            # Placeholders (<target>, *) name a family, not a file: their fixed part must exist.
            fixed = re.split(r"[<*\[{]", word, maxsplit=1)[0]
            if fixed.endswith("/") or fixed != word:
                fixed = fixed.rstrip("/")
                if not os.path.exists(os.path.join(root, fixed)) and not os.path.exists(
                        os.path.join(root, os.path.dirname(fixed))):
                    problems.append("%s names %s, but %s is not there" % (name, word, fixed))
                continue
            if not os.path.exists(os.path.join(root, word)):
                problems.append("%s names %s, which is not there" % (name, word))


def check_commands(root, name, text, problems):
    for span in code_spans(text):
        match = re.match(r"^(?:[A-Z_]+=\S+\s+)*(bash|python3)\s+(\S+)(.*)$", span)
        if not match:
            continue
        script = match.group(2)
        path = os.path.join(root, script)
        if not os.path.isfile(path):
            problems.append("%s runs %s, which is not there" % (name, script))
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            body = f.read()
        for option in re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", match.group(3)):
            if option not in body:
                problems.append("%s gives %s the option %s, which it does not read" % (name, script, option))


def top_folders(root):
    return [entry for entry in sorted(os.listdir(root))
            if not entry.startswith((".", "build")) and os.path.isdir(os.path.join(root, entry))]


def layers(root):
    """The source folders in the order scripts/check-layers enforces."""
    with open(os.path.join(root, "scripts", "check-layers"), encoding="utf-8") as f:
        match = re.search(r"^layers=\(([^)]*)\)", f.read(), flags=re.M)
    return match.group(1).split() if match else []


def check_layout(root, text, problems):
    rows = re.findall(r"^\|\s*`([A-Za-z0-9_./-]+/)`\s*\|", text, flags=re.M)
    named = {row.rstrip("/") for row in rows}
    if not named:
        problems.append("README.md has no layout table (rows of `folder/` | what)")
        return
    for folder in named:
        if not os.path.isdir(os.path.join(root, folder)):
            problems.append("README.md's layout names %s/, which is not there" % folder)
    for folder in top_folders(root):
        if folder not in named:
            problems.append("README.md's layout leaves out %s/" % folder)
    order = layers(root)
    for folder in order:
        for sub in sorted(os.listdir(os.path.join(root, folder))):
            if os.path.isdir(os.path.join(root, folder, sub)) and "%s/%s" % (folder, sub) not in named:
                problems.append("README.md's layout leaves out %s/%s/" % (folder, sub))
    # The source folders stand in the layer order, lowest first.
    listed = [row.rstrip("/") for row in rows if row.rstrip("/") in order]
    if listed != [folder for folder in order if folder in listed]:
        problems.append("README.md's layout does not list the source folders in the layer order")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = []
    documents = [("README.md", os.path.join(root, "README.md"))]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        documents += [("docs/" + f, os.path.join(docs, f)) for f in sorted(os.listdir(docs)) if f.endswith(".md")]
    for name, path in documents:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        first = text.splitlines()[0] if text else ""
        if not first.startswith("# ") or (name != "README.md" and len(first.split()) < 5):
            problems.append("%s does not open with a heading that says what it is for" % name)
        check_paths(root, name, text, problems)
        check_commands(root, name, text, problems)
        if name == "README.md":
            lines = text.count("\n")
            if lines > 300:
                problems.append("README.md has %d lines; at most 300" % lines)
            check_layout(root, text, problems)
    for problem in problems:
        print("readme: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
