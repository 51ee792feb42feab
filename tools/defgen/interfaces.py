"""Interface files: one component record per file, written from the
component record format as its table gives it (nothing is shared with the
client), and the test world's login screen with its scripts.

    python3 tools/defgen/defgen.py login-screen --out DIR
        writes DIR/font/5 and DIR/sprite/5 (the labels' font and glyph
        sheet), DIR/interface/<index> (the component files of the login
        screen), DIR/script/<id> (its scripts, assembled by tools/scriptasm)
        and DIR/login.json (what a client must see)
    python3 tools/defgen/interfaces.py selfcheck
        checks the writer against the format's own examples

Records, all numbers big-endian: version (255 none), type byte (bit 7: a
name follows), name, kind (u16), x, y (s16), width, height (u16), modes
(width, height, x, y), aspect (two u16, when a size mode is 4), parent (u16),
flags (bit 0 hidden, bit 1 opaque), the type's own fields, event mask (u24),
key records ended by 0, option base, option counts (low nibble texts, high
nibble cursor pairs), option texts, cursor pairs, option text, drag bytes,
target verb, target block (when mask bits 11-17), mouse-over cursor, integer
and string parameters (versioned only), 21 hook records (kind 39 only in
versioned records) and five trigger lists.
"""

import json
import os
import struct
import sys

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOOLS_DIR, "scriptasm"))

import scriptasm  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sprites  # noqa: E402

HOOK_ORDER = [36, 4, 6, 16, 15, 18, 19, 20, 37, 38, 39, 5, 0, 1, 2, 3, 7, 8, 9, 21, 22]
TARGET_BLOCK_MASK = 0x3F800


def u8(v):
    return struct.pack(">B", v & 0xFF)


def u16(v):
    return struct.pack(">H", v & 0xFFFF)


def u24(v):
    return u8(v >> 16) + u16(v)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def text(s):
    return s.encode("latin-1") + b"\x00"


def hook_record(script_id, arguments):
    """Count byte, the script id item (type byte ignored), then typed arguments."""
    out = u8(1 + len(arguments)) + u8(0) + u32(script_id)
    for argument in arguments:
        if isinstance(argument, str):
            out += u8(1) + text(argument)
        else:
            out += u8(0) + u32(argument)
    return out


def layer_fields(scroll_width=0, scroll_height=0, version=1, opaque_byte=0):
    out = u16(scroll_width) + u16(scroll_height)
    return out + (u8(opaque_byte) if version == 255 else b"")


def rectangle_fields(rgb, filled=True, transparency=0):
    return u32(rgb) + u8(1 if filled else 0) + u8(transparency)


def text_fields(version, font, string, rgb, halign=1, valign=1, line_height=0, shadow=False, transparency=0,
                max_lines=0):
    out = u16(font)  # a font id below 32767 in its two-byte form
    if version != 255 and version > 1:
        out += u8(0)
    out += text(string) + u8(line_height) + u8(halign) + u8(valign) + u8(1 if shadow else 0)
    out += u32(rgb) + u8(transparency)
    if version != 255:
        out += u8(max_lines)
    return out


def smart32(v):
    """-1 as 32767 in two bytes; 0-32766 in two bytes; larger in four with the top bit."""
    if v == -1:
        return u16(32767)
    return u16(v) if 0 <= v < 32767 else u32(v | 0x80000000)


def model_fields(model, rotation=(0, 0, 0), zoom=0, offset=(0, 0), animation=-1):
    """Model id, flags (bit 0: item-view offsets, rotations and zoom follow), animation id."""
    return (smart32(model) + u8(1) + u16(offset[0]) + u16(offset[1]) + u16(rotation[0]) + u16(rotation[1]) +
            u16(rotation[2]) + u16(zoom) + smart32(animation))


def sprite_fields(sprite=-1, transparency=0, outline=0, shadow_rgb=0, rgb=0):
    """Sprite id, rotation, flags, transparency, outline, shadow, flips, colour."""
    return (u32(sprite & 0xFFFFFFFF) + u16(0) + u8(0) + u8(transparency) + u8(outline) + u32(shadow_rgb) + u8(0) +
            u8(0) + u32(rgb))


