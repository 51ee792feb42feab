/*
 * Keeps a tree of pooled nodes whose world matrices and boxes are worked out only when asked for.
 * Tree changes spread stale bits downward through MarkDirty, while UpdateWorldTransform climbs the
 * parent links and clears the bits it settles. A node whose transform bit is clear counts as
 * current without a look at its parent, so whoever writes position, rotation or scale directly
 * must mark the node and everything below it before the next read.
 */
#include "model/node/TransformNode.h"

#include <new>
#include <vector>

#include "core/memory/Allocator.h"
#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

// The flag bytes of pooled nodes: a fixed array with a stack of free bytes.
// One thread at a time, like the nodes themselves.
class FlagBytePool {
 public:
  static FlagBytePool& Get() {
    static FlagBytePool* pool = new FlagBytePool();  // lives to the end of the process
    return *pool;
  }
  uint8_t* Take() {
    if (free_.empty()) return nullptr;
    const int32_t index = free_.back();
    free_.pop_back();
    return &bytes_[static_cast<size_t>(index)];
  }
  void GiveBack(uint8_t* byte) { free_.push_back(static_cast<int32_t>(byte - bytes_.data())); }
  bool Owns(const uint8_t* byte) const { return byte >= bytes_.data() && byte < bytes_.data() + bytes_.size(); }

 private:
  // Indices are pushed from the highest down, so the first Take hands out byte 0. The byte array
  // is never resized, which keeps the pointers handed out valid.
  FlagBytePool() : bytes_(TransformNode::kPoolBlocks, 0) {
    free_.reserve(TransformNode::kPoolBlocks);
    for (int32_t i = TransformNode::kPoolBlocks - 1; i >= 0; --i) free_.push_back(i);
  }
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> free_;
};

using TransformNodePool = FixedUniquePool<TransformNode, TransformNode::kPoolBlocks>;

}  // namespace

TransformNode::TransformNode(int32_t childCapacity) {
  std::fill(std::begin(world.m), std::end(world.m), 0.0f);
  worldOriented.centre = Vector3();
  worldOriented.halfExtents = Vector3();
  std::fill(std::begin(worldOriented.axes.m), std::end(worldOriented.axes.m), 0.0f);
  // Up to 8 children use the array inside the node: a request for 3 still leaves a capacity of 8,
  // while 12 allocates exactly 12 slots.
  if (childCapacity > kInlineChildren) {
    children_ = static_cast<TransformNode**>(Allocate(sizeof(TransformNode*) * static_cast<uint64_t>(childCapacity)));
    childCapacity_ = childCapacity;
  }
  uint8_t* pooled = FlagBytePool::Get().Take();
  flags_ = pooled != nullptr ? pooled : &ownFlag_;
  *flags_ = static_cast<uint8_t>(0xC7 | (childCapacity > 0 ? kTraverseChildren : 0));
}

TransformNode::~TransformNode() {
  // Only a borrowed byte goes back; ownFlag_ lies inside the node, so the pool could not turn its
  // address into an index.
  if (flags_ != &ownFlag_) FlagBytePool::Get().GiveBack(flags_);
  if (children_ != inlineChildren_) Free(children_);
}

TransformNode* TransformNode::Create(int32_t childCapacity) {
  TransformNodePool::Ptr node = TransformNodePool::Acquire(childCapacity);
  if (!node) return nullptr;
  // Remembers where the block came from, because release() drops the deleter that knows it;
  // Destroy rebuilds that deleter from this field.
  node->fromHeap_ = node.get_deleter().fromHeap;
  return node.release();
}

void TransformNode::Destroy(TransformNode* node) {
  if (node == nullptr) return;
  // The parent must not keep listing a block the pool hands out again, and
  // the children become marked roots rather than keep a link to it.
  if (node->parent_ != nullptr) RemoveChild(node->parent_, node);
  DetachAll(node);
  PoolDeleter<TransformNodePool> deleter;
  deleter.fromHeap = node->fromHeap_;
  deleter(node);
}

void TransformNode::MarkDirty(TransformNode* node) {
  *node->flags_ |= kMark;
  for (int32_t i = 0; i < node->childCount_; ++i) MarkDirty(node->children_[i]);
}

bool TransformNode::IsAncestorOrSelf(const TransformNode* node, const TransformNode* of) {
  for (const TransformNode* n = of; n != nullptr; n = n->parent_) {
    if (n == node) return true;
  }
  return false;
}

