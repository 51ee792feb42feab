/*
 * Turns the transforms of a frame into pose changes, and elapsed time into a position between
 * frames. BakeFrame measures which labels a frame touches, sizes a pose and its flags to fit,
 * resets it, then applies the transforms in stored order. That order matters: an origin moves a
 * running pivot that later rotations and scales use, and a computed pivot depends on the bones as
 * already moved. FindFrame and SlerpRotation stand apart from baking: they pick the frames to
 * blend and blend two rotations.
 */
#include "anim/FrameSampling.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationSequence.h"

namespace hlx {

namespace {

// Null for a slot outside the base, which callers treat as a transform without labels.
const std::vector<uint16_t>* GroupOf(const FrameBase& base, int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= base.labelGroups.size()) return nullptr;
  return &base.labelGroups[static_cast<size_t>(slot)];
}

// An outside slot reads as Unused, which ClassOf maps to None, so the transform is dropped.
TransformKind KindOf(const FrameBase& base, int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= base.slotKinds.size()) return TransformKind::Unused;
  return base.slotKinds[static_cast<size_t>(slot)];
}

void RaiseBy(int32_t& maximum, const std::vector<uint16_t>* group) {
  if (group == nullptr) return;
  for (uint16_t label : *group) maximum = std::max<int32_t>(maximum, label);
}

}  // namespace

TransformClass ClassOf(TransformKind kind) {
  switch (kind) {
    case TransformKind::Origin:
    case TransformKind::Translate:
    case TransformKind::Rotate:
    case TransformKind::Scale:
      return TransformClass::Bone;
    case TransformKind::Alpha:
    case TransformKind::Colour:
      return TransformClass::Colour;
    case TransformKind::TextureOffset:
    case TransformKind::TextureRotation:
    case TransformKind::TextureScale:
      return TransformClass::Texture;
    // Unused lands here, as does a value without an enumerator, such as 6.
    default:
      return TransformClass::None;
  }
}

FrameExtents FrameIndexExtents(const AnimationFrame* a, const AnimationFrame* b) {
  FrameExtents e;
  for (const AnimationFrame* frame : {a, b}) {
    if (frame == nullptr || !frame->base) continue;
    const FrameBase& base = *frame->base;
    for (const FrameTransform& t : frame->transforms) {
      const std::vector<uint16_t>* group = GroupOf(base, t.slot);
      switch (ClassOf(KindOf(base, t.slot))) {
        case TransformClass::Bone: RaiseBy(e.bone, group); break;
        case TransformClass::Colour: RaiseBy(e.colour, group); break;
        case TransformClass::Texture: RaiseBy(e.texture, group); break;
        case TransformClass::None: break;
      }
      // Pivot bones count as well, though the transform does not move them: ComputeTransformPivot
      // reads their matrices and skips bones beyond the pose.
      if (t.pivotSlot != -1) RaiseBy(e.bone, GroupOf(base, t.pivotSlot));
    }
  }
  return e;
}

// An untouched channel is -1, below any label, so the larger value is right without a special
// case.
void MergeExtents(FrameExtents& into, const FrameExtents& other) {
  into.bone = std::max(into.bone, other.bone);
  into.colour = std::max(into.colour, other.colour);
  into.texture = std::max(into.texture, other.texture);
}

// Highest labels become sizes: bone 9, colour 2 and texture 1 reserve 10 matrices, 12 floats and
// 16 floats. An extent of -1 reserves nothing.
void ReserveForExtents(PoseBuffer& pose, const FrameExtents& e) {
  pose.Reserve(e.bone >= 0 ? static_cast<uint32_t>(e.bone) + 1 : 0,
               e.colour >= 0 ? static_cast<uint32_t>(e.colour) * 4 + 4 : 0,
               e.texture >= 0 ? static_cast<uint32_t>(e.texture) * 8 + 8 : 0);
}

void TransformByBone(const BoneMatrix& m, const float in[3], float out[3]) {
  // Copied first, so out may be the same array as in.
  const float x = in[0], y = in[1], z = in[2];
  out[0] = x * m.m[0] + y * m.m[3] + z * m.m[6] + m.m[9];
  out[1] = x * m.m[1] + y * m.m[4] + z * m.m[7] + m.m[10];
  out[2] = x * m.m[2] + y * m.m[5] + z * m.m[8] + m.m[11];
}

BoneMatrix ToBoneMatrix(const Matrix& m) {
  BoneMatrix b;
  for (int row = 0; row < 4; ++row) {
    // Drops the fourth column, so the translation at m[12] to m[14] lands at m[9] to m[11], where
    // TransformByBone adds it.
    for (int col = 0; col < 3; ++col) b.m[row * 3 + col] = m.m[row * 4 + col];
  }
  return b;
}