def component(type_, own, version=1, name=None, kind=0, x=0, y=0, width=0, height=0, modes=(0, 0, 0, 0),
              aspect=(1, 1), parent=0xFFFF, flags=0, event_mask=0, keys=(), op_base="", options=(),
              cursors=(), op_text="", drag=(0, 0, 0), verb="", target=(0xFFFF, 0xFFFF, 0xFFFF),
              mouse_over_cursor=0xFFFF, int_params=(), string_params=(), hooks=None, triggers=((),) * 5):
    """One record. keys: (slot number, interval, key, modifier) tuples;
    cursors: (index, value) pairs; hooks: {kind: (script id, [arguments])}."""
    hooks = hooks or {}
    out = u8(version) + u8(type_ | (0x80 if name is not None else 0))
    if name is not None:
        out += text(name)
    out += u16(kind) + u16(x) + u16(y) + u16(width) + u16(height) + bytes(modes)
    if modes[0] == 4 or modes[1] == 4:
        out += u16(aspect[0]) + u16(aspect[1])
    out += u16(parent) + u8(flags) + own + u24(event_mask)
    for slot, interval, key, modifier in keys:
        interval = 0xFFF if interval == -1 else interval
        out += u8(slot << 4 | interval >> 8) + u8(interval) + u8(key) + u8(modifier)
    out += u8(0) + text(op_base) + u8(len(cursors) << 4 | len(options))
    for option in options:
        out += text(option)
    for index, value in cursors:
        out += u8(index) + u16(value)
    out += text(op_text) + bytes(drag) + text(verb)
    if event_mask & TARGET_BLOCK_MASK:
        out += u16(target[0]) + u16(target[1]) + u16(target[2])
    if version != 255:
        out += u16(mouse_over_cursor) + u8(len(int_params))
        for key, value in int_params:
            out += u24(key) + u32(value)
        out += u8(len(string_params))
        for key, value in string_params:
            out += u24(key) + (u8(1) if value is None else u8(0) + text(value))
    for kind_ in HOOK_ORDER:
        if kind_ == 39 and version == 255:
            continue
        out += hook_record(*hooks[kind_]) if kind_ in hooks else u8(0)
    for trigger in triggers:
        out += u8(len(trigger)) + b"".join(u32(v) for v in trigger)
    return out


# --- The login screen ---------------------------------------------------------

LOGIN_INTERFACE = 10
UID_PLACEHOLDER = 0x80000003   # the event's component uid
VALUE3_PLACEHOLDER = 0x80000008  # the key event's first value: the typed character
(ROOT, BACKGROUND, TITLE, USER_BOX, USER_FIELD, PASSWORD_BOX, PASSWORD_FIELD, BUTTON) = range(8)
# The typed password itself is kept in a hidden text component; its field
# shows one star for each character. The button's label is a text drawn
# over it.
(PASSWORD_VALUE, BUTTON_LABEL) = range(8, 10)

# Opcodes of the script machine's instruction list.
PUSH_INT_LOCAL, BRANCH_IF_FALSE, RETURN = 1261, 1143, 927
APPEND_CHAR, SET_TEXT_BY_UID, GET_TEXT_BY_UID, SET_KEY_HOOK_BY_UID = 9, 1340, 436, 1380
SET_COLOUR_BY_UID = 219
START_LOBBY_LOGIN = 963  # flag, one-time code, password, name: a sign-in with what was typed

INSTALL_TYPING, TYPE_CHARACTER, BUTTON_PRESSED, FOCUS_FIELD = 2000, 2001, 2002, 2003
TYPE_PASSWORD_CHARACTER = 2005
PASSWORD_MASK = ord("*")
LOGIN_BUTTON_LABEL, PLAY_BUTTON_LABEL = "Log in", "Play"
SIGNING_IN_TEXT = "Signing in..."
BUTTON_PRESSED_RGB = 0x1B5E20  # the button's colour once pressed


def uid(index):
    return LOGIN_INTERFACE << 16 | index


LOGIN_SCRIPTS = """
script %(install)d "login: typing goes to this field"
  locals 1 0 0
  args 1 0 0
  int %(type)d
  int %(uid_ph)d
  int %(char_ph)d
  string "ii"
  op %(local)d 0
  op %(set_hook)d
  op %(ret)d
end
script %(type)d "login: one typed character"
  locals 2 0 0
  args 2 0 0
  op %(local)d 1
  jump %(if_false)d done
  op %(local)d 0
  op %(get_text)d
  op %(local)d 1
  op %(append)d
  op %(local)d 0
  op %(set_text)d
done:
  op %(ret)d
end
script %(type_password)d "login: one typed password character, shown as a star"
  locals 2 0 0
  args 2 0 0
  op %(local)d 1
  jump %(if_false)d done
  int %(password_value)d
  op %(get_text)d
  op %(local)d 1
  op %(append)d
  int %(password_value)d
  op %(set_text)d
  op %(local)d 0
  op %(get_text)d
  int %(mask)d
  op %(append)d
  op %(local)d 0
  op %(set_text)d
done:
  op %(ret)d
end
script %(button)d "login: the button"
  locals 1 0 0
  args 1 0 0
  string "%(signing_in)s"
  int %(title)d
  op %(set_text)d
  int %(pressed)d
  op %(local)d 0
  op %(set_colour)d
  int %(user)d
  op %(get_text)d
  int %(password_value)d
  op %(get_text)d
  string ""
  int 0
  op %(start_login)d
  op %(ret)d
end
script %(focus)d "login: a field takes the typing from the other, with its own typing script"
  locals 3 0 0
  args 3 0 0
  op %(local)d 2
  int %(uid_ph)d
  int %(char_ph)d
  string "ii"
  op %(local)d 0
  op %(set_hook)d
  int -1
  string ""
  op %(local)d 1
  op %(set_hook)d
  op %(ret)d
end
""" % dict(install=INSTALL_TYPING, type=TYPE_CHARACTER, button=BUTTON_PRESSED, focus=FOCUS_FIELD,
           uid_ph=UID_PLACEHOLDER - (1 << 32), char_ph=VALUE3_PLACEHOLDER - (1 << 32), local=PUSH_INT_LOCAL,
           set_hook=SET_KEY_HOOK_BY_UID, ret=RETURN, if_false=BRANCH_IF_FALSE, get_text=GET_TEXT_BY_UID,
           append=APPEND_CHAR, set_text=SET_TEXT_BY_UID, signing_in=SIGNING_IN_TEXT, title=uid(TITLE),
           pressed=BUTTON_PRESSED_RGB, set_colour=SET_COLOUR_BY_UID, user=uid(USER_FIELD),
           password_value=uid(PASSWORD_VALUE), start_login=START_LOBBY_LOGIN,
           type_password=TYPE_PASSWORD_CHARACTER, mask=PASSWORD_MASK)

