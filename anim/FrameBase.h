// FrameBase: the decoded base file of animations — the slots an animation
// can move (kind and label group each) and the skeletons of skinned models.
//
// Owned through std::shared_ptr by every frame and clip decoded against it;
// written once by Decode and then only read, so any thread may read a base
// that Decode returned true for. Decode refuses (returns false) any file
// whose counts do not fit the buffer or whose bone, parent or origin indices
// fall outside the arrays: nothing is allocated from an unchecked size.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/math/Matrix.h"
#include "core/memory/FixedPool.h"
#include <memory>

namespace hlx {

enum class TransformKind : uint8_t {
  Origin = 0,
  Translate = 1,
  Rotate = 2,
  Scale = 3,
  Unused = 4,
  Alpha = 5,
  Colour = 7,
  TextureOffset = 8,
  TextureRotation = 9,
  TextureScale = 10,
};

struct SkeletonBone {
  Matrix localBind;
  Matrix inverseLocalBind;
  Matrix worldBind;
  Matrix inverseWorldBind;
  float extra[3] = {0, 0, 0};
  SkeletonBone* parent = nullptr;
  int32_t parentIndex = -1;

  // World bind = local x parent's world (local x MirrorZ for a root). A bone
  // whose world matrix is still exactly the identity is (re)computed. The
  // walk up the parents is bounded by maxDepth, so a parent cycle ends.
  void ComputeWorldBind(int32_t maxDepth = 65536);
};

struct FrameBase {
  uint8_t ready = 0;
  int32_t id = -1;
  std::vector<TransformKind> slotKinds;
  std::vector<std::vector<uint16_t>> labelGroups;
  std::vector<std::vector<SkeletonBone>> skeletons;
  std::vector<int32_t> originBones;
  std::vector<int32_t> boneOriginSlots;
  uint32_t highestLabel = 0;
  std::map<int32_t, int32_t> boneRenumbering;
  std::vector<int32_t> labelBones;
  int32_t boneCount = 0;

  uint32_t SlotCount() const { return static_cast<uint32_t>(slotKinds.size()); }

  static bool Decode(FrameBase& base, int32_t id, ByteBuffer& buffer);
};

// Decoded bases live in a fixed pool of 256 slots with its own mutex; when
// every slot is taken a base comes from the heap. The last shared reference
// destroys the base and gives its slot back.
inline constexpr int32_t kFrameBasePoolSlots = 256;
using FrameBasePool = FixedUniquePool<FrameBase, kFrameBasePoolSlots>;
using FrameBaseDeleter = PoolDeleter<FrameBasePool>;

// A fresh, empty base from the pool (or the heap); null only when the heap fails.
std::shared_ptr<FrameBase> NewFrameBase();

}  // namespace hlx
