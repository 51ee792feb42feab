// TransformNode: one place in the 3-D world's parent-child hierarchy, with
// its lazily derived world matrix and world boxes.
//
// Nodes come from a process-wide pool of 15000 blocks (heap beyond it) and
// take their flag byte from a pool of 15000 bytes (their own byte beyond
// it); TransformNode::Create and TransformNode::Destroy are the only ways in
// and out; Destroy takes the node out of its parent's list and leaves its
// children as roots before the block is reused. A node does not own its
// children or its attachment: owners detach and destroy their own nodes. Derived data are valid only while their stale
// bits are clear and are recomputed on demand. Up to 8 children live inside
// the node; more move the list to the heap.
//
// Threads: no locks; a node tree, and node creation and release, belong to
// one thread at a time.
#pragma once

#include <cstdint>

#include "core/math/Aabb.h"
#include "core/math/Matrix.h"
#include "core/math/Obb.h"

namespace hlx {

// What a view's cull callback found for one node, by view kind (the nine
// kinds of the node's view stamps): 0 outside, 1 inside, 2 crossing the
// view's frustum. The values belong to the frame in `stamp`; a callback
// that finds an older stamp starts the frame's values afresh.
struct CullResults {
  int32_t stamp = -1;
  uint8_t slots[9] = {};
};

class TransformNode {
 public:
  static constexpr uint8_t kBoundsStale = 0x01;
  static constexpr uint8_t kChanged = 0x02;
  static constexpr uint8_t kTransformStale = 0x04;
  static constexpr uint8_t kHasBounds = 0x08;
  static constexpr uint8_t kHasChildren = 0x10;
  static constexpr uint8_t kTraverseChildren = 0x20;
  static constexpr uint8_t kMatricesStale = 0x40;
  static constexpr uint8_t kSizeTested = 0x80;
  static constexpr uint8_t kMark = 0x47;
  static constexpr int32_t kPoolBlocks = 15000;
  static constexpr int32_t kInlineChildren = 8;

  // The attached object's face: what the progress walk asks of it.
  class Attachment {
   public:
    virtual ~Attachment() = default;
    virtual float ProgressWeight() = 0;
    virtual float ProgressFraction() = 0;
  };

  static TransformNode* Create(int32_t childCapacity);
  static void Destroy(TransformNode* node);

  // A node's place in the tree is one fact: a child stands in exactly the
  // list its parent link names. AddChild takes the child out of the list
  // it stood in first and refuses to put a node under itself or under one
  // of its own descendants; RemoveChild takes the child out of the list and
  // clears its link only when the link names that parent.
  static void AddChild(TransformNode* parent, TransformNode* child);
  static void RemoveChild(TransformNode* parent, TransformNode* child);
  static void Detach(TransformNode* node);
  // Detaches every child of the node; each step shortens the list.
  static void DetachAll(TransformNode* node);
  // True when node is `of` or one of its ancestors.
  static bool IsAncestorOrSelf(const TransformNode* node, const TransformNode* of);
  static void SetLocalBounds(TransformNode* node, const Aabb& box);
  static TransformNode* UpdateWorldTransform(TransformNode* node);
  static void UpdateBounds(TransformNode* node);
  static const Aabb& GetWorldBounds(TransformNode* node);
  static void UpdateSubtreeBounds(TransformNode* node, bool recurse);
  static void AccumulateProgress(TransformNode* node, float& totalWeight, float& weightedSum);
  static void DissolveSubtree(TransformNode* node);
  // ORs the mark into the node and every node below it.
  static void MarkDirty(TransformNode* node);

  uint8_t Flags() const { return *flags_; }
  void SetFlags(uint8_t value) { *flags_ = value; }
  TransformNode* Parent() const { return parent_; }
  int32_t ChildCount() const { return childCount_; }
  TransformNode* Child(int32_t i) const { return children_[i]; }
  bool FlagFromPool() const { return flags_ != &ownFlag_; }

  Matrix world{};
  Aabb worldBounds;
  Aabb localBounds;
  Obb worldOriented{};
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  Attachment* attachment = nullptr;
  int32_t viewStamps[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};  // per view kind: the frame it was last seen
  CullResults cullResults;  // what the cull callbacks of the views last classified it as
  int32_t userValue0 = -1;
  uint32_t userValue1 = 0;
  uint32_t userValue2 = 0;
  uint8_t userByte = 0;

  explicit TransformNode(int32_t childCapacity);
  ~TransformNode();
  TransformNode(const TransformNode&) = delete;
  TransformNode& operator=(const TransformNode&) = delete;

 private:
  uint8_t* flags_;
  TransformNode* parent_ = nullptr;
  float scaleMatrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float rotationMatrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  TransformNode* inlineChildren_[kInlineChildren] = {};
  TransformNode** children_ = inlineChildren_;
  int32_t childCount_ = 0;
  int32_t childCapacity_ = kInlineChildren;
  uint8_t ownFlag_ = 0;
  uint8_t fromHeap_ = 0;
};

}  // namespace hlx