BACKGROUND_RGB, BOX_RGB, BUTTON_RGB, TEXT_RGB = 0x1E3A5F, 0xF0F0F0, 0x2E7D32, 0xFFFFFF
FIELD_RGB = 0x202020
LOGIN_FONT = 5  # the test world's drawable font (its glyph sheet is sprite 5)


def login_screen():
    """(component files in index order, {script id: bytes}, expected)."""
    full = (1, 1, 0, 0)  # parent size minus 0
    centred_x = (0, 0, 1, 0)
    files = [
        component(0, layer_fields(), modes=full),
        component(3, rectangle_fields(BACKGROUND_RGB), modes=full, parent=ROOT),
        component(4, text_fields(1, LOGIN_FONT, "Welcome", TEXT_RGB), y=40, width=300, height=30, modes=centred_x,
                  parent=ROOT),
        component(3, rectangle_fields(BOX_RGB), y=150, width=240, height=30, modes=centred_x, parent=ROOT),
        component(4, text_fields(1, LOGIN_FONT, "", FIELD_RGB), y=150, width=240, height=30, modes=centred_x, parent=ROOT,
                  hooks={36: (INSTALL_TYPING, [UID_PLACEHOLDER]),
                         0: (FOCUS_FIELD, [UID_PLACEHOLDER, uid(PASSWORD_FIELD), TYPE_CHARACTER])}),
        component(3, rectangle_fields(BOX_RGB), y=200, width=240, height=30, modes=centred_x, parent=ROOT),
        component(4, text_fields(1, LOGIN_FONT, "", FIELD_RGB), y=200, width=240, height=30, modes=centred_x, parent=ROOT,
                  hooks={0: (FOCUS_FIELD, [UID_PLACEHOLDER, uid(USER_FIELD), TYPE_PASSWORD_CHARACTER])}),
        component(3, rectangle_fields(BUTTON_RGB), y=260, width=120, height=36, modes=centred_x, parent=ROOT,
                  op_base="Log in", hooks={0: (BUTTON_PRESSED, [UID_PLACEHOLDER])}),
        component(4, text_fields(1, LOGIN_FONT, "", FIELD_RGB), y=200, width=240, height=30, modes=centred_x,
                  parent=ROOT, flags=1),
        component(4, text_fields(1, LOGIN_FONT, LOGIN_BUTTON_LABEL, TEXT_RGB), y=260, width=120, height=36,
                  modes=centred_x, parent=ROOT),
    ]
    scripts = {s.sid: s.assemble() for s in scriptasm.parse(LOGIN_SCRIPTS)}
    expected = {
        "interface": LOGIN_INTERFACE,
        "components": len(files),
        "rectangles": {"background": [BACKGROUND, BACKGROUND_RGB], "user_box": [USER_BOX, BOX_RGB],
                       "password_box": [PASSWORD_BOX, BOX_RGB], "button": [BUTTON, BUTTON_RGB]},
        "boxes": {"user": [0, 150, 240, 30, "centred"], "password": [0, 200, 240, 30, "centred"],
                  "button": [0, 260, 120, 36, "centred"]},
        "fields": {"title": TITLE, "user": USER_FIELD, "password": PASSWORD_FIELD,
                   "password_value": PASSWORD_VALUE, "button_label": BUTTON_LABEL},
        "button_label": LOGIN_BUTTON_LABEL, "password_mask": chr(PASSWORD_MASK),
        "button_text": SIGNING_IN_TEXT,
        "font": LOGIN_FONT, "title_text": "Welcome", "text_rgb": TEXT_RGB,
        "button_pressed_rgb": BUTTON_PRESSED_RGB,
        "scripts": sorted(scripts),
    }
    return files, scripts, expected



# --- The lobby -----------------------------------------------------------------

LOBBY_INTERFACE = 11
(LOBBY_ROOT, LOBBY_BACKGROUND, LOBBY_TITLE, LOBBY_BUTTON, LOBBY_BUTTON_LABEL) = range(5)
# flag, one-time code: the world login with the held sign-in token, or,
# when none is held, with the name and password of the lobby login.
START_WORLD_LOGIN_WITH_TOKEN = 344
PLAY_PRESSED = 2004
LOBBY_RGB = 0x3B2A4F