// The pivot is the weighted mean of the group's bone centres, each carried through its current
// matrix. Unmoved centres at x 2 with weight 1 and x 6 with weight 3 give (2 + 18) / 4 = 5. An
// origin then adds its own values.
void ComputeTransformPivot(const FrameBase& base, TransformKind kind, int32_t slot, const float values[3],
                           int32_t pivotSlot, float pivot[3], const PoseBuffer& pose, const BoneReferences& refs) {
  int32_t groupSlot;
  if (kind == TransformKind::Origin) {
    groupSlot = pivotSlot != -1 ? pivotSlot : slot;
  } else {
    // Without a pivot slot the transform keeps the pivot the last origin left.
    if (pivotSlot == -1) return;
    groupSlot = pivotSlot;
  }
  float p[3] = {0, 0, 0};
  int64_t w = 0;
  if (const std::vector<uint16_t>* group = GroupOf(base, groupSlot)) {
    for (uint16_t b : *group) {
      // Skipped bones add neither position nor weight, so the mean is over the usable ones.
      if (b >= refs.count || b >= pose.boneMatrices.size() || refs.centres == nullptr) continue;
      const BoneCentre& c = refs.centres[b];
      const float in[3] = {c.x, c.y, c.z};
      float out[3];
      TransformByBone(pose.boneMatrices[b], in, out);
      for (int k = 0; k < 3; ++k) p[k] += out[k] * static_cast<float>(c.weight);
      w += c.weight;
    }
  }
  // With no weight at all the mean stays zero, and an origin's pivot is just its values.
  if (w != 0) {
    for (float& v : p) v /= static_cast<float>(w);
  }
  if (kind == TransformKind::Origin) {
    for (int k = 0; k < 3; ++k) p[k] += values[k];
  }
  for (int k = 0; k < 3; ++k) pivot[k] = p[k];
}

// Appends the transform to each bone's matrix, so it acts after what is already there. A label
// listed twice in the group is transformed twice.
void ApplyBoneTransform(TransformKind kind, const float v[3], const Matrix3& r, const float p[3],
                        const std::vector<uint16_t>& group, PoseBuffer& pose) {
  for (uint16_t b : group) {
    if (b >= pose.boneMatrices.size()) continue;
    float* m = pose.boneMatrices[b].m;
    switch (kind) {
      case TransformKind::Translate:
        m[9] += v[0];
        m[10] += v[1];
        m[11] += v[2];
        break;
      case TransformKind::Rotate:
        for (int row = 0; row < 4; ++row) {
          // The row is copied because each new column needs all three old values.
          float in[3] = {m[row * 3], m[row * 3 + 1], m[row * 3 + 2]};
          // Only the translation row is a position, so it alone is moved to the pivot before
          // turning and back afterwards; the other rows are directions.
          if (row == 3) {
            for (int k = 0; k < 3; ++k) in[k] -= p[k];
          }
          for (int col = 0; col < 3; ++col) {
            m[row * 3 + col] = in[0] * r.m[col] + in[1] * r.m[3 + col] + in[2] * r.m[6 + col];
          }
          if (row == 3) {
            for (int k = 0; k < 3; ++k) m[9 + k] += p[k];
          }
        }
        break;
      case TransformKind::Scale:
        for (int row = 0; row < 3; ++row) {
          for (int col = 0; col < 3; ++col) m[row * 3 + col] *= v[col];
        }
        // Scales the distance from the pivot: translation 10, pivot 4 and factor 2 give (10 - 4) *
        // 2 + 4 = 16.
        for (int k = 0; k < 3; ++k) m[9 + k] = (m[9 + k] - p[k]) * v[k] + p[k];
        break;
      default:
        break;
    }
  }
}

bool ApplyColourTransform(TransformKind kind, const float v[3], bool direct, const std::vector<uint16_t>& group,
                          PoseBuffer& pose) {
  std::vector<float>& c = pose.colour;
  // Both the pose's own count and the array's real size bound the writes.
  const uint64_t count = std::min<uint64_t>(pose.colourFloats, c.size());
  if (kind == TransformKind::Alpha) {
    // Direct values are opacities: 0.25 takes 0.75 off the alpha. Otherwise the value is an amount
    // to take off, so 10 lowers alpha by about 0.31.
    const float a = direct ? 1.0f - v[0] : v[0] * 0.03137255f;
    for (uint16_t g : group) {
      const uint16_t i = static_cast<uint16_t>(4 * g + 3);
      if (i < count) c[i] -= a;
    }
    return true;
  }
  if (kind == TransformKind::Colour) {
    float d[3];
    if (direct) {
      for (int k = 0; k < 3; ++k) d[k] = v[k] * 0.003921569f;
    } else {
      // The third channel has a scale of its own: 32 in the first two adds 0.5, while the third
      // needs 128 for that.
      d[0] = v[0] * 0.015625f;
      d[1] = v[1] * 0.015625f;
      d[2] = v[2] * 0.00390625f;
    }
    for (uint16_t g : group) {
      const uint16_t i = static_cast<uint16_t>(4 * g);
      if (static_cast<uint16_t>(i + 2) < count) {
        for (int k = 0; k < 3; ++k) c[i + k] += d[k];
      }
    }
    // Reports that the kind was handled, even if no label fell inside the pose.
    return true;
  }
  return false;
}

