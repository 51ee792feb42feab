/*
 * Prepares and tests the screen shapes used for pointer picking. CollectPick projects a node's
 * bounds into its PickShape and offers the node as a candidate; FilterPickCandidates later walks a
 * task's slice of the candidates through a small view over the nodes. PickShapeContains and
 * PickInReach are the screen and world distance tests, both comparing squared distances to avoid a
 * root.
 */
#include "scene/picking/PointerPicking.h"

#include <algorithm>
#include <cmath>

namespace hlx {

void AppendPickCandidate(PickFrame& frame, const SharedRef<SceneNode>& node) {
  // Once capacity is reached further nodes are dropped silently, so earlier nodes win.
  if (frame.candidates.size() < frame.capacity) frame.candidates.push_back(node);
}

bool CollectPick(SceneNode& node, PickFrame& frame, Aabb worldBounds, const SharedRef<SceneNode>& self) {
  return CollectPick(node, frame, worldBounds, worldBounds, self);
}

bool CollectPick(SceneNode& node, PickFrame& frame, const Aabb& capsuleBounds, Aabb circleBounds,
                 const SharedRef<SceneNode>& self) {
  if (!node.IsDrawable()) return false;
  PickShape& shape = node.pickShape;
  // Clears the previous frame's capsule first. A failed capsule only marks itself invisible and
  // the node carries on, while a failed circle ends the call with false.
  shape.capsule = ScreenSpan{};
  if (!capsuleBounds.ScreenSpan(shape.capsule, frame.projection, frame.viewProjection, frame.width, frame.height)) {
    shape.capsule.visible = 0;
  }
  if (!circleBounds.ScreenCircle(shape.circle, frame.view, frame.projection, frame.viewProjection, frame.width,
                                 frame.height)) {
    return false;
  }
  if (!self) return true;  // no lockable self reference: nothing to offer
  // The level decides only whether the node is offered; its shapes are already refreshed and the
  // answer is true either way.
  if (frame.pickLevel == node.level) AppendPickCandidate(frame, self);
  return true;
}

bool PickShapeContains(const PickShape& shape, int32_t px, int32_t py, int32_t tolerance) {
  if (shape.selector == 0) {
    const int64_t r = static_cast<int64_t>(tolerance) + shape.circle.radius;
    const int64_t dx = static_cast<int64_t>(shape.circle.x) - px;
    const int64_t dy = static_cast<int64_t>(shape.circle.y) - py;
    return dx * dx + dy * dy <= r * r;
  }
  const ScreenSpan& c = shape.capsule;
  const int64_t r = static_cast<int64_t>(tolerance) + c.size;
  const int64_t abx = static_cast<int64_t>(c.x1) - c.x0, aby = static_cast<int64_t>(c.y1) - c.y0;
  // k is the dot product of the point's offset from the first end with the axis, and l is the axis
  // length squared, so k / l is the position along the axis. For an axis from (0, 0) to (10, 0)
  // and point (5, 3), k is 50, l is 100 and the distance squared is 9, a hit for radius 4.
  const int64_t k = (static_cast<int64_t>(px) * abx + static_cast<int64_t>(py) * aby) -
                    (static_cast<int64_t>(c.x0) * abx + static_cast<int64_t>(c.y0) * aby);
  const int64_t l = abx * abx + aby * aby;
  int64_t dx, dy;
  // Also takes an axis of zero length, where k and l are both 0, so the division below never sees
  // a zero l.
  if (k <= 0) {
    dx = static_cast<int64_t>(c.x0) - px;
    dy = static_cast<int64_t>(c.y0) - py;
  } else if (k > l) {
    dx = static_cast<int64_t>(c.x1) - px;
    dy = static_cast<int64_t>(c.y1) - py;
  } else {
    const double t = static_cast<double>(k) / static_cast<double>(l);
    dx = static_cast<int64_t>(static_cast<double>(c.x0) + t * static_cast<double>(abx) - px);
    dy = static_cast<int64_t>(static_cast<double>(c.y0) + t * static_cast<double>(aby) - py);
  }
  // Strict, unlike the circle test: a point exactly at the radius misses the capsule but hits the
  // circle.
  return dx * dx + dy * dy < r * r;
}

bool PickInReach(int32_t radius, const Vector3& position, float referenceX, float referenceZ,
                 double& distanceSquared) {
  const double dx = static_cast<double>(referenceX) - position.x;
  const double dz = static_cast<double>(referenceZ) - position.z;
  // Height is ignored, as only x and z count. The distance is written even when the answer is
  // false.
  distanceSquared = dx * dx + dz * dz;
  const double reach = static_cast<double>(radius) + PickTask::kPickRange;
  return distanceSquared < reach * reach;
}

void FilterPickCandidates(PickTask& task) {
  if (task.candidates == nullptr) return;
  // A scene node as the worker body reads it: its projected pick shape, and
  // whether it can be tested against its model's triangles.
  struct NodeView {
    PickTask& task;
    int32_t Radius(const SceneNode& e) const {
      return e.pickShape.selector != 0 ? e.pickShape.capsule.size : e.pickShape.circle.radius;
    }
    Vector3 Position(SceneNode& e) const { return SceneNode::GetWorldPosition(e.transform); }
    void Stamp(SceneNode& e, double d2) const {
      // The stamp is optional, and the squared distance loses its fraction here.
      if (task.stampHighlight) task.stampHighlight(e, task.frameNumber, static_cast<int64_t>(d2));
    }
    const PickShape& Shape(const SceneNode& e) const { return e.pickShape; }
    bool Precise(SceneNode& e) const { return e.HasPreciseHitTest(); }
  } view{task};
  // Calls the overload that takes a view, not this function again; begin and end limit the work to
  // this task's share of the list.
  FilterPickCandidates(*task.candidates, task.begin, task.end, task.referenceX, task.referenceZ, task.pointerX,
                  task.pointerY, task.tolerance, view, task);
}

}  // namespace hlx