LOBBY_SCRIPTS = """
script %(play)d "lobby: play"
  locals 1 0 0
  args 1 0 0
  string "Entering the world..."
  int %(title)d
  op %(set_text)d
  string ""
  int 0
  op %(enter)d
  op %(ret)d
end
""" % dict(play=PLAY_PRESSED, title=LOBBY_INTERFACE << 16 | LOBBY_TITLE, set_text=SET_TEXT_BY_UID,
           enter=START_WORLD_LOGIN_WITH_TOKEN, ret=RETURN)


def lobby_screen():
    """(component files in index order, {script id: bytes}): a title and a
    play button that enters the world."""
    full = (1, 1, 0, 0)
    centred_x = (0, 0, 1, 0)
    files = [
        component(0, layer_fields(), modes=full),
        component(3, rectangle_fields(LOBBY_RGB), modes=full, parent=LOBBY_ROOT),
        component(4, text_fields(1, LOGIN_FONT, "Lobby", TEXT_RGB), y=40, width=300, height=30, modes=centred_x,
                  parent=LOBBY_ROOT),
        component(3, rectangle_fields(BUTTON_RGB), y=260, width=120, height=36, modes=centred_x, parent=LOBBY_ROOT,
                  op_base="Play", hooks={0: (PLAY_PRESSED, [UID_PLACEHOLDER])}),
        component(4, text_fields(1, LOGIN_FONT, PLAY_BUTTON_LABEL, TEXT_RGB), y=260, width=120, height=36,
                  modes=centred_x, parent=LOBBY_ROOT),
    ]
    scripts = {s.sid: s.assemble() for s in scriptasm.parse(LOBBY_SCRIPTS)}
    return files, scripts


# --- The game frame ------------------------------------------------------------

# The interface the game server opens as the top-level interface on entering
# the world: the game view under everything, a chat box with the newest chat
# line, a minimap, an inventory whose slots show item container 93 (a text
# and the item's icon per slot), a model component, a map view and the
# local player's model.
GAME_FRAME_INTERFACE = 12
OPAQUE = 2  # the component flag that takes the pointer from what lies beneath
(FRAME_ROOT, FRAME_VIEW, FRAME_CHAT_BOX, FRAME_CHAT_TEXT, FRAME_MAP_BORDER, FRAME_MAP, FRAME_INVENTORY,
 FRAME_SLOT0, FRAME_SLOT1, FRAME_SLOT2, FRAME_SLOT3) = range(11)
FRAME_SLOTS = (FRAME_SLOT0, FRAME_SLOT1, FRAME_SLOT2, FRAME_SLOT3)
# The slots' item icons (sprite components that show an item), after the texts.
FRAME_ICONS = tuple(range(11, 15))
# A model component under the chat box's top edge showing model file 1 of
# the models archive (the test world's cube), turned so three faces show.
FRAME_MODEL = 15
MODEL_BOX = (8, 250, 96, 96)
MODEL_FILE, MODEL_ROTATION, MODEL_ZOOM = 1, (160, 200, 0), 300
# A map view beside it showing the world map's area 0 ("Main Land",
# tools/defgen/worldmapgen.py), which its every-pass script opens.
FRAME_MAP_VIEW = 16
MAP_VIEW_BOX = (120, 250, 200, 96)
MAP_VIEW_KIND, MAP_VIEW_AREA, MAP_VIEW_SCRIPT = 1400, 0, 2012
OPEN_WORLD_MAP_AREA = 1039
# A model component beside the map view showing the local player's
# appearance (model kind 3), which its load script sets.
FRAME_PLAYER = 17
# The compass left of the minimap: a sprite component of the compass kind,
# which draws the graphics defaults' compass image turned by the camera's
# heading (its own sprite id stays -1).
FRAME_COMPASS = 18
COMPASS_BOX = (446, 8, 32, 32)
PLAYER_BOX = (330, 250, 96, 96)
PLAYER_SCRIPT, SET_MODEL_LOCAL_PLAYER_BY_UID = 2013, 576
# The layer the dialogue (interface 14) opens into, over the view's top left.
FRAME_DIALOGUE = 19
DIALOGUE_LAYER_BOX = (40, 40, 400, 100)
# The destination marker's look: a sprite of the test world and, on the
# ground under it, the cube of model file 1.
SET_DESTINATION_MARKER_APPEARANCE, DESTINATION_MARKER_SPRITE, DESTINATION_MARKER_MODEL = 345, 1, 1
ICON_SIZE = (36, 32)
GAME_VIEW_KIND, MINIMAP_KIND, COMPASS_KIND = 1337, 1338, 1339
CHAT_LINE, INVENTORY_SLOTS = 2010, 2011
# The arrow keys turn and tilt the camera: the frame's root takes every key
# event once the frame has loaded (the key's game code is the event's second
# value) and gives the camera a turn for each arrow key.
INSTALL_ARROW_KEYS, ARROW_KEYS = 2014, 2015
KEY_CODE_PLACEHOLDER = 0x80000009
KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN = 96, 97, 98, 99
TURN_YAW_POSITIVE, TURN_YAW_NEGATIVE, TURN_PITCH_POSITIVE, TURN_PITCH_NEGATIVE = 720, 903, 1442, 1263
INVENTORY_CONTAINER = 93
# Opcodes of the chat history and item container queries, strings and locals.
NEWEST_CHAT_MESSAGE, CHAT_MESSAGE_BY_ID = 707, 833
CONTAINER_SLOT_ITEM, CONTAINER_SLOT_COUNT = 1211, 400
SHOW_ITEM_WITH_STACK_COUNT_BY_UID = 249
APPEND_INT, CONCAT = 772, 733
POP_INT_LOCAL, POP_STRING_LOCAL, BRANCH_IF_EQUAL, JUMP = 616, 1255, 1245, 1399
CHAT_BOX_RGB, CHAT_TEXT_RGB, MAP_BORDER_RGB, INVENTORY_RGB, SLOT_TEXT_RGB = (0x101C28, 0xFFFF00, 0x808080,
                                                                            0x4E342E, 0xFFFFFF)
