"""Sprite files (archive 8) and a drawable font (archive 13 metrics with its
glyph sheet as the sprite of the same id), written from the formats as
written: the palette variant (trailer bit 15 clear) and the true-colour
variant (bit 15 set), big-endian, and the font file of archive 13.

`selfcheck` writes the formats' own examples and checks the bytes by the
layout tables (positions counted from the file's end), not by a reader.
"""
import struct
import sys
import unicodedata

# 5 x 7 glyphs, rows top to bottom, "#" set: every printable character of
# the ASCII range; the rest of the character set is derived below.
GLYPHS = {
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    "%": ["##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"],
    ".": ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "a": ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    "d": ["    #", "    #", " ## #", "#  ##", "#   #", "#   #", " ####"],
    "e": ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    "g": ["     ", " ####", "#   #", "#   #", " ####", "    #", " ### "],
    "i": ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
    "l": [" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "n": ["     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    "o": ["     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "],
    "p": ["     ", "     ", "#### ", "#   #", "#### ", "#    ", "#    "],
    "s": ["     ", "     ", " ####", "#    ", " ### ", "    #", "#### "],
    "t": [" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "],
    "w": ["     ", "     ", "#   #", "#   #", "# # #", "# # #", " # # "],
    '!': ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "],
    '"': [" # # ", " # # ", "     ", "     ", "     ", "     ", "     "],
    '#': [" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "],
    '$': ["  #  ", " ####", "# #  ", " ### ", "  # #", "#### ", "  #  "],
    '&': [" ##  ", "#  # ", "# #  ", " #   ", "# # #", "#  # ", " ## #"],
    "'": ["  #  ", "  #  ", "     ", "     ", "     ", "     ", "     "],
    '(': ["   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "],
    ')': [" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "],
    '*': ["     ", "  #  ", "# # #", " ### ", "# # #", "  #  ", "     "],
    '+': ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    ',': ["     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "],
    '/': ["     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "],
    ':': ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    ';': ["     ", " ##  ", " ##  ", "     ", " ##  ", "  #  ", " #   "],
    '<': ["   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "],
    '=': ["     ", "     ", "#####", "     ", "#####", "     ", "     "],
    '>': [" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "],
    '?': [" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "],
    '@': [" ### ", "#   #", "    #", " ## #", "# # #", "# # #", " ### "],
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'B': ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    'C': [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    'D': ["###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'F': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    'G': [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    'H': ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'I': [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'J': ["  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "],
    'K': ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    'M': ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    'N': ["#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'P': ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'V': ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'W': ["#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "],
    'X': ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    'Y': ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    'Z': ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    '[': [" ### ", " #   ", " #   ", " #   ", " #   ", " #   ", " ### "],
    '\\': ["     ", "#    ", " #   ", "  #  ", "   # ", "    #", "     "],
    ']': [" ### ", "   # ", "   # ", "   # ", "   # ", "   # ", " ### "],
    '^': ["  #  ", " # # ", "#   #", "     ", "     ", "     ", "     "],
    '_': ["     ", "     ", "     ", "     ", "     ", "     ", "#####"],
    '`': [" #   ", "  #  ", "     ", "     ", "     ", "     ", "     "],
    'b': ["#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#### "],
    'c': ["     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "],
    'f': ["  ## ", " #  #", " #   ", "###  ", " #   ", " #   ", " #   "],
    'h': ["#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    'j': ["   # ", "     ", "  ## ", "   # ", "   # ", "#  # ", " ##  "],
    'k': ["#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # "],
    'm': ["     ", "     ", "## # ", "# # #", "# # #", "#   #", "#   #"],
    'q': ["     ", "     ", " ## #", "#  ##", " ####", "    #", "    #"],
    'r': ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    'u': ["     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"],
    'v': ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'x': ["     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #"],
    'y': ["     ", "     ", "#   #", "#   #", " ####", "    #", " ### "],
    'z': ["     ", "     ", "#####", "   # ", "  #  ", " #   ", "#####"],
    '{': ["   ##", "  #  ", "  #  ", " #   ", "  #  ", "  #  ", "   ##"],
    '|': ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    '}': ["##   ", "  #  ", "  #  ", "   # ", "  #  ", "  #  ", "##   "],
    '~': ["     ", "     ", " #   ", "# # #", "   # ", "     ", "     "],
}
BOX = ["#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"]

CELL_W, CELL_H = 8, 10      # sheet cells, 16 x 16 of them
ADVANCE, ROWS, FIRST = 6, 8, 1
SHEET_W, SHEET_H = 16 * CELL_W, 16 * CELL_H


def palette_sprite(frame_w, frame_h, palette, images):
    """images: dicts x, y, w, h, indices (row by row unless column_major), alpha (or None)."""
    n = len(images)
    data = b""
    for im in images:
        flags = (1 if im.get("column_major") else 0) | (2 if im.get("alpha") is not None else 0)
        data += bytes([flags]) + bytes(im["indices"])
        if im.get("alpha") is not None:
            data += bytes(im["alpha"])
    data += b"".join(struct.pack(">I", rgb)[1:] for rgb in palette)  # entries 1 to P
    data += struct.pack(">HHB", frame_w, frame_h, len(palette))
    for key in ("x", "y", "w", "h"):
        data += b"".join(struct.pack(">H", im[key]) for im in images)
    return data + struct.pack(">H", n)


def true_colour_sprite(width, height, images, alpha_flag):
    """images: lists of (r, g, b) or (r, g, b, a) pixels, row by row."""
    data = bytes([0, alpha_flag]) + struct.pack(">HH", width, height)
    for pixels in images:
        data += b"".join(bytes(p[:3]) for p in pixels)
        if alpha_flag == 1:
            data += bytes(p[3] for p in pixels)
    return data + struct.pack(">H", 0x8000 | len(images))


# The accents of the character set's letters, drawn in the glyph's top row.
ACCENTS = {
    "\u0300": " #   ", "\u0301": "   # ", "\u0302": " # # ", "\u0303": " ## #", "\u0308": "#   #",
    "\u030a": "  #  ", "\u030c": " # # ",
}
# Characters above the ASCII range with no accent of their own: drawn as the
# ASCII character they stand for (punctuation, symbols, ligatures).
LOOKALIKE = {
    "\u20ac": "C", "\u201a": ",", "\u0192": "f", "\u201e": '"', "\u2026": ".", "\u2020": "+", "\u2021": "+",
    "\u02c6": "^", "\u2030": "%", "\u2039": "<", "\u0152": "E", "\u2018": "'", "\u2019": "'", "\u201c": '"',
    "\u201d": '"', "\u2022": ".", "\u2013": "-", "\u2014": "-", "\u02dc": "~", "\u2122": "T", "\u203a": ">",
    "\u0153": "e", "\u00a1": "!", "\u00a2": "c", "\u00a3": "L", "\u00a4": "*", "\u00a5": "Y", "\u00a6": "|",
    "\u00a7": "S", "\u00a8": '"', "\u00a9": "C", "\u00aa": "a", "\u00ab": "<", "\u00ac": "-", "\u00ad": "-",
    "\u00ae": "R", "\u00af": "-", "\u00b0": "o", "\u00b1": "+", "\u00b2": "2", "\u00b3": "3", "\u00b4": "'",
    "\u00b5": "u", "\u00b6": "P", "\u00b7": ".", "\u00b8": ",", "\u00b9": "1", "\u00ba": "o", "\u00bb": ">",
    "\u00bc": "/", "\u00bd": "/", "\u00be": "/", "\u00bf": "?", "\u00c6": "E", "\u00d0": "D", "\u00d7": "x",
    "\u00d8": "O", "\u00de": "P", "\u00df": "B", "\u00e6": "e", "\u00f0": "d", "\u00f7": "+", "\u00f8": "o",
    "\u00fe": "p",
}


def glyph_cell(code):
    """The 5 x 7 shape of a character code of the game's character set
    (Windows-1252), None for the codes that draw nothing (controls, space,
    no-break space and the five codes the set leaves out)."""
    if code <= 32 or code == 127 or code == 160:
        return None
    if code < 127:
        return GLYPHS.get(chr(code), BOX)
    try:
        ch = bytes([code]).decode("cp1252")
    except UnicodeDecodeError:
        return None
    if ch in LOOKALIKE:
        return GLYPHS[LOOKALIKE[ch]]
    parts = unicodedata.normalize("NFD", ch)
    base, marks = parts[0], parts[1:]
    if base not in GLYPHS:
        return BOX
    shape = list(GLYPHS[base])
    for mark in marks:
        if mark == "\u0327":  # the cedilla hangs below: it takes the last row
            shape[6] = "  ## "
        elif mark in ACCENTS:
            shape[0] = ACCENTS[mark]
    return shape


def font_sheet():
    """The glyph sheet: one palette image, white glyphs on index 0."""
    indices = bytearray(SHEET_W * SHEET_H)
    for code in range(256):
        shape = glyph_cell(code)
        if shape is None:
            continue
        cx, cy = (code % 16) * CELL_W, (code // 16) * CELL_H
        for row, line in enumerate(shape):
            for col, mark in enumerate(line):
                if mark == "#":
                    indices[(cy + FIRST + row) * SHEET_W + cx + col] = 1
    image = {"x": 0, "y": 0, "w": SHEET_W, "h": SHEET_H, "indices": indices, "alpha": None}
    return palette_sprite(SHEET_W, SHEET_H, [0xFFFFFF], [image])


def font_metrics():
    """The archive 13 file of the sheet's font: no kerning, divisor 1."""
    advance = [ADVANCE] * 256
    rows = [ROWS if glyph_cell(c) is not None else 0 for c in range(256)]
    first = [FIRST] * 256
    data = bytes([0, 0]) + bytes(advance) + bytes(rows) + bytes(first)
    data += struct.pack(">HH", SHEET_W, SHEET_H)
    data += b"".join(struct.pack(">h", (c % 16) * CELL_W) for c in range(256))
    data += b"".join(struct.pack(">h", (c // 16) * CELL_H) for c in range(256))
    data += bytes([CELL_H])          # line height (the baseline)
    data += bytes([0, 0, 8, 2, 1])   # two line metrics, ascent, descent, divisor
    fields = {"advance_65": ADVANCE, "ascent": 8, "line_height": CELL_H}
    return data, fields


def example_sprites():
    """Small sprite sets for the client's tests, with the pixels a reader must get."""
    # Palette set of two images in a 6 x 5 frame; the second column by column
    # with an alpha plane holding one value below 255.
    first = {"x": 1, "y": 2, "w": 2, "h": 2, "indices": [0, 1, 2, 1]}
    second = {"x": 0, "y": 0, "w": 2, "h": 3, "indices": [1, 2, 1, 2, 1, 2], "column_major": True,
              "alpha": [255, 255, 254, 255, 255, 10]}
    palette = palette_sprite(6, 5, [0x000000, 0xFF8000], [first, second])
    palette_pixels = [
        {"size": [2, 2], "margins": [1, 2, 3, 1],
         "pixels": [[0, 0, 0, 0], [0, 0, 1, 255], [255, 128, 0, 255], [0, 0, 1, 255]]},
        # column-major: index i lands at x = i // 3, y = i % 3
        {"size": [2, 3], "margins": [0, 0, 4, 2],
         "pixels": [[0, 0, 1, 255], [255, 128, 0, 255], [255, 128, 0, 255], [0, 0, 1, 255],
                    [0, 0, 1, 254], [255, 128, 0, 10]]},
    ]
    colour = true_colour_sprite(2, 1, [[(10, 20, 30, 40), (50, 60, 70, 80)]], 1)
    colour_pixels = [{"size": [2, 1], "margins": [0, 0, 0, 0], "pixels": [[10, 20, 30, 40], [50, 60, 70, 80]]}]
    return {1: (palette, palette_pixels), 2: (colour, colour_pixels)}


def selfcheck():
    # The palette layout: trailer N, frame block at L - 7 - 8N, arrays after it.
    im = {"x": 3, "y": 4, "w": 1, "h": 1, "indices": [1]}
    f = palette_sprite(9, 8, [0x000000], [im])
    L, n = len(f), 1
    assert struct.unpack(">H", f[L - 2:])[0] == n
    assert struct.unpack(">HHB", f[L - 7 - 8 * n:L - 2 - 8 * n]) == (9, 8, 1)
    assert struct.unpack(">H", f[L - 2 - 8 * n:L - 6 * n - 2])[0] == 3        # x offsets
    assert struct.unpack(">H", f[L - 2 - 6 * n:L - 4 * n - 2])[0] == 4        # y offsets
    assert struct.unpack(">H", f[L - 2 - 4 * n:L - 2 * n - 2])[0] == 1        # widths
    assert struct.unpack(">H", f[L - 2 - 2 * n:L - 2])[0] == 1                # heights
    assert f[L - 7 - 8 * n - 3:L - 7 - 8 * n] == b"\x00\x00\x00"              # palette entry 1 stored as 0
    assert f[0:2] == b"\x00\x01"                                              # flags, index
    # N = 0 with the 5-byte frame block and no palette: 7 bytes.
    assert palette_sprite(0, 0, [], []) == b"\x00\x00\x00\x00\x00\x00\x00"
    # Column-major 2 x 3: the third index is the pixel x = 0, y = 2 (checked by the client test's pixels).
    # True colour: variant byte 0, alpha flag, size, triples, alphas, trailer with bit 15.
    t = true_colour_sprite(1, 1, [[(1, 2, 3, 4)]], 1)
    assert t == bytes([0, 1, 0, 1, 0, 1, 1, 2, 3, 4, 0x80, 0x01])
    t2 = true_colour_sprite(1, 1, [[(1, 2, 3, 4)]], 2)
    assert t2 == bytes([0, 2, 0, 1, 0, 1, 1, 2, 3, 0x80, 0x01]), "alpha flag 2 reads no alpha bytes"
    sheet = font_sheet()
    assert len(sheet) == 1 + SHEET_W * SHEET_H + 3 + 5 + 8 + 2
    metrics, _ = font_metrics()
    assert len(metrics) == 2 + 3 * 256 + 4 + 2 * 512 + 1 + 5
    print("sprites selfcheck: ok")


if __name__ == "__main__":
    if sys.argv[1:] == ["selfcheck"]:
        selfcheck()


def write_examples(out):
    """Each example set as sprite_<group>.bin, the font sheet and metrics, and sprites.json."""
    import json
    import os
    os.makedirs(out, exist_ok=True)
    listing = {}
    for group, (data, images) in example_sprites().items():
        with open(os.path.join(out, "sprite_%d.bin" % group), "wb") as f:
            f.write(data)
        listing[str(group)] = images
    with open(os.path.join(out, "font_sheet.bin"), "wb") as f:
        f.write(font_sheet())
    metrics, fields = font_metrics()
    with open(os.path.join(out, "font_metrics.bin"), "wb") as f:
        f.write(metrics)
    listing["font"] = fields
    with open(os.path.join(out, "sprites.json"), "w") as f:
        json.dump(listing, f, indent=1, sort_keys=True)


if __name__ == "__main__" and len(sys.argv) == 4 and sys.argv[1] == "write":
    write_examples(sys.argv[3])
