/*
 * Reads a skeleton base file into slot kinds, label groups and bones, then derives the lookup
 * tables and world matrices. Decode checks the bone indices, reorders the bones so that parents
 * precede children and renumbers the stored indices to match; only then does it link parent
 * pointers and compute world binds. The skeletons share one parent list and one order, so a bone
 * index means the same bone in each of them.
 */
#include "anim/FrameBase.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "anim/AnimationDefaults.h"

namespace hlx {

namespace {

// Whether the order perm (position -> file bone) puts bone 0 as the root
// and every other bone after its parent, once parents are renumbered.
bool ParentsFirst(const std::vector<int32_t>& parents, const std::vector<int32_t>& perm) {
  // Inverts perm so that a parent's new place can be compared with its child's. Parents must
  // already be in range, as they are used as indices.
  const int32_t n = static_cast<int32_t>(perm.size());
  std::vector<int32_t> position(n);
  for (int32_t k = 0; k < n; ++k) position[perm[k]] = k;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t parent = parents[perm[k]];
    if (k == 0) {
      if (parent != -1) return false;
    } else if (parent != -1 && position[parent] >= k) {
      return false;
    }
  }
  return true;
}

// Roots in file order, then their children level by level; false when some
// bone is never reached (a cycle).
bool BreadthFirstOrder(const std::vector<int32_t>& parents, std::vector<int32_t>& perm) {
  const int32_t n = static_cast<int32_t>(parents.size());
  std::vector<std::vector<int32_t>> children(n);
  std::vector<int32_t> order;
  order.reserve(n);
  for (int32_t b = 0; b < n; ++b) {
    if (parents[b] == -1) {
      order.push_back(b);
    } else {
      children[parents[b]].push_back(b);
    }
  }
  // The list grows while it is read, so the loop goes by index: push_back could invalidate an
  // iterator. Bones in a cycle hang from no root and are never appended, which leaves the list
  // short.
  for (size_t i = 0; i < order.size(); ++i) {
    for (int32_t child : children[order[i]]) order.push_back(child);
  }
  if (static_cast<int32_t>(order.size()) != n) return false;
  perm = std::move(order);
  return true;
}

}  // namespace

void SkeletonBone::ComputeWorldBind(int32_t maxDepth) {
  // A world bind that is not the identity counts as already computed, so calling this again costs
  // little. A bone whose result is the identity is worked out again with the same outcome.
  if (std::memcmp(worldBind.m, Matrix::kIdentity.m, sizeof worldBind.m) != 0) return;
  worldBind = localBind;
  if (parentIndex == -1 || parent == nullptr) {
    Matrix::Multiply(worldBind, localBind, AnimationDefaults::Get().mirrorZTransform);
  } else {
    // The parent's world matrix has to exist before it is multiplied in; maxDepth bounds the
    // recursion.
    if (maxDepth > 0) parent->ComputeWorldBind(maxDepth - 1);
    Matrix::Multiply(worldBind, localBind, parent->worldBind);
  }
  inverseWorldBind = worldBind;
  inverseWorldBind.Invert();
}

std::shared_ptr<FrameBase> NewFrameBase() {
  FrameBasePool::Ptr base = FrameBasePool::Acquire();
  // A failed Acquire is passed on as null, so callers must test the result.
  if (!base) return nullptr;
  return std::shared_ptr<FrameBase>(std::move(base));
}