DROP_OPTION = "Drop"
# (x, y, width, height) in a 640 x 480 screen: the chat box at the bottom
# left, the minimap at the top right, the inventory under it.
CHAT_BOX = (8, 370, 400, 100)
MAP_BOX = (486, 8, 146, 146)
INVENTORY_BOX = (452, 200, 180, 140)


def frame_uid(index):
    return GAME_FRAME_INTERFACE << 16 | index


def icon_box(slot):
    """(x, y) of a slot's icon: at the right end of the slot's row."""
    return (INVENTORY_BOX[0] + INVENTORY_BOX[2] - 8 - ICON_SIZE[0], INVENTORY_BOX[1] + 6 + 30 * slot)


def frame_scripts():
    """The chat box's and the inventory's every-pass scripts."""
    chat = """
script %(chat)d "game frame: the chat box shows the newest chat line"
  locals 2 1 0
  args 1 0 0
  op %(newest)d
  op %(by_id)d
  op %(pop_int)d 1
  op %(pop_int)d 1
  op %(pop_int)d 1
  op %(pop_int)d 1
  op %(pop_string)d 0
  op %(local)d 0
  op %(set_text)d
  op %(pop_string)d 0
  op %(pop_string)d 0
  op %(pop_string)d 0
  op %(pop_string)d 0
  op %(ret)d
end
""" % dict(chat=CHAT_LINE, newest=NEWEST_CHAT_MESSAGE, by_id=CHAT_MESSAGE_BY_ID, pop_int=POP_INT_LOCAL,
           pop_string=POP_STRING_LOCAL, local=PUSH_INT_LOCAL, set_text=SET_TEXT_BY_UID, ret=RETURN)
    lines = ['script %d "game frame: the inventory shows container %d"' % (INVENTORY_SLOTS, INVENTORY_CONTAINER),
             "  locals 1 0 0", "  args 0 0 0"]
    for slot, index in enumerate(FRAME_SLOTS):
        lines += [
            "  int %d" % INVENTORY_CONTAINER, "  int %d" % slot, "  op %d" % CONTAINER_SLOT_ITEM,
            "  op %d 0" % POP_INT_LOCAL, "  op %d 0" % PUSH_INT_LOCAL, "  int -1",
            "  jump %d empty%d" % (BRANCH_IF_EQUAL, slot),
            '  string "Item "', "  op %d 0" % PUSH_INT_LOCAL, "  op %d" % APPEND_INT,
            '  string " x"', "  op %d" % CONCAT,
            "  int %d" % INVENTORY_CONTAINER, "  int %d" % slot, "  op %d" % CONTAINER_SLOT_COUNT,
            "  op %d" % APPEND_INT, "  int %d" % frame_uid(index), "  op %d" % SET_TEXT_BY_UID,
            # The slot's icon: the item with its count (shown when it stacks or is not 1).
            "  op %d 0" % PUSH_INT_LOCAL, "  int %d" % INVENTORY_CONTAINER, "  int %d" % slot,
            "  op %d" % CONTAINER_SLOT_COUNT, "  int %d" % frame_uid(FRAME_ICONS[slot]),
            "  op %d" % SHOW_ITEM_WITH_STACK_COUNT_BY_UID,
            "  jump %d next%d" % (JUMP, slot),
            "empty%d:" % slot, '  string ""', "  int %d" % frame_uid(index), "  op %d" % SET_TEXT_BY_UID,
            "  int -1", "  int 0", "  int %d" % frame_uid(FRAME_ICONS[slot]),
            "  op %d" % SHOW_ITEM_WITH_STACK_COUNT_BY_UID,
            "next%d:" % slot,
        ]
    lines += ["  op %d" % RETURN, "end"]
    map_view = """
script %(sid)d "game frame: the map view shows area %(area)d"
  locals 0 0 0
  args 0 0 0
  int %(area)d
  op %(open)d
  op %(ret)d
end
""" % dict(sid=MAP_VIEW_SCRIPT, area=MAP_VIEW_AREA, open=OPEN_WORLD_MAP_AREA, ret=RETURN)
    player = """
script %(sid)d "game frame: the player model shows the local player; walk orders mark their tile with sprite %(marker)d and model %(marker_model)d"
  locals 0 0 0
  args 0 0 0
  int %(uid)d
  op %(set_player)d
  int %(marker)d
  int %(marker_model)d
  op %(set_marker)d
  op %(ret)d
end
""" % dict(sid=PLAYER_SCRIPT, uid=frame_uid(FRAME_PLAYER), set_player=SET_MODEL_LOCAL_PLAYER_BY_UID,
           marker=DESTINATION_MARKER_SPRITE, marker_model=DESTINATION_MARKER_MODEL,
           set_marker=SET_DESTINATION_MARKER_APPEARANCE, ret=RETURN)
    arrows = """
script %(install)d "game frame: the arrow keys turn the camera"
  locals 1 0 0
  args 1 0 0
  int %(arrows)d
  int %(key_ph)d
  string "i"
  op %(local)d 0
  op %(set_hook)d
  op %(ret)d
end
script %(arrows)d "game frame: one key; left and right turn the camera, up and down tilt it"
  locals 1 0 0
  args 1 0 0
  op %(local)d 0
  int %(left)d
  jump %(if_equal)d left
  op %(local)d 0
  int %(right)d
  jump %(if_equal)d right
  op %(local)d 0
  int %(up)d
  jump %(if_equal)d up
  op %(local)d 0
  int %(down)d
  jump %(if_equal)d down
  op %(ret)d
left:
  op %(yaw_plus)d
  op %(ret)d
right:
  op %(yaw_minus)d
  op %(ret)d
up:
  op %(pitch_plus)d
  op %(ret)d
down:
  op %(pitch_minus)d
  op %(ret)d
end
""" % dict(install=INSTALL_ARROW_KEYS, arrows=ARROW_KEYS, key_ph=KEY_CODE_PLACEHOLDER - (1 << 32),
           local=PUSH_INT_LOCAL, set_hook=SET_KEY_HOOK_BY_UID, ret=RETURN, if_equal=BRANCH_IF_EQUAL,
           left=KEY_LEFT, right=KEY_RIGHT, up=KEY_UP, down=KEY_DOWN, yaw_plus=TURN_YAW_POSITIVE,
           yaw_minus=TURN_YAW_NEGATIVE, pitch_plus=TURN_PITCH_POSITIVE, pitch_minus=TURN_PITCH_NEGATIVE)
    return chat + "\n".join(lines) + "\n" + map_view + player + arrows


