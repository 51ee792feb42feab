"""Definition files that the client scripts' definition queries read, added to
the manager's test world (`defgen.py cache --manager`):

- parameter definitions (archive 2, group 11) and parameter maps (opcode 249)
  on items, map elements (group 36), locations (archive 16), characters
  (archive 18), animations (archive 20) and the parameter-only kind
  (archive 22);
- items for the item queries and the name search (archive 19, groups 1 and 2);
- lookup tables (archive 17, 256 ids per group);
- pair lists (archive 24, group 0, files 1 and up);
- a data table with its rows (archive 2, groups 40 and 41) and the
  data-table indexes (archive 49: group = table, file 0 the table's own
  index, file c + 1 the index of column c).

Every file is written from its format's opcode table; nothing is shared with
the client. The expected answers are in definitions.json under "script".
"""

import struct

INT_TYPE_ID, TEXT_TYPE_ID, LONG_TYPE_ID = 0, 36, 110
INT_CODE, TEXT_CODE = 105, 115


def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def u24(v):
    return bytes([(v >> 16) & 255, (v >> 8) & 255, v & 255])


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def u64(v):
    return struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)


def gstr(t):
    return t.encode("latin-1") + b"\x00"


def smart(v):
    return bytes([v]) if v < 128 else struct.pack(">H", v | 0x8000)


def smart32(v):
    if v == -1:
        return b"\x7f\xff"
    if 0 <= v < 32767:
        return struct.pack(">H", v)
    return struct.pack(">I", v | 0x80000000)


def varuint(v):
    out = b""
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def params(entries):
    """Opcode 249: count, then per entry a string flag, a 24-bit key and the value."""
    data = u8(249) + u8(len(entries))
    for key, value in entries:
        if isinstance(value, str):
            data += u8(1) + u24(key) + gstr(value)
        else:
            data += u8(0) + u24(key) + u32(value)
    return data


# Parameters: 1 an integer (default 7), 2 a string (default "none").
PARAMS = {1: u8(1) + u8(INT_CODE) + u8(2) + u32(7) + b"\x00",
          2: u8(1) + u8(TEXT_CODE) + u8(5) + gstr("none") + b"\x00"}
OWNER_PARAMS = [(1, 55), (2, "hello")]


def item_files():
    items = {}
    # 256: most single fields, two option texts of each kind, a parameter map.
    items[256] = (u8(2) + gstr("Apple pie") + u8(3) + gstr("A pie") + u8(131) + gstr("A fresh pie") +
                  u8(30) + gstr("Eat") + u8(32) + gstr("Smell") + u8(36) + gstr("Bake") +
                  u8(16) + u8(11) + u8(12) + u32(77) + u8(15) + u8(43) + u32(4321) +
                  u8(94) + u16(65534) + u8(163) + u16(65535) + u8(13) + u8(255) + u8(14) + u8(9) +
                  u8(27) + u8(3) + u8(97) + u16(300) + u8(150) + u16(11) + u8(65) +
                  params(OWNER_PARAMS) + b"\x00")
    # 257: kind 2, flag 168 cleared, numbered value 2 only, value 94 absent.
    items[257] = (u8(2) + gstr("apple") + u8(3) + gstr("Green") + u8(165) + u8(168) + u8(151) + u16(22) +
                  u8(94) + u16(65535) + u8(163) + u16(12) + u8(65) + b"\x00")
    # 258: excluded from the name search by its opcode-96 byte.
    items[258] = u8(2) + gstr("Zeta sword") + u8(96) + u8(1) + u8(65) + b"\x00"
    # 260: no opcode-65 flag.
    items[260] = u8(2) + gstr("Zeta apple") + b"\x00"
    # 512 to 762: 251 names with "bulk", the first 250 flagged.
    bulk = {512 + i: u8(2) + gstr("bulk item %d" % i) + (u8(65) if i < 250 else b"") + b"\x00"
            for i in range(251)}
    return items, bulk


def lookup_tables():
    tables = {}
    # 0: int -> text, by key, default "unknown".
    tables[0] = (u8(1) + u8(INT_CODE) + u8(2) + u8(TEXT_CODE) + u8(3) + gstr("unknown") +
                 u8(5) + u16(3) + u32(10) + gstr("ten") + u32(20) + gstr("twenty") + u32(30) + gstr("ten") +
                 b"\x00")
    # 1: int -> int, by index (6 slots, 4 present), default -5.
    tables[1] = (u8(1) + u8(INT_CODE) + u8(2) + u8(INT_CODE) + u8(4) + u32(-5) +
                 u8(8) + u16(6) + u16(4) + u16(0) + u32(7) + u16(2) + u32(9) + u16(3) + u32(7) + u16(5) + u32(7) +
                 b"\x00")
    # 2: int -> int without entries.
    tables[2] = u8(1) + u8(INT_CODE) + u8(2) + u8(INT_CODE) + b"\x00"
    return tables


