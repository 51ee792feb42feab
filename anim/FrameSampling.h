// Frame sequence sampling: the transforms of two AnimationFrames
// interpolated and applied to a PoseBuffer (bones about their pivots,
// colour and alpha deltas per colour label, texture offsets, rotations and
// scales per texture label), and BakedFrame, one frame applied once to a
// fresh pose so that sequences with many bones play by matrix blending.
//
// Plain functions over data owned by the caller; the frames, bases and
// bone references are only read. Every index read from the data is checked
// against the array it addresses: an index outside a pose, flag array or
// reference table falls back to identity or the channel defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/AnimationFrame.h"
#include "anim/FrameBase.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

// The bone reference positions of a mesh (read only).
struct BoneReferences {
  const BoneCentre* centres = nullptr;
  uint64_t count = 0;
};

// Highest bone, colour label and texture label two frames touch (-1: none).
struct FrameExtents {
  int32_t bone = -1;
  int32_t colour = -1;
  int32_t texture = -1;
};

enum class TransformClass { Bone, Colour, Texture, None };
TransformClass ClassOf(TransformKind kind);

FrameExtents FrameIndexExtents(const AnimationFrame* a, const AnimationFrame* b);
void MergeExtents(FrameExtents& into, const FrameExtents& other);
// Reserves a pose for extents: (bone + 1, colour x 4 + 4, texture x 8 + 8).
void ReserveForExtents(PoseBuffer& pose, const FrameExtents& extents);

// Updates the running pivot for a transform of `kind` in `slot`.
void ComputeTransformPivot(const FrameBase& base, TransformKind kind, int32_t slot, const float values[3],
                           int32_t pivotSlot, float pivot[3], const PoseBuffer& pose, const BoneReferences& references);
void ApplyBoneTransform(TransformKind kind, const float values[3], const Matrix3& rotation, const float pivot[3],
                        const std::vector<uint16_t>& group, PoseBuffer& pose);
// True when the kind was Alpha or Colour.
bool ApplyColourTransform(TransformKind kind, const float values[3], bool directScale,
                          const std::vector<uint16_t>& group, PoseBuffer& pose);
void ApplyTextureTransform(TransformKind kind, const float values[3], const std::vector<uint16_t>& group,
                           PoseBuffer& pose);

// Spherical blend of two rotations the short way, not renormalised.
Quaternion SlerpRotation(const Quaternion& i, Quaternion j, float f);

// p x M for a bone matrix.
void TransformByBone(const BoneMatrix& m, const float in[3], float out[3]);
// Columns 0 to 2 of rows 0 to 3 of a 4x4 matrix.
BoneMatrix ToBoneMatrix(const Matrix& m);

struct BakedFrame {
  PoseBuffer pose;
  std::vector<uint8_t> boneFlags;
  std::vector<uint8_t> colourFlags;
  std::vector<uint8_t> textureFlags;
  int32_t startTick = 0;
  uint8_t hasAlpha = 0;
  uint8_t hasColour = 0;
  int32_t highestBone = -1;
  std::shared_ptr<const AnimationFrame> frame;
};

// Applies `frame` to a fresh pose in `baked`. With storedPivot the
// transforms' stored pivots are used and colours scale directly.
void BakeFrame(BakedFrame& baked, std::shared_ptr<const AnimationFrame> frame, int32_t startTick,
               const BoneReferences& references, bool storedPivot);

// A baked frame from a pool of 32768 blocks with its own mutex, then from
// the heap; the last reference destroys it and gives the block back.
inline constexpr int32_t kBakedFramePoolSlots = 32768;
using BakedFramePool = FixedUniquePool<BakedFrame, kBakedFramePoolSlots>;
std::shared_ptr<BakedFrame> NewBakedFrame();

}  // namespace hlx
