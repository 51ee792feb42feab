/*
 * Edits a byte string around a cursor and an optional anchor, the selection being the bytes
 * between the two. HandleKey clamps both first, then either moves the cursor, erases text or
 * copies through the caller's clipboard writer. The fields are public and may be set from outside,
 * so the editing methods clamp again before they index the text. Moves drop the anchor unless
 * shiftSelecting is on.
 */
#include "console/ConsoleInputLine.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace hlx {

namespace {
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

// A negative anchor is left alone, because clamping it to 0 would turn "no selection" into one
// from the start of the line.
void ConsoleInputLine::ClampCursor() {
  cursor = std::clamp(cursor, 0, Length());
  if (anchor >= 0) anchor = std::clamp(anchor, 0, Length());
}

void ConsoleInputLine::SetText(const std::string& newText) {
  text = newText;
  ClampCursor();
}

void ConsoleInputLine::Insert(const std::string& inserted) {
  // std::string::insert throws for a position past the end, so a stale cursor is pulled in first.
  ClampCursor();
  text.insert(static_cast<size_t>(cursor), inserted);
  cursor += static_cast<int32_t>(inserted.size());
}

void ConsoleInputLine::Clear() {
  text.clear();
  cursor = 0;
  anchor = -1;
  shiftSelecting = false;
}

// scroll is not exchanged; it stays with each object.
void ConsoleInputLine::Swap(ConsoleInputLine& other) {
  std::swap(text, other.text);
  std::swap(cursor, other.cursor);
  std::swap(anchor, other.anchor);
  std::swap(shiftSelecting, other.shiftSelecting);
}

// Skips the rest of the word, then the spaces after it: in "ab  cd" the cursor goes from 0 to 4.
void ConsoleInputLine::WordRight() {
  if (!shiftSelecting) anchor = -1;
  ClampCursor();
  if (cursor < Length()) {
    while (cursor < Length() && !IsSpace(text[cursor])) ++cursor;
    while (cursor < Length() && IsSpace(text[cursor])) ++cursor;
  }
  ClampCursor();
}

void ConsoleInputLine::WordLeft() {
  if (!shiftSelecting) anchor = -1;
  ClampCursor();
  if (cursor > 0) {
    // Stepping back first lets a cursor at a word's start leave that word: in "ab  cd" 6 goes to
    // 4, and 4 goes on to 0.
    --cursor;
    while (cursor > 0 && IsSpace(text[cursor])) --cursor;
    while (cursor > 0 && !IsSpace(text[cursor - 1])) --cursor;
  }
  ClampCursor();
}

// False means nothing was erased, which tells Backspace and Delete to remove a single byte
// instead. Clamping can make the selection empty, so the ends are compared after it.
bool ConsoleInputLine::DeleteSelection() {
  if (anchor < 0) return false;
  shiftSelecting = false;
  ClampCursor();
  if (anchor == cursor) {
    anchor = -1;
    return false;
  }
  const int32_t first = std::min(anchor, cursor);
  const int32_t last = std::max(anchor, cursor);
  text.erase(static_cast<size_t>(first), static_cast<size_t>(last - first));
  anchor = -1;
  cursor = first;
  return true;
}

void ConsoleInputLine::CopySelection(const ClipboardWriter& clipboard) const {
  if (!HasSelection() || !clipboard) return;
  // The method is const and cannot call ClampCursor, so it clamps copies of the two ends.
  const int32_t first = std::clamp(std::min(anchor, cursor), 0, Length());
  const int32_t last = std::clamp(std::max(anchor, cursor), 0, Length());
  if (last > first) clipboard(text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first)));
}

bool ConsoleInputLine::HandleKey(int32_t key, bool ctrl, const ClipboardWriter& clipboard) {
  ClampCursor();
  switch (key) {
    case kKeyBackspace:
      if (ctrl) {
        const int32_t old = cursor;
        WordLeft();
        text.erase(static_cast<size_t>(cursor), static_cast<size_t>(old - cursor));
      } else if (!DeleteSelection() && cursor > 0) {
        text.erase(static_cast<size_t>(cursor - 1), 1);
        --cursor;
      }
      return true;
    case kKeyDelete:
      if (ctrl) {
        const int32_t old = cursor;
        WordRight();
        text.erase(static_cast<size_t>(old), static_cast<size_t>(cursor - old));
        cursor = old;
      } else if (!DeleteSelection() && cursor < Length()) {
        text.erase(static_cast<size_t>(cursor), 1);
      }
      return true;
    case 'a':
      if (ctrl) {
        anchor = 0;
        shiftSelecting = false;
        cursor = Length();
      }
      return true;
    case 'c':
      if (ctrl) CopySelection(clipboard);
      return true;
    case 'x':
      if (ctrl) {
        // The copy must come first, since the delete erases the text and drops the anchor.
        CopySelection(clipboard);
        DeleteSelection();
      }
      return true;
    case kKeyHome:
      cursor = 0;
      if (!shiftSelecting) anchor = -1;
      return true;
    case kKeyEnd:
      cursor = Length();
      if (!shiftSelecting) anchor = -1;
      return true;
    case kKeyRight:
      if (ctrl) {
        WordRight();
      } else if (shiftSelecting) {
        cursor = std::min(cursor + 1, Length());
      } else {
        // With a selection the arrow only collapses it to its right edge: anchor 2 and cursor 5
        // give 5, not 6.
        cursor = HasSelection() ? std::max(anchor, cursor) : std::min(cursor + 1, Length());
        anchor = -1;
      }
      return true;
    case kKeyLeft:
      if (ctrl) {
        WordLeft();
      } else if (shiftSelecting) {
        cursor = std::max(cursor - 1, 0);
      } else {
        cursor = HasSelection() ? std::min(anchor, cursor) : std::max(cursor - 1, 0);
        anchor = -1;
      }
      return true;
    case kKeyLeftShift:
      shiftSelecting = true;
      // An anchor at the cursor selects nothing until the cursor moves; an existing one is kept so
      // that the selection can be extended.
      if (anchor < 0) anchor = cursor;
      return false;
    default:
      return false;
  }
}

}  // namespace hlx