def game_frame():
    """(component files in index order, {script id: bytes}, expected)."""
    full = (1, 1, 0, 0)
    files = [
        component(0, layer_fields(), modes=full, hooks={36: (INSTALL_ARROW_KEYS, [UID_PLACEHOLDER])}),
        component(0, layer_fields(), kind=GAME_VIEW_KIND, modes=full, parent=FRAME_ROOT),
        # The chat box and the inventory take the pointer from the world
        # beneath them (flag bit 1): a right click there offers no walk.
        component(3, rectangle_fields(CHAT_BOX_RGB), x=CHAT_BOX[0], y=CHAT_BOX[1], width=CHAT_BOX[2],
                  height=CHAT_BOX[3], parent=FRAME_ROOT, flags=OPAQUE),
        component(4, text_fields(1, LOGIN_FONT, "", CHAT_TEXT_RGB, halign=0, valign=2), x=CHAT_BOX[0] + 6,
                  y=CHAT_BOX[1] + 4, width=CHAT_BOX[2] - 12, height=CHAT_BOX[3] - 8, parent=FRAME_ROOT,
                  hooks={37: (CHAT_LINE, [UID_PLACEHOLDER])}),
        component(3, rectangle_fields(MAP_BORDER_RGB), x=MAP_BOX[0], y=MAP_BOX[1], width=MAP_BOX[2],
                  height=MAP_BOX[3], parent=FRAME_ROOT),
        component(0, layer_fields(), kind=MINIMAP_KIND, x=MAP_BOX[0] + 3, y=MAP_BOX[1] + 3, width=MAP_BOX[2] - 6,
                  height=MAP_BOX[3] - 6, parent=FRAME_ROOT),
        component(3, rectangle_fields(INVENTORY_RGB), x=INVENTORY_BOX[0], y=INVENTORY_BOX[1],
                  width=INVENTORY_BOX[2], height=INVENTORY_BOX[3], parent=FRAME_ROOT, flags=OPAQUE,
                  hooks={37: (INVENTORY_SLOTS, [])}),
    ]
    for slot in range(len(FRAME_SLOTS)):
        # Option 1 ("Drop") is enabled by event mask bit 1: the server hears it.
        files.append(component(4, text_fields(1, LOGIN_FONT, "", SLOT_TEXT_RGB, halign=0, valign=1),
                               x=INVENTORY_BOX[0] + 8, y=INVENTORY_BOX[1] + 8 + 30 * slot,
                               width=INVENTORY_BOX[2] - 16, height=24, parent=FRAME_ROOT, event_mask=0x2,
                               op_base="slot %d" % slot, options=[DROP_OPTION]))
    for slot in range(len(FRAME_SLOTS)):
        files.append(component(5, sprite_fields(), x=icon_box(slot)[0], y=icon_box(slot)[1], width=ICON_SIZE[0],
                               height=ICON_SIZE[1], parent=FRAME_ROOT))
    files.append(component(6, model_fields(MODEL_FILE, MODEL_ROTATION, MODEL_ZOOM), x=MODEL_BOX[0], y=MODEL_BOX[1],
                           width=MODEL_BOX[2], height=MODEL_BOX[3], parent=FRAME_ROOT))
    files.append(component(0, layer_fields(), kind=MAP_VIEW_KIND, x=MAP_VIEW_BOX[0], y=MAP_VIEW_BOX[1],
                           width=MAP_VIEW_BOX[2], height=MAP_VIEW_BOX[3], parent=FRAME_ROOT,
                           hooks={37: (MAP_VIEW_SCRIPT, [])}))
    files.append(component(6, model_fields(-1, MODEL_ROTATION, MODEL_ZOOM), x=PLAYER_BOX[0], y=PLAYER_BOX[1],
                           width=PLAYER_BOX[2], height=PLAYER_BOX[3], parent=FRAME_ROOT,
                           hooks={36: (PLAYER_SCRIPT, [])}))
    files.append(component(5, sprite_fields(), kind=COMPASS_KIND, x=COMPASS_BOX[0], y=COMPASS_BOX[1],
                           width=COMPASS_BOX[2], height=COMPASS_BOX[3], parent=FRAME_ROOT))
    assert len(files) == FRAME_COMPASS + 1
    files.append(component(0, layer_fields(), x=DIALOGUE_LAYER_BOX[0], y=DIALOGUE_LAYER_BOX[1],
                           width=DIALOGUE_LAYER_BOX[2], height=DIALOGUE_LAYER_BOX[3], parent=FRAME_ROOT))
    assert len(files) == FRAME_DIALOGUE + 1
    scripts = {s.sid: s.assemble() for s in scriptasm.parse(frame_scripts())}
    expected = {
        "interface": GAME_FRAME_INTERFACE, "components": len(files),
        "chat_box": list(CHAT_BOX), "minimap": list(MAP_BOX), "inventory": list(INVENTORY_BOX),
        "slots": [frame_uid(i) for i in FRAME_SLOTS], "container": INVENTORY_CONTAINER,
        "drop_option": DROP_OPTION, "scripts": sorted(scripts),
        "icons": [list(icon_box(slot)) + list(ICON_SIZE) for slot in range(len(FRAME_SLOTS))],
        "model": list(MODEL_BOX), "model_file": MODEL_FILE, "map_view": list(MAP_VIEW_BOX),
        "arrow_keys": {"left": KEY_LEFT, "right": KEY_RIGHT, "up": KEY_UP, "down": KEY_DOWN},
        "player_model": list(PLAYER_BOX), "compass": list(COMPASS_BOX) + [frame_uid(FRAME_COMPASS)],
        "dialogue_layer": list(DIALOGUE_LAYER_BOX) + [frame_uid(FRAME_DIALOGUE)],
    }
    return files, scripts, expected


