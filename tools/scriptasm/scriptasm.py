#!/usr/bin/env python3
"""Client script assembler: builds script files from a small text language.

Written from the script file format alone (it shares nothing with the
client's decoder), so tests that feed its output to the client catch a
misreading on either side.

File format, all integers big-endian:
    name               zero-terminated string in the game character set
    instructions       each: opcode (16-bit), then its operand bytes
    instruction count  32-bit
    int, string and long local counts, int, string and long argument counts
                       16-bit each
    switch block       table count (8-bit); per table: pair count (16-bit),
                       pairs of case value (32-bit) and jump offset (32-bit)
    T                  16-bit: the length of the switch block, at L-2

Operand bytes: opcode 1504 (push constant) has a type byte and then a 32-bit
value (type 0), a 64-bit value (type 1), a string (type 2) or nothing (any
other type); 1131 and 1297 have a domain byte, a 16-bit variable id and a flag
byte; 831 and 1414 a 16-bit variable-bit id and a flag byte; the 38 core
instructions a 32-bit operand; every other opcode one unsigned byte.

Source language (one statement per line, '#' starts a comment):
    script ID NAME          starts a script (NAME may be "quoted")
    locals I S L            local counts (default 0 0 0)
    args I S L              argument counts (default 0 0 0)
    LABEL:                  names the next instruction
    op OPCODE [OPERAND]     any instruction; the operand width follows the opcode
    jump OPCODE LABEL       a branch: operand = LABEL - here - 1
    int V | long V | string "TEXT" | const TYPE
                            opcode 1504 with type 0, 1, 2 or TYPE (no value)
    var OPCODE DOMAIN ID FLAG      a variable instruction (1131 or 1297)
    varbit OPCODE ID FLAG          a variable-bit instruction (831 or 1414)
    case TABLE VALUE LABEL  a switch case; the offset is taken from the first
                            instruction "op 694 TABLE" of the script (from
                            the first switch when no instruction uses TABLE);
                            a number in place of LABEL is the offset itself
    table                   adds an empty switch table
    count N                 writes N as the instruction count instead
    raw HEX                 appends bytes to the instruction stream as they are
    end                     finishes the script

Usage: scriptasm.py SOURCE OUTDIR   writes OUTDIR/ID for every script.
"""
import os
import shlex
import struct
import sys

PUSH_CONSTANT = 1504
VARIABLE_OPS = (1131, 1297)
VARBIT_OPS = (831, 1414)
SWITCH = 694
CORE = {
    1126, 773, 1504, 1261, 616, 295, 1198, 666, 1255, 760, 237, 1399, 1143, 661,
    1245, 1045, 1291, 211, 116, 1456, 732, 523, 1180, 158, 1379, 647, 694, 51,
    1033, 515, 615, 1251, 47, 1469, 831, 1414, 1131, 1297,
}
assert len(CORE) == 38


def game_string(text):
    return text.encode("cp1252", errors="replace") + b"\0"


def number(text):
    return int(text, 0)


