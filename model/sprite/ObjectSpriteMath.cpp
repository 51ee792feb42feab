/*
 * Turns an object definition into the numbers needed to draw and store its sprite, from the key to
 * the camera. The projection expects bounds that the model matrix has already placed.
 */
#include "model/sprite/ObjectSpriteMath.h"

namespace hlx {

// Id 5 with outline mode 2, no appearance and shadow colour 0 gives 5 + 131072 + 524288 = 655365.
// Ids must stay below 131072 to keep clear of bit 17.
uint64_t ObjectSpriteKey(int32_t definitionId, uint8_t outlineMode, bool appearanceUsed, uint32_t shadowColour) {
  uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(definitionId));
  if (definitionId != -1) key |= uint64_t{1} << 17;
  key |= static_cast<uint64_t>(outlineMode & 3u) << 18;
  if (appearanceUsed) key |= uint64_t{1} << 20;
  key |= static_cast<uint64_t>(shadowColour) << 21;
  return key;
}

float ObjectSpriteAngle(int32_t value) {
  int32_t t = static_cast<int32_t>((static_cast<int64_t>(value) * 8) % 16384);
  // The remainder keeps the sign of the value: -512 gives -4096, becomes 12288, then -4096 again,
  // a quarter turn backwards.
  if (t < 0) t += 16384;
  if (t > 8192) t -= 16384;
  return static_cast<float>(t) * 0.0003834952f;
}

ObjectSpriteSecondModel SelectSecondModel(const ObjectSpriteDefinition& definition) {
  static constexpr int32_t kOrder[4] = {0, 3, 1, 2};
  for (int32_t pair : kOrder) {
    if (definition.pairFlags[pair] == -1) continue;
    ObjectSpriteSecondModel second;
    // A set flag ends the search even when its id is -1, so later pairs are not tried.
    if (definition.pairIds[pair] == -1) return second;
    second.id = definition.pairIds[pair];
    second.overlay = pair == 0 || pair == 3;
    return second;
  }
  return {};
}

int32_t ObjectSpriteZoom(uint16_t zoom, uint8_t outlineMode, bool enlarge) {
  if (enlarge) return static_cast<int32_t>(static_cast<float>(zoom) * 1.5f);
  if (outlineMode > 1) return static_cast<int32_t>(static_cast<float>(zoom) * 1.08f);
  return zoom;
}

Matrix ObjectSpriteModelMatrix(const ObjectSpriteDefinition& definition, int32_t zoom, float modelTop) {
  const float angleX = ObjectSpriteAngle(definition.angles[0]);
  const float angleY = ObjectSpriteAngle(definition.angles[1]);
  const float angleZ = ObjectSpriteAngle(definition.angles[2]);
  const float a4 = static_cast<float>(definition.offsetA * 4);
  const float b4 = static_cast<float>(definition.offsetB * 4);
  const Matrix rz = Transform::Build(Matrix3::RotationZ(angleZ), {0, 0, 0});
  const Matrix ry = Transform::Build(Matrix3::RotationY(angleY), {0, 0, 0});
  const Matrix move = Transform::Build(Matrix3{}, {a4 - 6.0f, -b4 - modelTop / 2.0f, b4});
  const Matrix rx = Transform::Build(Matrix3::RotationX(-angleX), {0, 0, 0});
  Matrix m;
  // With row vectors the leftmost factor acts first, so the X turn also swings the offsets; the
  // depth is added last and stays unturned.
  Matrix::Multiply(m, rz, ry);
  Matrix::Multiply(m, m, move);
  Matrix::Multiply(m, m, rx);
  m.At(3, 2) += static_cast<float>(4 * zoom);
  return m;
}

void ObjectSpriteProjection(const Aabb& placedBounds, float out[16]) {
  const float nearZ = placedBounds.min.z < 1.1f ? 0.1f : placedBounds.min.z - 1.0f;
  const float farZ = placedBounds.max.z + 1.0f;
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
  // On 36 x 32 pixels both axes come to 512 pixels per unit of x/z or y/z: 18 * 256 / 9 and 16 *
  // 32. The -1/9 in out[8] shifts the picture by 2 pixels at any depth.
  out[0] = 256.0f / 9.0f;
  out[5] = 32.0f;
  out[8] = -1.0f / 9.0f;
  out[10] = (farZ + nearZ) / (farZ - nearZ);
  out[11] = 1.0f;
  out[14] = 2.0f * farZ * nearZ / (nearZ - farZ);
}

}  // namespace hlx