void ApplyTextureTransform(TransformKind kind, const float v[3], const std::vector<uint16_t>& group,
                           PoseBuffer& pose) {
  std::vector<float>& u = pose.texture;
  for (uint16_t g : group) {
    // Each label owns eight floats: offset at 0 and 1, scale at 2 and 3, rotation at 4. Offsets
    // and rotations add up, scales multiply.
    const size_t i = size_t{8} * g;
    if (i + 8 > u.size()) continue;  // sized from the extents; never past the array
    switch (kind) {
      case TransformKind::TextureOffset:
        u[i] += v[0];
        u[i + 1] += v[1];
        break;
      case TransformKind::TextureRotation:
        u[i + 4] += v[0];
        break;
      case TransformKind::TextureScale:
        u[i + 2] *= v[0];
        u[i + 3] *= v[1];
        break;
      default:
        break;
    }
  }
}

Quaternion SlerpRotation(const Quaternion& i, Quaternion j, float f) {
  float d = j.x * i.x + j.y * i.y + j.z * i.z + j.w * i.w;
  auto plain = [&] {
    return Quaternion(i.x + (j.x - i.x) * f, i.y + (j.y - i.y) * f, i.z + (j.z - i.z) * f, i.w + (j.w - i.w) * f);
  };
  // A quaternion and its negative are the same rotation; flipping one makes the blend take the
  // shorter arc.
  if (d < 0.0f) {
    j = Quaternion(-j.x, -j.y, -j.z, -j.w);
    d = -d;
  } else if (d > 1.0f) {
    return plain();
  }
  // Catches a dot product that was below -1 before the flip. Rounding can push it past 1, where
  // acos gives NaN, so the blend is linear instead.
  if (d > 1.0f) return plain();
  const float theta = std::acos(d);
  const float s = std::sin(theta);
  // Nearly equal rotations would divide by almost zero; over so small an angle the linear blend is
  // practically the same.
  if (s < 1e-5f) return plain();
  const float a = std::sin((1.0f - f) * theta) / s;
  const float b = std::sin(f * theta) / s;
  return Quaternion(i.x * a + j.x * b, i.y * a + j.y * b, i.z * a + j.z * b, i.w * a + j.w * b);
}

// Finds the current frame, how far it has played and which frame follows. With starts 0, 10, 20,
// length 30 and two loop frames, tick 35 wraps to 10 + (25 mod 20) = 15: frame 1, fraction 0.5,
// next frame 2.
FramePosition FindFrame(const AnimationSequence& sequence, uint64_t elapsed, int32_t loopFrames, int32_t playMode,
                        uint8_t wrap) {
  FramePosition r;
  const std::vector<uint32_t>& s = sequence.startTicks;
  const int32_t n = static_cast<int32_t>(s.size());
  if (n == 0) return r;
  const uint32_t d = sequence.totalLength;
  // One tick is 20,000,000 units of elapsed.
  float t = static_cast<float>(elapsed) * 5e-8f;
  uint32_t ti = static_cast<uint32_t>(t);
  // A loop of no frames or of more frames than the sequence has plays once.
  const bool looping = playMode != 2 && loopFrames != -1 && loopFrames > 0 && loopFrames <= n;
  if (looping) {
    const uint32_t t0 = s[static_cast<size_t>(n - loopFrames)];
    // The loop covers the last loopFrames frames; requiring d > t0 keeps the fmod divisor above
    // zero.
    if (t0 < ti && d > t0) {
      t = static_cast<float>(t0) + std::fmod(t - static_cast<float>(t0), static_cast<float>(d - t0));
      ti = static_cast<uint32_t>(t);
    }
  }
  int32_t next;
  if (!looping && ti >= d) {
    r.current = n - 1;
    r.fraction = 1.0f;
    // A finished sequence holds its last frame; n as next sends it to the wrap test below.
    next = n;
  } else {
    // Starts at the last frame, which stands when no later start is found. The strict comparison
    // below lets a frame begin exactly on its start tick.
    int32_t k = n - 1;
    if (n >= 2) {
      for (int32_t i = 0; i + 1 < n; ++i) {
        if (ti < s[static_cast<size_t>(i) + 1]) {
          k = i;
          break;
        }
      }
    }
    const float from = static_cast<float>(s[static_cast<size_t>(k)]);
    const float to = k < n - 1 ? static_cast<float>(s[static_cast<size_t>(k) + 1]) : static_cast<float>(d);
    // A frame of zero length gives 0 instead of a division by zero.
    r.fraction = to > from ? (t - from) / (to - from) : 0.0f;
    r.current = k;
    next = k + 1;
  }
  if (next < n) {
    r.next = next;
    r.hasNext = true;
  } else if (looping) {
    // The last frame blends into the first frame of the loop, not into frame 0.
    r.next = n - loopFrames;
    r.hasNext = true;
  } else if (wrap != 0 && loopFrames == -1) {
    r.next = 0;
    r.hasNext = true;
  }
  return r;
}