// A false return can leave base partly filled; ready is set only after the last step has
// succeeded.
bool FrameBase::Decode(FrameBase& base, int32_t id, ByteBuffer& buffer) {
  base = FrameBase{};
  base.id = id;
  const uint16_t slotCount = buffer.ReadUInt16();
  // Each slot needs at least 5 bytes: one for its kind, three that are skipped and one or more for
  // its label count. Ten slots therefore need 50 bytes left.
  if (buffer.Failed() || static_cast<uint64_t>(slotCount) * 5 > buffer.Remaining()) return false;
  base.slotKinds.resize(slotCount);
  for (TransformKind& kind : base.slotKinds) {
    uint8_t value = buffer.ReadUInt8();
    if (value == 6) value = 2;
    kind = static_cast<TransformKind>(value);
  }
  buffer.SetPosition(buffer.Position() + 3ull * slotCount);
  std::vector<uint16_t> sizes(slotCount);
  for (uint16_t& size : sizes) size = buffer.ReadSmart();
  base.labelGroups.resize(slotCount);
  for (uint32_t i = 0; i < slotCount; ++i) {
    // Tested before the resize, so a bad size cannot claim more labels than there are bytes left.
    if (buffer.Failed() || sizes[i] > buffer.Remaining()) return false;
    base.labelGroups[i].resize(sizes[i]);
    for (uint16_t& label : base.labelGroups[i]) {
      label = buffer.ReadSmart();
      base.highestLabel = std::max<uint32_t>(base.highestLabel, label);
    }
  }
  const int32_t boneCount = static_cast<int16_t>(buffer.ReadUInt16());
  const uint32_t skeletonCount = buffer.ReadUInt8();
  if (buffer.Failed() || boneCount < 0) return false;
  // Per bone: 2 bytes of parent index, then 16 matrix floats and 3 more floats (76 bytes) for each
  // skeleton. Two skeletons make 154 bytes a bone.
  const uint64_t boneBytes = 2ull + 76ull * skeletonCount;
  if (static_cast<uint64_t>(boneCount) * boneBytes > buffer.Remaining()) return false;
  base.boneCount = boneCount;
  base.skeletons.assign(skeletonCount, std::vector<SkeletonBone>(boneCount));
  std::vector<int32_t> parents(boneCount);
  for (int32_t b = 0; b < boneCount; ++b) {
    parents[b] = static_cast<int16_t>(buffer.ReadUInt16());
    for (uint32_t s = 0; s < skeletonCount; ++s) {
      SkeletonBone& bone = base.skeletons[s][b];
      for (float& v : bone.localBind.m) v = buffer.ReadFloat();
      float words[3];
      for (float& w : words) w = buffer.ReadFloat();
      // The three words are stored in reverse of their file order.
      bone.extra[0] = words[2];
      bone.extra[1] = words[1];
      bone.extra[2] = words[0];
      bone.inverseLocalBind = bone.localBind;
      bone.inverseLocalBind.Invert();
      bone.parentIndex = parents[b];
    }
  }
  const int32_t originCount = static_cast<int16_t>(buffer.ReadUInt16());
  if (buffer.Failed() || originCount < 0 || static_cast<uint64_t>(originCount) * 2 > buffer.Remaining()) return false;
  base.originBones.resize(originCount);
  for (int32_t& o : base.originBones) o = static_cast<int16_t>(buffer.ReadUInt16());
  if (buffer.Failed()) return false;
  // These checks must come before the reordering, which uses parents as indices into its own
  // arrays.
  for (int32_t p : parents) {
    if (p < -1 || p >= boneCount) return false;
  }
  for (int32_t o : base.originBones) {
    if (o < 0 || o >= boneCount) return false;
  }

  if (skeletonCount > 0) {
    // Parents come before their children. The order is found on the shared
    // parent list and applied to every skeleton alike, so each skeleton's
    // records and its renumbered parents stay in step.
    std::vector<int32_t> perm(boneCount);
    for (int32_t b = 0; b < boneCount; ++b) perm[b] = b;
    if (boneCount >= 2) {
      // Swaps the parent keys and perm together. Parents {1, -1} become {-1, 1} with perm {1, 0},
      // which is valid. The chain {-1, 0, 1} ends as perm {0, 2, 1}, with bone 2 before its parent
      // 1, and so takes the breadth-first order {0, 1, 2}.
      std::vector<int32_t> order = parents;
      for (int32_t index = 0; index < boneCount; ++index) {
        for (int32_t i = 1; i < boneCount; ++i) {
          if (order[i] < order[index]) {
            std::swap(order[i], order[index]);
            std::swap(perm[i], perm[index]);
          }
        }
      }
    }
    // The reordering above leaves some acyclic files (a chain numbered
    // parent first, say) with a child before its parent, which the world
    // pass cannot chain. Those take a breadth-first order from the roots
    // instead; a file whose parents form a cycle is refused.
    if (!ParentsFirst(parents, perm) && !BreadthFirstOrder(parents, perm)) return false;
    for (std::vector<SkeletonBone>& skeleton : base.skeletons) {
      std::vector<SkeletonBone> sorted(boneCount);
      for (int32_t k = 0; k < boneCount; ++k) sorted[k] = skeleton[perm[k]];
      skeleton = std::move(sorted);
    }
    // perm maps new place to file bone, and this is its inverse. Origin bones and parent indices
    // still hold file numbers and are translated through it.
    for (int32_t k = 0; k < boneCount; ++k) base.boneRenumbering[perm[k]] = k;
    for (int32_t& o : base.originBones) o = base.boneRenumbering[o];
    for (std::vector<SkeletonBone>& skeleton : base.skeletons) {
      // Bone 0 is the root and keeps -1. Any further root has no entry for -1 in the map, so it
      // becomes a child of bone 0.
      for (int32_t b = 1; b < boneCount; ++b) {
        SkeletonBone& bone = skeleton[b];
        const auto it = base.boneRenumbering.find(bone.parentIndex);
        bone.parentIndex = it != base.boneRenumbering.end() ? it->second : 0;
      }
    }
  }

  base.boneOriginSlots.assign(boneCount, 0);
  uint32_t originIndex = 0;
  for (uint32_t slot = 0; slot < slotCount; ++slot) {
    // Origin slots pair with origin bones in order: the third Origin slot drives originBones[2],
    // whatever its slot number.
    if (base.slotKinds[slot] != TransformKind::Origin) continue;
    // An origin slot without an origin bone drives no bone.
    if (originIndex < base.originBones.size()) base.boneOriginSlots[base.originBones[originIndex]] = static_cast<int32_t>(slot);
    ++originIndex;
  }

  for (std::vector<SkeletonBone>& skeleton : base.skeletons) {
    for (SkeletonBone& bone : skeleton) {
      // These point into the skeleton's own storage, so they are set after the sorted vectors are
      // in place, and for the whole skeleton before any world bind follows them.
      bone.parent = bone.parentIndex >= 0 ? &skeleton[bone.parentIndex] : nullptr;
    }
    for (SkeletonBone& bone : skeleton) bone.ComputeWorldBind(boneCount);
  }

  base.labelBones.assign(static_cast<size_t>(base.highestLabel) + 1, 0);
  for (int32_t b = 0; b < boneCount; ++b) {
    // A bone's labels come from the slot after its origin slot: origin slot 6 reads group 7. If
    // two bones claim one label, the higher bone index wins; unclaimed labels stay at bone 0.
    const uint32_t slot = static_cast<uint32_t>(base.boneOriginSlots[b]) + 1;
    if (slot >= slotCount) continue;
    for (uint16_t label : base.labelGroups[slot]) base.labelBones[label] = b;
  }
  base.ready = 1;
  return true;
}

}  // namespace hlx
