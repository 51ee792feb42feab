// AnimationDefaults: the process-wide fallback tables and default objects of
// animation evaluation. Readers take element i of their own data when i is
// below its count and the matching table's entry otherwise, so an index past
// the end of a track's data still reads a valid value (for example the
// identity 3 x 4 transform of `transforms3x4`).
//
// Built once on first use (thread-safe static initialisation), read-only
// afterwards, readable from any thread, destroyed at process exit.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/Matrix.h"

namespace hlx {

struct AnimationDefaults {
  static constexpr int kEntries = 400;

  std::array<int32_t, 4> tableA{};
  std::array<int32_t, 1600> tableB{};
  std::array<uint8_t, kEntries> tableC{};
  std::array<float, 8> tableD{};
  std::array<std::array<float, 8>, kEntries> tableE{};
  std::array<std::array<std::array<float, 4>, 3>, kEntries> transforms3x4{};  // identity each
  std::array<int32_t, 128> tableG{};
  std::array<std::array<float, 8>, 10> tableH{};
  std::array<uint8_t, kEntries> tableI{};
  // Position (0, 0, 0) with basis rows (1, 0, 0), (0, 1, 0), (0, 0, -1):
  // mirrors the z axis, taking file coordinates to client coordinates.
  Matrix mirrorZTransform;
  // Eleven small constants in storage order (the fifth is 99).
  std::array<int32_t, 11> constants{};

  static const AnimationDefaults& Get();
};

}  // namespace hlx