void TransformNode::AddChild(TransformNode* parent, TransformNode* child) {
  if (parent == nullptr || child == nullptr) return;
  // A node under itself would make every walk of the tree endless.
  if (IsAncestorOrSelf(child, parent)) return;
  // A node stands in one list only: the one its parent link names.
  if (child->parent_ != nullptr) RemoveChild(child->parent_, child);
  child->parent_ = parent;
  MarkDirty(child);
  // A full list doubles, for example from 8 to 16; the old array is freed only if it was on the
  // heap, since the inline one is part of the node.
  if (parent->childCount_ == parent->childCapacity_) {
    const int32_t capacity = parent->childCapacity_ > 0 ? parent->childCapacity_ * 2 : 1;
    auto** grown = static_cast<TransformNode**>(Allocate(sizeof(TransformNode*) * static_cast<uint64_t>(capacity)));
    for (int32_t i = 0; i < parent->childCount_; ++i) grown[i] = parent->children_[i];
    if (parent->children_ != parent->inlineChildren_) Free(parent->children_);
    parent->children_ = grown;
    parent->childCapacity_ = capacity;
  }
  parent->children_[parent->childCount_++] = child;
  *parent->flags_ |= kHasChildren | kMark;
  for (int32_t i = 0; i < parent->childCount_; ++i) MarkDirty(parent->children_[i]);
}

void TransformNode::RemoveChild(TransformNode* parent, TransformNode* child) {
  if (parent == nullptr || child == nullptr) return;
  for (int32_t i = 0; i < parent->childCount_; ++i) {
    if (parent->children_[i] != child) continue;
    // The last child fills the gap, so order is not kept: taking B from A, B, C, D leaves A, D, C.
    // A forward walk by index that removes children on the way would skip some.
    parent->children_[i] = parent->children_[parent->childCount_ - 1];
    --parent->childCount_;
    break;
  }
  if (parent->childCount_ == 0) *parent->flags_ &= static_cast<uint8_t>(~kHasChildren);
  // A child listed under another parent keeps its link to that one.
  if (child->parent_ == parent) child->parent_ = nullptr;
  MarkDirty(child);
}

void TransformNode::Detach(TransformNode* node) {
  if (node == nullptr) return;
  if (node->parent_ != nullptr) RemoveChild(node->parent_, node);
  MarkDirty(node);
}

void TransformNode::DetachAll(TransformNode* node) {
  if (node == nullptr) return;
  // Each step shortens the list, whatever the child's own link says.
  while (node->childCount_ > 0) {
    TransformNode* child = node->children_[--node->childCount_];
    if (child->parent_ == node) child->parent_ = nullptr;
    MarkDirty(child);
  }
  *node->flags_ &= static_cast<uint8_t>(~kHasChildren);
}

void TransformNode::SetLocalBounds(TransformNode* node, const Aabb& box) {
  node->localBounds.min = box.min;
  node->localBounds.max = box.max;
  node->localBounds.radius = box.radius;
  *node->flags_ |= kHasBounds | kBoundsStale;
  for (int32_t i = 0; i < node->childCount_; ++i) {
    TransformNode* child = node->children_[i];
    // Every node below learns its bounds are stale.
    std::vector<TransformNode*> stack{child};
    while (!stack.empty()) {
      TransformNode* n = stack.back();
      stack.pop_back();
      *n->flags_ |= kBoundsStale;
      for (int32_t k = 0; k < n->childCount_; ++k) stack.push_back(n->children_[k]);
    }
  }
}

TransformNode* TransformNode::UpdateWorldTransform(TransformNode* node) {
  uint8_t& flags = *node->flags_;
  if (!(flags & kTransformStale)) return node;
  // The scale and rotation matrices are cached under their own bit, so a node with only
  // kTransformStale set reuses them.
  if (flags & kMatricesStale) {
    float* s = node->scaleMatrix;
    std::fill(s, s + 9, 0.0f);
    s[0] = node->scale[0];
    s[4] = node->scale[1];
    s[8] = node->scale[2];
    // The quaternion must have unit length for this to be a pure rotation. With z = w = 0.7071, a
    // quarter turn about Z, row 0 becomes (0, 1, 0) and row 1 (-1, 0, 0), so X turns onto Y.
    const float x = node->rotation[0], y = node->rotation[1], z = node->rotation[2], w = node->rotation[3];
    float* r = node->rotationMatrix;
    r[0] = 1 - 2 * (y * y + z * z);
    r[1] = 2 * (x * y + w * z);
    r[2] = 2 * (x * z - w * y);
    r[3] = 2 * (x * y - w * z);
    r[4] = 1 - 2 * (z * z + x * x);
    r[5] = 2 * (y * z + w * x);
    r[6] = 2 * (x * z + w * y);
    r[7] = 2 * (y * z - w * x);
    r[8] = 1 - 2 * (x * x + y * y);
    flags &= static_cast<uint8_t>(~kMatricesStale);
  }
  // Builds scale times rotation with the position in row 3, the layout for row vectors: a point is
  // scaled, turned, then moved.
  Matrix local;
  for (int row = 2; row >= 0; --row) {
    for (int col = 0; col < 3; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += node->scaleMatrix[row * 3 + k] * node->rotationMatrix[k * 3 + col];
      local.At(row, col) = sum;
    }
    local.At(row, 3) = 0.0f;
  }
  local.At(3, 0) = node->position[0];
  local.At(3, 1) = node->position[1];
  local.At(3, 2) = node->position[2];
  local.At(3, 3) = 1.0f;
  if (node->parent_ != nullptr) {
    // The parent is settled first, up to the nearest ancestor that is not stale, because its world
    // matrix goes into this one.
    const TransformNode* parent = UpdateWorldTransform(node->parent_);
    Matrix::Multiply(node->world, local, parent->world);
  } else {
    node->world = local;
  }
  flags &= static_cast<uint8_t>(~kTransformStale);
  return node;
}