def type_list(ids):
    return u8(len(ids)) + b"".join(smart(i) for i in ids)


def data_table():
    """Table 5: column 0 (int, text) with one default entry, column 1 (int,
    text) without defaults, column 2 (long) with two default entries."""
    data = u8(1) + u8(3)
    data += u8(0x80 | 0) + type_list([INT_TYPE_ID, TEXT_TYPE_ID]) + smart(1) + u32(100) + gstr("default text")
    data += u8(1) + type_list([INT_TYPE_ID, TEXT_TYPE_ID])
    data += u8(0x80 | 2) + type_list([LONG_TYPE_ID]) + smart(2) + u64(1 << 40) + u64(7)
    return data + u8(255) + b"\x00"


def data_rows():
    rows = {}
    # Row 1 of table 5: column 0 holds (1, "first text"), (2, "second text").
    rows[1] = (u8(3) + u8(3) + u8(0) + type_list([INT_TYPE_ID, TEXT_TYPE_ID]) + smart(2) +
               u32(1) + gstr("first text") + u32(2) + gstr("second text") + u8(255) + u8(4) + varuint(5) + b"\x00")
    # Row 2: no values of its own.
    rows[2] = u8(3) + u8(3) + u8(255) + u8(4) + varuint(5) + b"\x00"
    return rows


def column_index(columns):
    """columns: list of (type code, [(key bytes, [rows])]) in key order."""
    data = varuint(len(columns))
    for code, entries in columns:
        data += u8(code) + varuint(len(entries))
        for key, rows in entries:
            data += key + varuint(len(rows)) + b"".join(varuint(r) for r in rows)
    return data


def table_indexes():
    table5 = [
        (0, column_index([(0, [(u32(0), [1, 2, 3])])])),
        (1, column_index([(0, [(u32(1), [1]), (u32(2), [1, 3])]),
                          (2, [(gstr("first text"), [1]), (gstr("zz"), [3])]),
                          (1, [(u64(1 << 40), [2, 3])])])),
        (2, b""),
    ]
    table6 = [(0, column_index([(0, [(u32(0), [7])])])), (1, column_index([(0, [(u32(1), [7])])]))]
    return [(5, table5), (6, table6)]


def add_files(content, archive, group, files):
    groups = content.setdefault(archive, [])
    for g, existing in groups:
        if g == group:
            existing.extend(files)
            existing.sort(key=lambda f: f[0])
            return
    groups.append((group, sorted(files)))
    groups.sort(key=lambda g: g[0])


def with_script_kinds(built):
    expected, content = built
    add_files(content, 2, 11, list(PARAMS.items()))
    add_files(content, 2, 36, [(4, u8(1) + smart32(11) + u8(3) + gstr("Bridge") + u8(6) + u8(2) + u8(19) +
                                u16(300) + params(OWNER_PARAMS) + b"\x00"),
                               (5, b"\x00")])
    add_files(content, 2, 40, [(5, data_table())])
    add_files(content, 2, 41, sorted(data_rows().items()))
    items, bulk = item_files()
    add_files(content, 19, 1, [(i - 256, d) for i, d in items.items()])
    add_files(content, 19, 2, [(i - 512, d) for i, d in bulk.items()])
    content[17] = [(0, sorted(lookup_tables().items()))]
    add_files(content, 24, 0, [(1, u8(1) + gstr("keys") + u8(2) + u8(3) + u16(500) + u8(200) + u16(600) + u8(255) +
                                u16(700) + u8(1) + u8(3) + u8(1) + u16(800) + u8(3) + b"\x00")])
    content[49] = table_indexes()
    # Parameter maps of a location (6), a character (5), an animation (3)
    # and a parameter-only definition (1).
    add_files(content, 16, 0, [(6, params(OWNER_PARAMS) + b"\x00")])
    add_files(content, 18, 0, [(5, params(OWNER_PARAMS) + b"\x00")])
    add_files(content, 20, 0, [(3, params(OWNER_PARAMS) + b"\x00")])
    content[22] = [(0, [(1, params(OWNER_PARAMS) + b"\x00")])]
    expected["script"] = {
        "params": {"int": 1, "string": 2, "int_default": 7, "string_default": "none",
                   "owner_int": 55, "owner_string": "hello"},
        "owners": {"item": 256, "kind6": 6, "kind9": 5, "kind12": 3, "kind26": 1, "kind36": 4},
        "items": {"full": 256, "second": 257, "bulk_first": 512, "bulk_count": 251, "bulk_flagged": 250},
        "lookup_tables": {"text": 0, "dense": 1, "empty": 2},
        "pair_list": 1,
        "table": 5, "rows": [1, 2], "other_table": 6,
    }
    return expected, content
