// The window placement as the launcher keeps it between runs.
//
// The record is what the application reads back at the next start (the saved
// placement of the window); the message body is what it sends to the
// launcher whenever the window moves or changes size.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

inline constexpr uint16_t kWindowPlacementMessage = 26;

// x, y, width, height, big-endian 32-bit each (16 bytes).
std::vector<uint8_t> BuildPlacementRecord(int32_t x, int32_t y, int32_t width, int32_t height);
// Centre x and y (16-bit), the record's length (16-bit), then the record.
std::vector<uint8_t> BuildPlacementMessageBody(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace hlx
