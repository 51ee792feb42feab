// The game's key codes: the process-wide table from SDL key codes to the key
// codes that interfaces, scripts and the console read, and the modifier bits.
//
// The table is filled once by MapSdlKeyCode (the first client object does it
// while the table is empty) and only read afterwards; main thread only.
#pragma once

#include <cstdint>

namespace hlx {

// Game key code 0 means no key; codes stay below this count.
constexpr int32_t kGameKeyCodeCount = 512;

// Modifier bits of the keyboard record.
constexpr uint32_t kModifierShift = 1u << 0;
constexpr uint32_t kModifierAlt = 1u << 1;
constexpr uint32_t kModifierCtrl = 1u << 2;
constexpr uint32_t kModifierGui = 1u << 3;

// Fills the table; does nothing when it already holds entries.
void MapSdlKeyCode();
bool KeyCodeTableEmpty();
// The game key code of an SDL key code; 0 for a key without entry.
int32_t TranslateKeyCode(int32_t sdlKey);
// The modifier bit of a Shift, Alt, Ctrl or GUI key (left or right), else 0.
uint32_t ModifierBitOf(int32_t sdlKey);

}  // namespace hlx
