// The rendering constants that live for the whole process and that the 2D
// renderer, the lighting set-up, the map-square defaults and the scene
// renderer share: the axis vectors of camera set-ups, the model matrix of an
// object without one, the z-mirror transform, the lighting set-up's default
// scattering colours and fog, the tone mapping's default white, the water
// draw's default uniform values and the two triangles of a quad.
//
// Each value stands here once; a user takes it from here rather than writing
// its own copy, so that a map square whose environment failed to load, a
// freshly built scattering block and the renderer all start from the same
// numbers. Compile-time constants: they exist before any code runs, need no
// clean-up and are read from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

namespace hlx {

// The up vectors of look-at set-ups: Y normally, X where Y is parallel to the
// view direction.
inline constexpr Vector3 kRendererAxisY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 kRendererAxisX{1.0f, 0.0f, 0.0f};

// Transform::Build of the rotation rows (1, 0, 0), (0, 1, 0), (0, 0, -1) at
// the origin: turns the file coordinates of models into the client's.
inline constexpr Matrix kZMirrorTransform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}};

// The model matrix of an object: its own, or the shared identity when it has
// none (a null pointer).
inline const Matrix& ModelMatrixOrIdentity(const Matrix* model) { return model != nullptr ? *model : Matrix::kIdentity; }
inline const float* ModelMatrixOrIdentity(const float* model) { return model != nullptr ? model : Matrix::kIdentity.m; }

// The lighting set-up's defaults: the scattering colours a scattering block
// starts from and an area without environment data keeps, and the fog a fog
// block starts from (colour, then start and end distance).
inline constexpr std::array<float, 3> kDefaultScatteringTint{0.6f, 0.6f, 0.6f};
inline constexpr std::array<float, 3> kDefaultInscattering{0.3f, 0.3f, 0.5f};
inline constexpr std::array<float, 3> kDefaultOutscattering{0.3f, 0.3f, 0.3f};
inline constexpr std::array<float, 2> kDefaultFogDistances{100000.0f, 100000.0f};
inline constexpr std::array<float, 4> kDefaultFogColour{0.0f, 0.0f, 0.0f, 1.0f};

// The tone mapping's white: the exposed luminance the filmic curves reach
// white at, which the chain's default record and an area without
// environment data give. The curves bend into their shoulder only above
// about 2: normalised at a white of 1.5 they stayed nearly straight and cut
// off there, so that under the auto exposure (which puts a frame's mean at
// the exposure key, 0.55) everything brighter than 2.7 times the mean
// clipped to white and a sunlit mid-grey face showed at 220 to 250 of 255.
// At 11.2 the shoulder rolls the highlights off: the mean shows at about
// 140, a lit face above it, and only 20 times the mean reaches white.
inline constexpr float kDefaultWhiteLuminance = 11.2f;

// The water draw's uniform values: "uWaterFeatureFlags" outside the
// refraction layers, and "uWaterExtinctionColour".
inline constexpr std::array<float, 4> kWaterFeatureFlagsDefault{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr std::array<float, 3> kWaterExtinctionColour{4.5f, 75.0f, 300.0f};

// The two triangles of a quad whose corners go round its edge.
inline constexpr uint16_t kQuadTriangleIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace hlx