void TransformNode::UpdateBounds(TransformNode* node) {
  uint8_t& flags = *node->flags_;
  // Without a local box there is nothing to transform: worldBounds keeps its former value, and the
  // bit is cleared so that GetWorldBounds does not come back here on each call.
  if (!(flags & kHasBounds)) {
    flags &= static_cast<uint8_t>(~kBoundsStale);
    return;
  }
  node->worldBounds = node->localBounds;
  // Must come before both Transform calls below, which read node->world.
  UpdateWorldTransform(node);
  node->worldBounds.Transform(node->world);
  node->worldBounds.radius = -1.0f;
  Obb box;
  box.centre = (node->localBounds.min + node->localBounds.max) * 0.5f;
  box.halfExtents = (node->localBounds.max - node->localBounds.min) * 0.5f;
  box.axes = Matrix3{};
  box.Transform(node->world);
  node->worldOriented = box;
  flags &= static_cast<uint8_t>(~kBoundsStale);
}

const Aabb& TransformNode::GetWorldBounds(TransformNode* node) {
  if (*node->flags_ & kBoundsStale) UpdateBounds(node);
  return node->worldBounds;
}

void TransformNode::UpdateSubtreeBounds(TransformNode* node, bool recurse) {
  if (!(*node->flags_ & kHasChildren)) return;
  for (int32_t i = 0; i < node->childCount_; ++i) {
    TransformNode* child = node->children_[i];
    if (recurse) UpdateSubtreeBounds(child, true);
    if (!(*child->flags_ & kHasBounds)) continue;
    const Vector3 offset(child->position[0], child->position[1], child->position[2]);
    // The box grows from what localBounds already held, so repeated calls do not shrink it. The
    // child's box is shifted by its position alone; rotation and scale take no part.
    node->localBounds.ExtendPoint(child->localBounds.min + offset);
    node->localBounds.ExtendPoint(child->localBounds.max + offset);
    node->localBounds.radius = -1.0f;
  }
  MarkDirty(node);
}

// Adds to both sums, so the caller must zero them first and check for a total of 0 before
// dividing. Weights 1 and 3 at fractions 1 and 0.5 give 4 and 2.5, which is 0.625 overall.
void TransformNode::AccumulateProgress(TransformNode* node, float& totalWeight, float& weightedSum) {
  for (int32_t i = 0; i < node->childCount_; ++i) AccumulateProgress(node->children_[i], totalWeight, weightedSum);
  if (node->attachment == nullptr) return;
  const float weight = node->attachment->ProgressWeight();
  if (weight > 0.0f) {
    totalWeight += weight;
    weightedSum += node->attachment->ProgressFraction() * weight;
  }
}

void TransformNode::DissolveSubtree(TransformNode* node) {
  if (node == nullptr) return;
  Detach(node);
  // Clearing the child's link first keeps the nested Detach from calling RemoveChild on this list,
  // which would swap the last entry into the current slot and shorten the list, so the loop would
  // skip children. The nodes are not destroyed; each ends as a root without children.
  for (int32_t i = 0; i < node->childCount_; ++i) {
    TransformNode* child = node->children_[i];
    child->parent_ = nullptr;  // each child is dissolved below, its list emptied with it
    DissolveSubtree(child);
  }
  node->childCount_ = 0;
  *node->flags_ &= static_cast<uint8_t>(~kHasChildren);
  *node->flags_ |= kMark;
}

}  // namespace hlx
