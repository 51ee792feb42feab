// ConsoleInputLine: the one editable line of the developer console: text,
// cursor, selection anchor and the left-Shift selecting mode, with the line
// keys (deletes, word moves, select all, copy and cut, Home/End/arrows).
//
// Owned by the console (and a stashed copy by its history). The cursor and
// anchor are byte indices kept within [0, length]; the anchor is -1 when
// there is no selection. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hlx {

constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyDelete = 127;
constexpr int32_t kKeyHome = 1073741898;
constexpr int32_t kKeyPageUp = 1073741899;
constexpr int32_t kKeyEnd = 1073741901;
constexpr int32_t kKeyPageDown = 1073741902;
constexpr int32_t kKeyRight = 1073741903;
constexpr int32_t kKeyLeft = 1073741904;
constexpr int32_t kKeyDown = 1073741905;
constexpr int32_t kKeyUp = 1073741906;
constexpr int32_t kKeyLeftCtrl = 1073742048;
constexpr int32_t kKeyLeftShift = 1073742049;

class ConsoleInputLine {
 public:
  using ClipboardWriter = std::function<void(const std::string&)>;

  // Line keys; true when consumed. ctrl: the left Ctrl key is held.
  bool HandleKey(int32_t key, bool ctrl, const ClipboardWriter& clipboard);
  void WordLeft();
  void WordRight();
  void CopySelection(const ClipboardWriter& clipboard) const;
  bool DeleteSelection();
  // Replaces the text and clamps cursor and anchor to it.
  void SetText(const std::string& text);
  // Inserts at the cursor and moves the cursor past the insert.
  void Insert(const std::string& text);
  // Empty text, cursor 0, no anchor, not selecting.
  void Clear();
  bool HasSelection() const { return anchor >= 0 && anchor != cursor; }
  void Swap(ConsoleInputLine& other);

  int32_t scroll = 0;   // horizontal scroll in pixels, kept by the draw
  int32_t cursor = 0;   // byte index, 0 .. length
  std::string text;
  int32_t anchor = -1;  // selection anchor, -1 = none
  bool shiftSelecting = false;

  static constexpr uint32_t kTextColour = 0xFFFFFFFF;
  static constexpr uint32_t kShadowColour = 0x000000FF;
  static constexpr uint32_t kSelectedTextColour = 0x000000FF;
  static constexpr uint32_t kSelectionColour = 0x8080FFA0;
  static constexpr uint32_t kHistoryPrefixColour = 0xFF8080FF;

 private:
  int32_t Length() const { return static_cast<int32_t>(text.size()); }
  void ClampCursor();
};

}  // namespace hlx
