// Cascade splits: where each sun-shadow cascade ends along the camera's view
// depth, and which cascade shades a point at a given depth.
//
// Plain functions over the shadow settings; the frame's shadow set-up uses
// the splits to fit the cascades, the shaders select by the same rule.
#pragma once

#include <array>
#include <cstdint>

#include "lighting/blocks/SceneUniformBuffers.h"

namespace hlx {

// The far view depth of each used cascade: a blend, by the split weight
// (kept within 0 .. 1), of the logarithmic and the even split of nearDistance ..
// maxDistance into cascadeCount slices (count kept within 1 .. 4; unused
// entries repeat maxDistance). The near depth of cascade i is split i - 1,
// 0 for the first.
std::array<float, 4> ComputeCascadeSplits(const ShadowSettings& settings, float splitWeight);
// The same with the settings' own split weight (their first split parameter).
std::array<float, 4> ComputeCascadeSplits(const ShadowSettings& settings);
// The cascade that shades a point at a view depth: the first of the `count`
// cascades whose split lies beyond the depth; -1 beyond the last (unshadowed).
int32_t SelectCascade(float viewDepth, const std::array<float, 4>& splits, int32_t count);

}  // namespace hlx