# --- The dialogue ---------------------------------------------------------------

# The page an NPC's talk opens into the game frame's dialogue layer (12:19;
# the game view draws the world alone, not what opens in it): a box with the
# speaker's name and one page of text. The text takes the continue
# (event mask bit 0, the menu's "Continue"); the server answers each
# continue with the next page (the text set by the server) or closes it.
DIALOGUE_INTERFACE = 14
(DIALOGUE_BOX_INDEX, DIALOGUE_TEXT, DIALOGUE_NAME, DIALOGUE_HEAD) = range(4)
DIALOGUE_BOX = (0, 0, 400, 100)  # in the layer
# The speaker's head at the box's right end: the rocking cube's model playing
# its animation (model 8, animation 7 of the test world).
DIALOGUE_HEAD_BOX = (340, 30, 50, 60)
DIALOGUE_HEAD_MODEL, DIALOGUE_HEAD_ANIMATION = 8, 7
DIALOGUE_BOX_RGB, DIALOGUE_TEXT_RGB, DIALOGUE_NAME_RGB = 0x3E2723, 0xFFFFFF, 0xFFFF00
DIALOGUE_SPEAKER = "Guide"
DIALOGUE_FIRST_PAGE = "Welcome to the valley."
CONTINUE_MASK = 0x1


def dialogue_uid(index):
    return DIALOGUE_INTERFACE << 16 | index


def dialogue():
    """(component files in index order, expected)."""
    x, y, width, height = DIALOGUE_BOX
    files = [
        component(3, rectangle_fields(DIALOGUE_BOX_RGB), x=x, y=y, width=width, height=height),
        component(4, text_fields(1, LOGIN_FONT, DIALOGUE_FIRST_PAGE, DIALOGUE_TEXT_RGB), x=x + 10, y=y + 30,
                  width=width - 20, height=height - 40, event_mask=CONTINUE_MASK),
        component(4, text_fields(1, LOGIN_FONT, DIALOGUE_SPEAKER, DIALOGUE_NAME_RGB), x=x + 10, y=y + 6,
                  width=width - 20, height=20),
        component(6, model_fields(DIALOGUE_HEAD_MODEL, MODEL_ROTATION, MODEL_ZOOM,
                                  animation=DIALOGUE_HEAD_ANIMATION),
                  x=DIALOGUE_HEAD_BOX[0], y=DIALOGUE_HEAD_BOX[1], width=DIALOGUE_HEAD_BOX[2],
                  height=DIALOGUE_HEAD_BOX[3]),
    ]
    expected = {
        "interface": DIALOGUE_INTERFACE, "box": list(DIALOGUE_BOX), "box_rgb": DIALOGUE_BOX_RGB,
        "text": dialogue_uid(DIALOGUE_TEXT), "name": dialogue_uid(DIALOGUE_NAME), "speaker": DIALOGUE_SPEAKER,
        "first_page": DIALOGUE_FIRST_PAGE, "continue_mask": CONTINUE_MASK,
        "head": dialogue_uid(DIALOGUE_HEAD), "head_animation": DIALOGUE_HEAD_ANIMATION,
    }
    return files, expected


