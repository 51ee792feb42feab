// The fixed arithmetic of object sprites: the sprite key, the definition's
// angle units, the choice of the second model, the zoom, the model matrix and
// the projection of the 36 x 32 sprite camera.
//
// Plain functions over values; no state, any thread.
#pragma once

#include <cstdint>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"

namespace hlx {

inline constexpr int32_t kObjectSpriteWidth = 36;
inline constexpr int32_t kObjectSpriteHeight = 32;
inline constexpr int32_t kObjectSpriteTargetWidth = 38;
inline constexpr int32_t kObjectSpriteTargetHeight = 34;

// What an object definition gives its sprite (after the count variant).
struct ObjectSpriteDefinition {
  int32_t id = -1;
  int32_t modelId = -1;
  uint16_t zoom = 2000;
  int16_t angles[3] = {0, 0, 0};  // about X, Y and Z, 1/2048 of a turn
  int32_t offsetA = 0;
  int32_t offsetB = 0;
  // The four (id, flag) pairs in the order P1, P2, P3, P4.
  int16_t pairIds[4] = {-1, -1, -1, -1};
  int16_t pairFlags[4] = {-1, -1, -1, -1};
};

// The key under which a finished sprite is kept: the sign-extended id, bit
// 17 for an id other than -1, the outline mode in bits 18-19, bit 20 for an
// appearance, the shadow colour from bit 21 on.
uint64_t ObjectSpriteKey(int32_t definitionId, uint8_t outlineMode, bool appearanceUsed, uint32_t shadowColour);

// A definition angle in radians: (8 v) mod 16384, less 16384 above 8192.
float ObjectSpriteAngle(int32_t value);

// The second model of a definition: the pairs are tried P1, P4, P2, P3 and
// the first with a flag other than -1 decides; P1 and P4 are overlays, P2
// and P3 underlays. id -1: none.
struct ObjectSpriteSecondModel {
  int32_t id = -1;
  bool overlay = false;
};
ObjectSpriteSecondModel SelectSecondModel(const ObjectSpriteDefinition& definition);

// The zoom a render uses: times 1.5 when enlarged, else times 1.08 for
// outline modes above 1 (single precision, truncated).
int32_t ObjectSpriteZoom(uint16_t zoom, uint8_t outlineMode, bool enlarge);

// The model's place in front of the sprite camera; modelTop is the largest
// y of the model's bounds.
Matrix ObjectSpriteModelMatrix(const ObjectSpriteDefinition& definition, int32_t zoom, float modelTop);

// The sprite camera's projection (column major) for the model bounds
// already placed by the model matrix.
void ObjectSpriteProjection(const Aabb& placedBounds, float out[16]);

}  // namespace hlx
