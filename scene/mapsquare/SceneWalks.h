// Scene-tree walks and the map square's cell detail: the recursive walks
// over the transform hierarchy that clear models, step the game tick and
// collect pick candidates (only subtrees the scene pass marked), and the
// per-frame choice of each location cell's stage target by its distance
// from the camera.
//
// Walks reach the scene nodes through the transform nodes' attachments and
// call the scene node's own operation (ClearModels, Tick, CollectPick).
// There is no draw walk here: a view draws what the scene pass's own walk
// (CollectVisible) accepted for it, which marks every node it accepts with
// the frame's mark for its view kind and, for a view restricted to another
// view's result, enters only subtrees marked for that view. The pick walk
// reads the marks it left. Main thread only.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "model/node/TransformNode.h"

namespace hlx {

class SquareLocationCells;
struct PickFrame;

inline constexpr int32_t kPickMarkIndex = 1;

// Drops the models of every scene node of the subtree (ClearModels).
void ClearModelsInSubtree(TransformNode* node);
// The game tick's walk: every node that places a scene node gets its world
// transform brought up to date and its per-tick step. Keeps no state.
void TickSceneTree(TransformNode* node, uint32_t tick);
// Offers every node of the subtree the scene pass marked for picking (its
// pick mark equals `mark`) as a pointer candidate, its world transform
// brought up to date first; an unmarked node ends the walk below it.
void CollectPickInSubtree(PickFrame& frame, int32_t mark, TransformNode* node);

struct CellDetailSettings {
  uint32_t distances[5] = {0, 0, 0, 0, 0};
  uint8_t largestTarget = 4;
  uint8_t mode = 5;  // 0-4 force that target, 5 or more by distance
};

struct CellDetailResult {
  bool nearCell = false;  // some cell got stage target 0
  int32_t cellsWalked = 0;
};

// Horizontal distance from a point to a box (0 inside it on all three axes).
int32_t CellDistance(const Aabb& box, const Vector3& point);
// The stage target of something `distance` away: by the settings' distance
// limits in distance mode, the forced target otherwise; -1 when out of range
// (beyond the last limit, or above the largest allowed target).
int32_t ChooseStageTarget(int32_t distance, const CellDetailSettings& settings);
CellDetailResult UpdateCellDetail(SquareLocationCells& cells, const Vector3& camera, uint32_t windowFlags,
                                  bool keep, const CellDetailSettings& settings);

}  // namespace hlx
