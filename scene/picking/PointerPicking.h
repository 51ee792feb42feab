// PointerPicking: the two stages that find the scene nodes under the mouse
// pointer.
//
// CollectPick runs in the scene pass on the main thread: it projects a
// node's world bounds to its PickShape and, when the circle is on screen and
// the node is on the pick level, appends a reference to the frame's
// candidate list (bounded by its reserved capacity). FilterPickCandidates is
// the body of one picking worker: over its own disjoint index range it
// keeps the candidates whose shape holds the pointer, precise ones (hit
// tested against triangles later) in the first list, others once each in
// the second; both lists hold at most kPickListCapacity references, extra
// hits are still counted. Workers write only their own task record and the
// node's highlight stamp (through the task's callable).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Aabb.h"
#include "core/math/Matrix.h"
#include "scene/node/SceneNode.h"

namespace hlx {

struct PickFrame {
  std::vector<SharedRef<SceneNode>> candidates;
  size_t capacity = 1024;
  int32_t pickLevel = 0;
  Matrix view, projection, viewProjection;
  int32_t width = 0, height = 0;
  float referenceX = 0.0f, referenceZ = 0.0f;
};

// Appends while the list is below its capacity.
void AppendPickCandidate(PickFrame& frame, const SharedRef<SceneNode>& node);

// Projects worldBounds into the node's pick shape and offers the node.
// False when the circle is not on screen (nothing offered).
bool CollectPick(SceneNode& node, PickFrame& frame, Aabb worldBounds, const SharedRef<SceneNode>& self);
// The same with the capsule and the circle from two boxes.
bool CollectPick(SceneNode& node, PickFrame& frame, const Aabb& capsuleBounds, Aabb circleBounds,
                 const SharedRef<SceneNode>& self);

// True when the pointer (px, py) lies in the shape widened by tolerance:
// circles accept the border, capsules do not.
bool PickShapeContains(const PickShape& shape, int32_t px, int32_t py, int32_t tolerance);

// Whether a pickable with this shape radius at world position `position`
// is near enough to the reference point (x, z) to be tested: closer than
// PickTask::kPickRange beyond its radius, on the ground plane. Writes the
// squared distance, which the highlight stamps take.
bool PickInReach(int32_t radius, const Vector3& position, float referenceX, float referenceZ,
                 double& distanceSquared);

struct PickTask {
  static constexpr size_t kPickListCapacity = 128;
  static constexpr int32_t kPickRange = 13312;

  const std::vector<SharedRef<SceneNode>>* candidates = nullptr;
  size_t begin = 0, end = 0;
  float referenceX = 0.0f, referenceZ = 0.0f;
  int32_t pointerX = 0, pointerY = 0;
  int32_t tolerance = 0;
  uint32_t frameNumber = 0;
  // Stamps the node's highlight (frame number, squared distance); may be empty.
  std::function<void(SceneNode&, uint32_t, int64_t)> stampHighlight;

  int32_t hits = 0;
  int32_t imprecise = 0;
  std::vector<SharedRef<SceneNode>> precise;
  std::vector<SharedRef<SceneNode>> others;
};

void FilterPickCandidates(PickTask& task);

}  // namespace hlx