class Script:
    def __init__(self, sid, name):
        self.sid = sid
        self.name = name
        self.locals = (0, 0, 0)
        self.args = (0, 0, 0)
        self.items = []      # (kind, data) in stream order
        self.labels = {}
        self.tables = []     # lists of (value, label)
        self.count = None

    def instruction_count(self):
        return sum(1 for kind, _ in self.items if kind == "ins")

    def assemble(self):
        stream = bytearray()
        index = 0
        switch_at = {}
        for kind, data in self.items:
            if kind == "raw":
                stream += data
                continue
            opcode, operand = data
            if opcode == SWITCH and isinstance(operand, int):
                switch_at.setdefault(operand, index)
            stream += struct.pack(">H", opcode)
            stream += self.operand_bytes(opcode, operand, index)
            index += 1
        block = bytearray(struct.pack(">B", len(self.tables)))
        for t, cases in enumerate(self.tables):
            block += struct.pack(">H", len(cases))
            for value, target in cases:
                at = switch_at.get(t, min(switch_at.values(), default=0))
                offset = self.labels[target] - at - 1 if isinstance(target, str) else target
                block += struct.pack(">ii", value, offset)
        count = self.count if self.count is not None else index
        trailer = struct.pack(">I", count & 0xFFFFFFFF) + struct.pack(">6H", *self.locals, *self.args)
        return game_string(self.name) + bytes(stream) + trailer + bytes(block) + struct.pack(">H", len(block))

    def operand_bytes(self, opcode, operand, index):
        if opcode == PUSH_CONSTANT:
            kind, value = operand
            if kind == 0:
                return struct.pack(">Bi", 0, value)
            if kind == 1:
                return struct.pack(">Bq", 1, value)
            if kind == 2:
                return struct.pack(">B", 2) + game_string(value)
            return struct.pack(">B", kind)
        if opcode in VARIABLE_OPS:
            domain, vid, flag = operand
            return struct.pack(">BHB", domain, vid, flag)
        if opcode in VARBIT_OPS:
            vid, flag = operand
            return struct.pack(">HB", vid, flag)
        if isinstance(operand, tuple) and operand[0] == "label":
            operand = self.labels[operand[1]] - index - 1
        if opcode in CORE:
            return struct.pack(">i", operand)
        return struct.pack(">B", operand & 0xFF)


def parse(text):
    scripts = []
    current = None
    for number_, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = shlex.split(line)
        head = words[0]
        try:
            if head == "script":
                current = Script(number(words[1]), words[2] if len(words) > 2 else "script")
                scripts.append(current)
            elif head == "end":
                current = None
            elif head.endswith(":") and len(words) == 1:
                current.labels[head[:-1]] = current.instruction_count()
            elif head == "locals":
                current.locals = tuple(number(w) for w in words[1:4])
            elif head == "args":
                current.args = tuple(number(w) for w in words[1:4])
            elif head == "op":
                operand = number(words[2]) if len(words) > 2 else 0
                current.items.append(("ins", (number(words[1]), operand)))
            elif head == "jump":
                current.items.append(("ins", (number(words[1]), ("label", words[2]))))
            elif head == "int":
                current.items.append(("ins", (PUSH_CONSTANT, (0, number(words[1])))))
            elif head == "long":
                current.items.append(("ins", (PUSH_CONSTANT, (1, number(words[1])))))
            elif head == "string":
                current.items.append(("ins", (PUSH_CONSTANT, (2, words[1] if len(words) > 1 else ""))))
            elif head == "const":
                current.items.append(("ins", (PUSH_CONSTANT, (number(words[1]), None))))
            elif head == "var":
                current.items.append(("ins", (number(words[1]), tuple(number(w) for w in words[2:5]))))
            elif head == "varbit":
                current.items.append(("ins", (number(words[1]), tuple(number(w) for w in words[2:4]))))
            elif head == "table":
                current.tables.append([])
            elif head == "case":
                t = number(words[1])
                while len(current.tables) <= t:
                    current.tables.append([])
                target = words[3]
                current.tables[t].append((number(words[2]), target if not target.lstrip("-").isdigit() else int(target)))
            elif head == "count":
                current.count = number(words[1])
            elif head == "raw":
                current.items.append(("raw", bytes.fromhex("".join(words[1:]))))
            else:
                raise ValueError("unknown statement")
        except (IndexError, ValueError, AttributeError) as error:
            raise SystemExit("line %d: %s: %s" % (number_, line, error))
    return scripts


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    with open(argv[1], encoding="utf-8") as source:
        scripts = parse(source.read())
    os.makedirs(argv[2], exist_ok=True)
    for script in scripts:
        with open(os.path.join(argv[2], str(script.sid)), "wb") as out:
            out.write(script.assemble())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