def write_login_screen(out):
    files, scripts, expected = login_screen()
    os.makedirs(os.path.join(out, "interface"), exist_ok=True)
    os.makedirs(os.path.join(out, "script"), exist_ok=True)
    # The font the labels use: its metrics file and its glyph sheet.
    os.makedirs(os.path.join(out, "font"), exist_ok=True)
    os.makedirs(os.path.join(out, "sprite"), exist_ok=True)
    with open(os.path.join(out, "font", str(LOGIN_FONT)), "wb") as f:
        f.write(sprites.font_metrics()[0])
    with open(os.path.join(out, "sprite", str(LOGIN_FONT)), "wb") as f:
        f.write(sprites.font_sheet())
    for index, data in enumerate(files):
        with open(os.path.join(out, "interface", str(index)), "wb") as f:
            f.write(data)
    for sid, data in scripts.items():
        with open(os.path.join(out, "script", str(sid)), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "login.json"), "w") as f:
        json.dump(expected, f, indent=1, sort_keys=True)


# --- Checks against the format's own examples -----------------------------------

def selfcheck():
    base = dict(type_=0, own=layer_fields())
    # Version 255: no mouse-over cursor, no parameters, no hook 39 (20 hook bytes, not 21).
    versioned = component(**base)
    unversioned = component(version=255, type_=0, own=layer_fields(version=255))
    assert len(versioned) - len(unversioned) == 2 + 1 + 1 + 1 - 1, (len(versioned), len(unversioned))
    # Key record S=0x1F, T=0xFF: slot number 1 (index 0), interval 0xFFF (-1).
    keyed = component(keys=[(1, -1, 65, 0)], **base)
    at = len(component(**base)) - len(keyed)
    assert b"\x1f\xff\x41\x00\x00" in keyed, keyed.hex()
    # Options 0x21: one text and two cursor pairs; 0x30 needs three pairs' room but reads two.
    counted = component(options=["a"], cursors=[(1, 7), (0, 8)], **base)
    assert b"\x21a\x00\x01\x00\x07\x00\x00\x08" in counted
    # Event mask 0x800 reads the three target values.
    masked = component(event_mask=0x800, **base)
    assert len(masked) - len(component(**base)) == 6
    # A model record: id 1 (two bytes), flags 1 with six 16-bit values, animation -1 as 32767.
    assert model_fields(1, (1, 2, 3), 4) == bytes.fromhex("0001" "01" "0000" "0000" "0001" "0002" "0003" "0004" "7fff")
    # The aspect pair only with a size mode 4.
    assert len(component(modes=(4, 0, 0, 0), **base)) - len(component(**base)) == 4
    del at
    files, scripts, _ = login_screen()
    assert len(files) == 10 and len(scripts) == 5
    # The hidden holder of the password: flags byte 1 (hidden) after the parent.
    assert files[PASSWORD_VALUE][2 + 2 + 8 + 4 + 2] == 1, files[PASSWORD_VALUE].hex()
    files, scripts = lobby_screen()
    assert len(files) == 5 and len(scripts) == 1
    files, scripts, expected = game_frame()
    assert len(files) == 20 and sorted(scripts) == [CHAT_LINE, INVENTORY_SLOTS, MAP_VIEW_SCRIPT, PLAYER_SCRIPT,
                                                    INSTALL_ARROW_KEYS, ARROW_KEYS], expected
    # The compass: version 1, type 5 (a sprite), kind 1339, its box.
    assert files[FRAME_COMPASS][:12] == bytes([1, 5]) + struct.pack(">HHHHH", 1339, *COMPASS_BOX), files[FRAME_COMPASS]
    files, expected = dialogue()
    # The page text: version 1, type 4 (a text), kind 0, its box inside the dialogue's, no parent; event mask 1.
    text_record = files[DIALOGUE_TEXT]
    assert text_record[:12] == bytes([1, 4]) + struct.pack(">HHHHH", 0, 10, 30, 380, 60), text_record.hex()
    own = text_fields(1, LOGIN_FONT, DIALOGUE_FIRST_PAGE, DIALOGUE_TEXT_RGB)
    assert own + u24(CONTINUE_MASK) in text_record, text_record.hex()
    print("interfaces: selfcheck ok")


if __name__ == "__main__":
    if sys.argv[1:] == ["selfcheck"]:
        selfcheck()
    else:
        raise SystemExit(__doc__)
