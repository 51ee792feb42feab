// Constants of the scene renderer that exist for the whole process: the
// placeholder texel blocks a texture stands in with until its data arrives
// (six groups of five by format class and placeholder kind), and the
// z-mirror transform. Built on first use, never changed, read from any
// thread.
#pragma once

#include <cstdint>
#include <span>

#include "core/math/Matrix.h"

namespace hlx {

inline constexpr int32_t kPlaceholderGroups = 6;
inline constexpr int32_t kPlaceholderKinds = 5;

// The bytes of one placeholder block; empty for an empty entry and for a
// group or kind out of range.
std::span<const uint8_t> PlaceholderTexels(int32_t group, int32_t kind);

// The transform with rows (1, 0, 0), (0, 1, 0), (0, 0, -1) at the origin.
const Matrix& ZMirrorTransform();

}  // namespace hlx
