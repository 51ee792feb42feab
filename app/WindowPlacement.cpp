/*
 * Converts the window's placement between SDL coordinates and the launcher's big-endian bytes, and
 * applies the launcher's minimum size. The message body embeds the same 16-byte record that
 * ReadVisiblePlacement parses, so the writing and reading order of the four values must change
 * together.
 */
#include "app/WindowPlacement.h"

#include <SDL2/SDL.h>

#include "app/Window.h"
#include "app/WindowDescription.h"

namespace hlx {
namespace {

void PutUInt16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutUInt32(std::vector<uint8_t>& out, uint32_t value) {
  PutUInt16(out, value >> 16);
  PutUInt16(out, value & 0xFFFFu);
}

uint32_t ReadUInt32(const uint8_t* bytes) {
  // Widened before shifting, because a byte promotes to signed int and 0x80 << 24 would not fit.
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

bool ReadVisiblePlacement(const uint8_t* record, size_t size, PlacementRect& rect) {
  if (record == nullptr || size < 16) return false;
  SDL_Rect saved;
  // The cast restores negative positions, as on a display left of the primary one: FFFFFF38
  // becomes -200.
  saved.x = static_cast<int32_t>(ReadUInt32(record));
  saved.y = static_cast<int32_t>(ReadUInt32(record + 4));
  saved.w = static_cast<int32_t>(ReadUInt32(record + 8));
  saved.h = static_cast<int32_t>(ReadUInt32(record + 12));
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds;
    // A partial overlap is enough; without one, rect keeps its old contents.
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && SDL_HasIntersection(&saved, &bounds)) {
      rect = PlacementRect{saved.x, saved.y, saved.w, saved.h};
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> BuildPlacementRecord(int32_t x, int32_t y, int32_t width, int32_t height) {
  std::vector<uint8_t> record;
  record.reserve(16);
  PutUInt32(record, static_cast<uint32_t>(x));
  PutUInt32(record, static_cast<uint32_t>(y));
  PutUInt32(record, static_cast<uint32_t>(width));
  PutUInt32(record, static_cast<uint32_t>(height));
  return record;
}

std::vector<uint8_t> BuildPlacementMessageBody(int32_t x, int32_t y, int32_t width, int32_t height) {
  std::vector<uint8_t> record = BuildPlacementRecord(x, y, width, height);
  std::vector<uint8_t> body;
  body.reserve(record.size() + 6);
  // The centre wraps to 16 bits: x = -1000 with width 800 gives -600, sent as FDA8.
  PutUInt16(body, static_cast<uint32_t>(x + width / 2) & 0xFFFFu);
  PutUInt16(body, static_cast<uint32_t>(y + height / 2) & 0xFFFFu);
  PutUInt16(body, static_cast<uint32_t>(record.size()));
  body.insert(body.end(), record.begin(), record.end());
  return body;
}

void ApplyLauncherPlacementWords(WindowDescription& application, Window& window, const uint16_t (&words)[4]) {
  int32_t values[4];
  // Going through int16_t sign-extends, so 0xFFFF arrives as -1 and not 65535, which the test for
  // -1 below relies on.
  for (int i = 0; i < 4; ++i) values[i] = static_cast<int16_t>(words[i]);
  for (WindowDescription* d : {&application, static_cast<WindowDescription*>(&window)}) {
    d->minimumWidth = values[0];
    d->minimumHeight = values[1];
    d->extra1 = values[2];
    d->extra2 = values[3];
  }
  SDL_Window* sdlWindow = window.handle ? window.handle->sdlWindow : nullptr;
  // If either value is -1, SDL's current minimum stays, though both descriptions have already
  // changed.
  if (sdlWindow != nullptr && values[0] != -1 && values[1] != -1) {
    SDL_SetWindowMinimumSize(sdlWindow, values[0], values[1]);
  }
}

}  // namespace hlx