void BakeFrame(BakedFrame& baked, std::shared_ptr<const AnimationFrame> frame, int32_t startTick,
               const BoneReferences& references, bool storedPivot) {
  // The reference table is copied: the mesh may change its own meanwhile.
  std::vector<BoneCentre> centres;
  if (references.centres != nullptr) centres.assign(references.centres, references.centres + references.count);
  const BoneReferences refs{centres.data(), centres.size()};
  const FrameExtents e = FrameIndexExtents(frame.get(), nullptr);
  baked.pose = PoseBuffer{};
  ReserveForExtents(baked.pose, e);
  // An extent of -1 gives an empty flag array.
  baked.boneFlags.assign(static_cast<size_t>(e.bone + 1), 0);
  baked.colourFlags.assign(static_cast<size_t>(e.colour + 1), 0);
  baked.textureFlags.assign(static_cast<size_t>(e.texture + 1), 0);
  baked.pose.ResetToDefaults();
  baked.hasAlpha = 0;
  baked.hasColour = 0;
  if (frame && frame->base) {
    const FrameBase& base = *frame->base;
    float pivot[3] = {0, 0, 0};
    for (const FrameTransform& t : frame->transforms) {
      const TransformKind kind = KindOf(base, t.slot);
      const std::vector<uint16_t>* group = GroupOf(base, t.slot);
      if (group == nullptr) continue;
      // Stored pivots, as BuildFromCurves fills them in, need neither bone references nor the
      // pose.
      if (storedPivot) {
        for (int k = 0; k < 3; ++k) pivot[k] = t.pivot[k];
      } else {
        ComputeTransformPivot(base, kind, t.slot, t.values, t.pivotSlot, pivot, baked.pose, refs);
      }
      // Must come after the pivot update: moving the pivot is all an origin does.
      if (kind == TransformKind::Origin) continue;
      std::vector<uint8_t>* flags = nullptr;
      switch (ClassOf(kind)) {
        case TransformClass::Bone: flags = &baked.boneFlags; break;
        case TransformClass::Colour: flags = &baked.colourFlags; break;
        case TransformClass::Texture: flags = &baked.textureFlags; break;
        case TransformClass::None: break;
      }
      if (flags == nullptr) continue;
      for (uint16_t g : *group) {
        // Several transforms may touch one label, so their low two mode bits are gathered with OR.
        if (g < flags->size()) (*flags)[g] |= static_cast<uint8_t>(t.mode & 3);
      }
      switch (ClassOf(kind)) {
        case TransformClass::Bone:
          // The sines and cosines become a matrix for every bone kind, but only Rotate uses it.
          ApplyBoneTransform(kind, t.values, RotationFromSinCos(t.values, t.cosines), pivot, *group, baked.pose);
          break;
        case TransformClass::Colour:
          ApplyColourTransform(kind, t.values, storedPivot, *group, baked.pose);
          if (kind == TransformKind::Colour) baked.hasColour = 1;
          if (kind == TransformKind::Alpha) baked.hasAlpha = 1;
          break;
        default:
          ApplyTextureTransform(kind, t.values, *group, baked.pose);
          break;
      }
    }
  }
  baked.startTick = startTick;
  baked.highestBone = e.bone;
  // Moved last, as base above refers into the frame.
  baked.frame = std::move(frame);
}

std::shared_ptr<BakedFrame> NewBakedFrame() {
  BakedFramePool::Ptr frame = BakedFramePool::Acquire();
  if (!frame) return nullptr;
  // Converting the pool's pointer, rather than using make_shared, carries over its deleter.
  return std::shared_ptr<BakedFrame>(std::move(frame));
}

}  // namespace hlx
