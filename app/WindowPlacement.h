// The window placement as the launcher keeps it between runs.
//
// The record is what the application reads back at the next start (the saved
// placement of the window); the message body is what it sends to the
// launcher whenever the window moves or changes size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

struct WindowDescription;
class Window;

inline constexpr uint16_t kWindowPlacementMessage = 26;

// x, y, width, height, big-endian 32-bit each (16 bytes).
std::vector<uint8_t> BuildPlacementRecord(int32_t x, int32_t y, int32_t width, int32_t height);
// Centre x and y (16-bit), the record's length (16-bit), then the record.
std::vector<uint8_t> BuildPlacementMessageBody(int32_t x, int32_t y, int32_t width, int32_t height);

struct PlacementRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
// Reads a saved placement record (the first 16 bytes of `record`, x, y,
// width, height) and answers true when it overlaps one of SDL's displays,
// so that a window put there can be seen. Fewer than 16 bytes: false.
// Needs SDL's video subsystem.
bool ReadVisiblePlacement(const uint8_t* record, size_t size, PlacementRect& rect);

// The launcher's four placement words of the window configuration: the
// minimum width and height and the two values after them in the window
// description (a word 0xFFFF is -1, none). They go into the application's
// description and the window's copy; the SDL window (when it exists) gets
// the minimum size when both are set. Main thread.
void ApplyLauncherPlacementWords(WindowDescription& application, Window& window, const uint16_t (&words)[4]);

}  // namespace hlx
