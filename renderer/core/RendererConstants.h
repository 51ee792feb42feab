// The scene renderer's process-wide constants: axis vectors, the zero and
// identity matrices (the model matrix of a render or scene object that has
// none), the z-mirror transform, the lighting set-up's default colours and
// the water draw's default uniform values. Compile-time constants, so they
// exist before any renderer code runs and need no clean-up; any thread.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

namespace hlx {

inline constexpr Vector3 kRendererAxisZ{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 kRendererAxisY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 kRendererAxisX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 kRendererZero3{0.0f, 0.0f, 0.0f};
inline constexpr Matrix kRendererZeroMatrix{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Matrix kRendererIdentity{};
// Transform::Build of the rows (1, 0, 0), (0, 1, 0), (0, 0, -1) at the origin.
inline constexpr Matrix kZMirrorTransform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}};

// The model matrix of an object: its own, or the shared identity when it has none.
inline const Matrix& ModelMatrixOrIdentity(const Matrix* model) { return model != nullptr ? *model : kRendererIdentity; }

// Defaults of the lighting set-up.
inline constexpr float kDefaultSunColour[3] = {0.6f, 0.6f, 0.6f};
inline constexpr float kDefaultAmbientColour[3] = {0.3f, 0.3f, 0.5f};
inline constexpr float kDefaultFillColour[3] = {0.3f, 0.3f, 0.3f};
inline constexpr float kDefaultFogRange[2] = {100000.0f, 100000.0f};
inline constexpr float kDefaultLightVector[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The water draw's default uniform values.
inline constexpr float kWaterFeatureFlagsDefault[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // "uWaterFeatureFlags"
inline constexpr float kWaterExtinctionColourDefault[3] = {4.5f, 75.0f, 300.0f};  // "uWaterExtinctionColour"

// The two triangles of a quad.
inline constexpr uint16_t kQuadTriangleIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace hlx
