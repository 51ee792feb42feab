/*
 * Recursive walks run a node's own step before its children's and go down only where the node's
 * flags allow traversal. The tick and pick walks refresh the world transform first, so the scene
 * node's step sees a current one. Separately, the cell detail pass measures each location cell
 * against the camera and turns that distance into a stage target, or into a release of the cell's
 * resources.
 */
#include "scene/mapsquare/SceneWalks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene/locations/LocationCell.h"
#include "scene/node/SceneNode.h"

namespace hlx {

void ClearModelsInSubtree(TransformNode* node) {
  if (node == nullptr) return;
  if (SceneNode* scene = SceneNode::FromTransform(node)) scene->ClearModels();
  if ((node->Flags() & TransformNode::kTraverseChildren) == 0) return;
  for (int32_t i = 0; i < node->ChildCount(); ++i) ClearModelsInSubtree(node->Child(i));
}

void TickSceneTree(TransformNode* node, uint32_t tick) {
  if (node == nullptr) return;
  if (SceneNode* owner = SceneNode::FromTransform(node)) {
    TransformNode::UpdateWorldTransform(node);
    owner->Tick(tick);
    owner->AfterTick(0);
  }
  if ((node->Flags() & TransformNode::kTraverseChildren) == 0) return;
  // A node's step may not add or remove children of its parent; the count is
  // read again on every child all the same.
  for (int32_t i = 0; i < node->ChildCount(); ++i) TickSceneTree(node->Child(i), tick);
}

void CollectPickInSubtree(PickFrame& frame, int32_t mark, TransformNode* node) {
  // A stale or missing mark cuts off the whole subtree, even if a node further down carries the
  // mark.
  if (node == nullptr || node->viewStamps[kPickMarkIndex] != mark) return;
  if (SceneNode* scene = SceneNode::FromTransform(node)) {
    TransformNode::UpdateWorldTransform(node);
    scene->CollectPick(frame);
  }
  if ((node->Flags() & TransformNode::kTraverseChildren) == 0) return;
  for (int32_t i = 0; i < node->ChildCount(); ++i) CollectPickInSubtree(frame, mark, node->Child(i));
}

int32_t CellDistance(const Aabb& box, const Vector3& p) {
  if (p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
      p.z <= box.max.z) {
    return 0;
  }
  // Height plays no part here: a point straight above the box has dx and dz of 0 and so also gets
  // distance 0.
  const float dx = p.x - std::clamp(p.x, box.min.x, box.max.x);
  const float dz = p.z - std::clamp(p.z, box.min.z, box.max.z);
  // Saturates: a point beyond the integers' reach is simply out of range.
  const float d = std::sqrt(dx * dx + dz * dz);
  return d < 2147483520.0f ? static_cast<int32_t>(d) : INT32_MAX;
}

int32_t ChooseStageTarget(int32_t distance, const CellDetailSettings& s) {
  if (s.mode < 5) return s.mode <= s.largestTarget ? s.mode : -1;
  for (int32_t k = 0; k < 5; ++k) {
    // The first limit above the distance decides, and equality falls to the next one. With limits
    // 1000, 2000, 3000 and a largest target of 1, distance 1500 gives 1, while 2500 finds 2 and
    // returns -1 instead of being lowered to 1. A negative distance turns into a huge unsigned
    // value and is out of range.
    if (static_cast<uint32_t>(distance) < s.distances[k]) return k <= s.largestTarget ? k : -1;
  }
  return -1;
}

CellDetailResult UpdateCellDetail(SquareLocationCells& cells, const Vector3& camera, uint32_t flags, bool keep,
                                  const CellDetailSettings& s) {
  CellDetailResult out;
  const int32_t n = 64 / cells.CellSize();
  int32_t firstColumn = 0, firstRow = 0, columnEnd = n, rowEnd = n;
  // The flags trim border cells: 0x1 the last row, 0x4 the first row, 0x2 the last column, 0x8 the
  // first column. Cells of size 8 give n = 8, so 0x1 with 0x4 leaves rows 1 to 6.
  if ((flags & 0x1u) != 0) rowEnd = n - 1;
  if ((flags & 0x4u) != 0) firstRow = 1;
  if ((flags & 0x2u) != 0) columnEnd = n - 1;
  if ((flags & 0x8u) != 0) {
    firstColumn = 1;
    if (columnEnd <= 1) return out;
  }
  const auto& rows = cells.Rows();
  for (int32_t c = firstColumn; c < columnEnd && static_cast<size_t>(c) < rows.size(); ++c) {
    for (int32_t r = firstRow; r < rowEnd && static_cast<size_t>(r) < rows[static_cast<size_t>(c)].size(); ++r) {
      LocationCell* cell = rows[static_cast<size_t>(c)][static_cast<size_t>(r)];
      if (cell == nullptr || cell->transform == nullptr) continue;
      ++out.cellsWalked;
      TransformNode* t = cell->transform;
      // Stale bounds would give a distance to where the cell's content used to be.
      if ((t->Flags() & TransformNode::kBoundsStale) != 0) TransformNode::UpdateBounds(t);
      const int32_t d = CellDistance(TransformNode::GetWorldBounds(t), camera);
      const int32_t target = ChooseStageTarget(d, s);
      if (target >= 0) {
        cell->stageTarget = static_cast<uint8_t>(target);
        if (target == 0) out.nearCell = true;
      } else if (!keep) {
        // Only the resources go; the cell's stageTarget keeps its last value.
        cell->ReleaseRenderResources();
      }
    }
  }
  return out;
}

}  // namespace hlx
