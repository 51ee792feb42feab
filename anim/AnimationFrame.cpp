/*
 * Decodes a frame into one transform per slot with a non-zero flag. The data holds a small header,
 * one flag byte per slot, then a packed run of variable-length values, so Decode walks flags and
 * values with two separate positions. While it walks, it remembers the latest origin slot and
 * links it to the first later translate, rotate or scale that needs it. Rotations pass through
 * RotationFromSinCos on their way to a quaternion.
 */
#include "anim/AnimationFrame.h"

namespace hlx {

namespace {
constexpr float kUnitScale = 6.103888e-05f;          // nearest float to 1/16383
constexpr float kTextureAngleScale = 0.0001917593f;  // pi/16383
}  // namespace

// With the x and y angles at zero the nine values reduce to cz, sz, 0, -sz, cz, 0, 0, 0, 1.
Matrix3 RotationFromSinCos(const float s[3], const float c[3]) {
  const float sx = s[0], sy = s[1], sz = s[2];
  const float cx = c[0], cy = c[1], cz = c[2];
  Matrix3 m;
  const float values[9] = {sy * sx * sz + cy * cz, cx * sz, sx * sz * cy - sy * cz,
                           sy * sx * cz - cy * sz, cz * cx, sx * cz * cy + sz * sy,
                           sy * cx,                -sx,     cx * cy};
  for (int i = 0; i < 9; ++i) m.m[i] = values[i];
  return m;
}

bool AnimationFrame::Decode(AnimationFrame& frame, std::shared_ptr<const FrameBase> base, ByteBuffer& buffer) {
  frame = AnimationFrame{};
  if (!base) return false;
  const uint8_t version = buffer.ReadUInt8();
  buffer.ReadUInt16();  // base id: the caller found the base by it
  const uint16_t count = buffer.ReadUInt16();
  if (buffer.Failed() || count > base->SlotCount() || count > buffer.Remaining()) return false;
  const uint64_t flagStart = buffer.Position();
  uint32_t moving = 0;
  for (uint32_t i = 0; i < count; ++i) moving += buffer.ReadUInt8() != 0 ? 1 : 0;
  const uint64_t flagEnd = buffer.Position();
  frame.transforms.reserve(moving);
  int32_t lastOrigin = -1;
  int32_t lastLinked = -1;
  uint64_t flagPos = flagStart;
  uint64_t valuePos = flagEnd;
  for (uint32_t i = 0; i < count; ++i) {
    buffer.SetPosition(flagPos++);
    const uint8_t flag = buffer.ReadUInt8();
    const TransformKind kind = base->slotKinds[i];
    // An origin is noted even when its flag is 0, so a later transform can still name it as pivot.
    // For a still origin in slot 0 followed by a moving rotate and scale, the rotate gets
    // pivotSlot 0 and the scale keeps -1.
    if (kind == TransformKind::Origin) lastOrigin = static_cast<int32_t>(i);
    if (flag == 0) continue;
    if (kind == TransformKind::Origin) lastLinked = static_cast<int32_t>(i);
    buffer.SetPosition(valuePos);
    // An absent scale axis must end up as 1, and 128 * 0.0078125 is 1. The cosine default of 16383
    // likewise becomes about 1, which with a sine of 0 means no turn.
    const float fallback = (kind == TransformKind::Scale || kind == TransformKind::TextureScale) ? 128.0f : 0.0f;
    FrameTransform t;
    float v[3] = {fallback, fallback, fallback};
    float c[3] = {16383.0f, 16383.0f, 16383.0f};
    for (int axis = 0; axis < 3; ++axis) {
      const bool present = (flag & (1 << axis)) != 0;
      if (kind == TransformKind::Rotate) {
        if (present) {
          v[axis] = buffer.ReadSignedSmart();
          c[axis] = buffer.ReadSignedSmart();
        } else {
          v[axis] = 0.0f;
        }
      } else if (present) {
        v[axis] = buffer.ReadSignedSmart();
        // The second number is read and dropped; without this read the following values would be
        // taken from the wrong place.
        if (kind == TransformKind::Colour && version >= 2) buffer.ReadSignedSmart();
      }
    }
    valuePos = buffer.Position();
    t.mode = (flag >> 3) & 3;
    if (kind == TransformKind::Translate || kind == TransformKind::Rotate || kind == TransformKind::Scale) {
      if (lastLinked < lastOrigin) {
        t.pivotSlot = lastOrigin;
        lastLinked = lastOrigin;
      }
    }
    switch (kind) {
      case TransformKind::Rotate:
        for (int axis = 0; axis < 3; ++axis) {
          v[axis] *= kUnitScale;
          c[axis] *= kUnitScale;
          t.cosines[axis] = c[axis];
        }
        t.rotation = Quaternion::FromMatrix3(RotationFromSinCos(v, c));
        break;
      case TransformKind::Scale:
      case TransformKind::TextureScale:
        for (float& x : v) x *= 0.0078125f;
        break;
      case TransformKind::TextureRotation:
        v[0] *= -kTextureAngleScale;
        v[1] *= kTextureAngleScale;
        v[2] *= kTextureAngleScale;
        break;
      case TransformKind::Origin:
      case TransformKind::Translate:
        v[1] = -v[1];
        break;
      default: break;
    }
    t.slot = static_cast<int32_t>(i);
    for (int axis = 0; axis < 3; ++axis) t.values[axis] = v[axis];
    frame.transforms.push_back(t);
  }
  if (buffer.Failed()) {
    frame.transforms.clear();
    return false;
  }
  buffer.SetPosition(flagEnd);
  frame.base = std::move(base);
  frame.ready = 1;
  return true;
}

}  // namespace hlx
