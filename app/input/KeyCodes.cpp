/*
 * Translates SDL key codes to game key codes through one process-wide hash table, and finds
 * modifier bits without it. MapSdlKeyCode must run before the first TranslateKeyCode, since an
 * unfilled table answers 0 for each lookup. Several SDL keys can share one game code, so the
 * translation cannot be reversed.
 */
#include "app/input/KeyCodes.h"

#include <SDL_keycode.h>

#include "app/input/InputSink.h"
#include "core/containers/HashTable.h"

namespace hlx {

namespace {

using KeyTable = HashTable<int32_t, int32_t, IntegerKeyHash, HeapHashAlloc>;

KeyTable& Table() {
  static KeyTable table;
  return table;
}

void Map(int32_t sdlKey, int32_t gameKey) { Table().FindOrInsert(sdlKey).node->value = gameKey; }

// Consecutive game codes for a run of SDL keys.
void MapRun(std::initializer_list<int32_t> sdlKeys, int32_t firstGameKey) {
  // The position in the list decides the code: in the run from 80, Return is fifth and gets 84, so
  // inserting a key shifts the codes of those after it.
  for (int32_t key : sdlKeys) Map(key, firstGameKey++);
}

}  // namespace

bool KeyCodeTableEmpty() { return Table().IsEmpty(); }

void MapSdlKeyCode() {
  if (!Table().IsEmpty()) return;
  MapRun({SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11,
          SDLK_F12},
         1);
  Map(SDLK_ESCAPE, 13);
  MapRun({SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9}, 16);
  // Keypad digits take the codes of the main row, so 1 on either gives 16.
  MapRun({SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9}, 16);
  Map(SDLK_0, 25);
  Map(SDLK_KP_0, 25);
  Map(SDLK_MINUS, 26);
  Map(SDLK_EQUALS, 27);
  Map(kConsoleKeyCode, 28);
  MapRun({SDLK_q, SDLK_w, SDLK_e, SDLK_r, SDLK_t, SDLK_y, SDLK_u, SDLK_i, SDLK_o, SDLK_p}, 32);
  Map(SDLK_LEFTBRACKET, 42);
  Map(SDLK_RIGHTBRACKET, 43);
  MapRun({SDLK_a, SDLK_s, SDLK_d, SDLK_f, SDLK_g, SDLK_h, SDLK_j, SDLK_k, SDLK_l}, 48);
  Map(SDLK_SEMICOLON, 57);
  Map(SDLK_QUOTE, 58);
  MapRun({SDLK_z, SDLK_x, SDLK_c, SDLK_v, SDLK_b, SDLK_n, SDLK_m}, 64);
  MapRun({SDLK_COMMA, SDLK_PERIOD, SDLK_SLASH, SDLK_BACKSLASH}, 71);
  MapRun({SDLK_TAB, SDLK_LSHIFT, SDLK_LCTRL, SDLK_SPACE, SDLK_RETURN, SDLK_BACKSPACE, SDLK_LALT}, 80);
  Map(SDLK_KP_ENTER, 84);
  MapRun({SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_KP_MULTIPLY, SDLK_KP_DIVIDE, SDLK_CLEAR}, 87);
  MapRun({SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_INSERT, SDLK_DELETE}, 96);
  // Shares 101 with Delete, the sixth key of the run from 96.
  Map(SDLK_KP_PERIOD, 101);
  MapRun({SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN}, 102);
}

int32_t TranslateKeyCode(int32_t sdlKey) {
  KeyTable& table = Table();
  auto it = table.Find(sdlKey);
  return it == table.end() ? 0 : it->value;
}

// Left Shift ends in 0xE1 and right Shift in 0xE5; clearing bit 2 makes both 0xE1, so the cases
// name left keys only.
uint32_t ModifierBitOf(int32_t sdlKey) {
  // The right key of each pair differs from the left one in bit 2 only.
  switch (sdlKey & ~int32_t{4}) {
    case SDLK_LSHIFT:
      return kModifierShift;
    case SDLK_LALT:
      return kModifierAlt;
    case SDLK_LCTRL:
      return kModifierCtrl;
    case SDLK_LGUI:
      return kModifierGui;
    default:
      return 0;
  }
}

}  // namespace hlx
