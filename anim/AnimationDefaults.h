// AnimationDefaults: the process-wide fallback tables and default objects of
// animation evaluation. Readers take element i of their own data when i is
// below its count and the matching table's entry otherwise, so an index past
// the end of a track's data still reads a valid value: the pose copies read
// the identity bone of `transforms3x4` past a pose's bones, the colour
// channels of `tableB` (four zeros a label) and the texture channels of
// `tableE` (0, 0, 1, 1, 0, 0, 0, 0 a label) past a pose's channels.
//
// Built once on first use (thread-safe static initialisation), read-only
// afterwards, readable from any thread, destroyed at process exit.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/Matrix.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

struct AnimationDefaults {
  static constexpr int kEntries = 400;

  std::array<int32_t, 4> tableA{};
  std::array<float, 4 * kEntries> tableB{};  // colour channels: 0 each
  std::array<uint8_t, kEntries> tableC{};
  std::array<float, 8> tableD{};
  std::array<std::array<float, 8>, kEntries> tableE{};  // texture channels
  std::array<BoneMatrix, kEntries> transforms3x4{};  // the identity each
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

// The bone a reader takes past the end of a pose's bones.
inline const BoneMatrix& IdentityBone() { return AnimationDefaults::Get().transforms3x4[0]; }

}  // namespace hlx
