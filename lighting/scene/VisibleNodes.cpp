#include "lighting/scene/VisibleNodes.h"

#include <cfloat>

#include "core/threads/ThreadPool.h"
#include "model/node/TransformNode.h"
#include "scene/node/SceneNode.h"

namespace hlx {

const float MinProjectedSizeTable[kViewKinds] = {0.0f, 0.0015f, 0.03f, 0.04f, 0.045f, 0.07f, 0.03f, 0.03f, 0.2f};

namespace {

bool ViewKindValid(int32_t kind) { return kind >= 0 && kind < kViewKinds; }

// Brings the bounds of the whole subtree up to date, so that the walks that
// follow only read the nodes.
void RefreshBounds(TransformNode* node) {
  if (node->Flags() & TransformNode::kBoundsStale) TransformNode::UpdateBounds(node);
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    if (TransformNode* child = node->Child(i)) RefreshBounds(child);
  }
}

void VisitChildren(TransformNode* node, std::vector<VisibleEntry>& out, int32_t stamp, const Frustum& frustum,
                   int32_t viewKind, int32_t referenceView, const CullCallback& cull, const Frustum* sizeFrustum) {
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    if (TransformNode* child = node->Child(i)) {
      CollectVisible(child, out, stamp, frustum, viewKind, referenceView, cull, sizeFrustum);
    }
  }
}

}  // namespace

SceneNode* DrawableOf(const TransformNode* node) {
  auto* component = dynamic_cast<SceneNode*>(node->attachment);
  return component != nullptr && component->IsDrawable() ? component : nullptr;
}

float ProjectedSizeSquared(const Obb& box, const Matrix& viewProjection) {
  float sum[4] = {0, 0, 0, 0};
  const float extents[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float half[4] = {box.axes.m[axis * 3] * extents[axis], box.axes.m[axis * 3 + 1] * extents[axis],
                           box.axes.m[axis * 3 + 2] * extents[axis], 0.0f};
    float clip[4];
    viewProjection.TransformVector4(half, clip);
    for (int j = 0; j < 4; ++j) sum[j] += clip[j];
  }
  const float centre[4] = {box.centre.x, box.centre.y, box.centre.z, 1.0f};
  float clipCentre[4];
  viewProjection.TransformVector4(centre, clipCentre);
  const float x = sum[0] / clipCentre[3];
  const float y = sum[1] / clipCentre[3];
  const float z = sum[2] / clipCentre[3];
  return x * x + y * y + z * z;
}

void CollectVisible(TransformNode* node, std::vector<VisibleEntry>& out, int32_t stamp, const Frustum& frustum,
                    int32_t viewKind, int32_t referenceView, const CullCallback& cull,
                    const Frustum* sizeFrustum) {
  // A node without a drawable of its own is walked only as a group.
  if (DrawableOf(node) == nullptr && !(node->Flags() & TransformNode::kHasChildren)) return;
  if (viewKind != referenceView && node->viewStamps[referenceView] != stamp) return;
  CollectVisibleNode(node, out, stamp, frustum, viewKind, referenceView, cull, sizeFrustum);
}

void CollectVisibleNode(TransformNode* node, std::vector<VisibleEntry>& out, int32_t stamp, const Frustum& frustum,
                        int32_t viewKind, int32_t referenceView, const CullCallback& cull,
                        const Frustum* sizeFrustum) {
  if (node->Flags() & TransformNode::kBoundsStale) TransformNode::UpdateBounds(node);
  const uint8_t flags = node->Flags();
  const bool tested = (flags & TransformNode::kHasBounds) != 0;
  // A box that holds nothing meets no view: moved into the world, its
  // inverted corners would span all of space.
  if (tested && (node->localBounds.IsEmpty() || !frustum.TestAabb(node->worldBounds))) return;
  const uint8_t group = TransformNode::kHasChildren | TransformNode::kTraverseChildren;
  if (!tested || (flags & group) == group) {
    node->viewStamps[viewKind] = stamp;
    if (SceneNode* component = DrawableOf(node)) out.push_back(VisibleEntry{component, &node->world});
    VisitChildren(node, out, stamp, frustum, viewKind, referenceView, cull, sizeFrustum);
    return;
  }
  // A tested leaf.
  SceneNode* component = DrawableOf(node);
  if (component == nullptr) return;
  // Without a cull callback a leaf cannot be judged: it is left out.
  if (!cull || !cull(static_cast<uint32_t>(node->userValue1), frustum, viewKind, node->worldBounds,
                     node->worldOriented, node->cullResults)) {
    return;
  }
  if (flags & TransformNode::kSizeTested) {
    const Matrix& viewProjection = sizeFrustum != nullptr ? sizeFrustum->viewProjection : frustum.viewProjection;
    const float s = ProjectedSizeSquared(node->worldOriented, viewProjection);
    const float t = MinProjectedSizeTable[viewKind];
    if (s < t * t) return;
  }
  node->viewStamps[viewKind] = stamp;
  out.push_back(VisibleEntry{component, &node->world});
}

namespace {

// One view's walk, run on the pool in its round.
struct ViewWalk {
  TransformNode* root = nullptr;
  const CollectionView* view = nullptr;
  std::vector<VisibleEntry>* out = nullptr;
  const CullCallback* cull = nullptr;
  int32_t stamp = 0;
  void operator()() const {
    CollectVisible(root, *out, stamp, view->frustum, view->viewKind, view->referenceView, *cull,
                   view->useSizeFrustum ? &view->sizeFrustum : nullptr);
  }
};

}  // namespace

bool CollectViews(ThreadPool& pool, TransformNode* root, int32_t stamp, const std::vector<CollectionView>& views,
                  const CullCallback& cull, std::vector<std::vector<VisibleEntry>>& outs) {
  // Every view has a kind of its own, so there are at most kViewKinds of them.
  bool seen[kViewKinds] = {};
  for (const CollectionView& view : views) {
    if (!ViewKindValid(view.viewKind) || !ViewKindValid(view.referenceView) || seen[view.viewKind]) return false;
    seen[view.viewKind] = true;
  }
  outs.resize(views.size());
  for (auto& out : outs) out.clear();
  if (root == nullptr) return true;
  RefreshBounds(root);

  // Views that stand on their own first; a view restricted to another view's
  // result waits for the round after that view's.
  bool done[kViewKinds] = {};
  ViewWalk walks[kViewKinds];
  TaskGroup group;
  size_t remaining = views.size();
  while (remaining > 0) {
    size_t round[kViewKinds];
    size_t roundSize = 0;
    for (size_t i = 0; i < views.size(); ++i) {
      if (done[i]) continue;
      const CollectionView& view = views[i];
      bool ready = view.referenceView == view.viewKind || !seen[view.referenceView];
      for (size_t j = 0; j < views.size() && !ready; ++j) {
        ready = views[j].viewKind == view.referenceView && done[j];
      }
      if (ready) round[roundSize++] = i;
    }
    // A cycle of references: one view at a time, against the stamps there
    // are (two walks at once would read each other's stamps as they change).
    for (size_t i = 0; i < views.size() && roundSize == 0; ++i) {
      if (!done[i]) round[roundSize++] = i;
    }
    for (size_t k = 0; k < roundSize; ++k) {
      const size_t i = round[k];
      walks[i] = ViewWalk{root, &views[i], &outs[i], &cull, stamp};
      pool.Post(group, walks[i], "CollectVisible");
    }
    group.Wait();
    for (size_t k = 0; k < roundSize; ++k) done[round[k]] = true;
    remaining -= roundSize;
  }
  return true;
}

}  // namespace hlx
