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
//
// The worker body is one template over what it picks among: the menu's
// entity picking runs it over its pickables with its own view of an entity
// (its footprint as the shape, its quick test deciding which list it goes
// to); the overload over a PickTask reads scene nodes directly. Either way
// there is one reach, one shape test and one pair of lists.
#pragma once

#include <algorithm>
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

// What one picking worker found: the hits (shape holds the pointer), how
// many of them need no precise test, the ones that do (first list) and the
// others, each once (second list). Both lists stop at kPickListCapacity.
template <typename Ref>
struct PickWorkerLists {
  static constexpr size_t kPickListCapacity = 128;

  int32_t hits = 0;
  int32_t imprecise = 0;
  std::vector<Ref> precise;
  std::vector<Ref> others;
};

// The worker body over candidates [begin, end). `view` tells what the
// filter reads of one entity e (a dereferenced Ref):
//   int32_t Radius(e)          the radius of its current shape (for the reach)
//   Vector3 Position(e)        its world position
//   void Stamp(e, double d2)   its highlight stamp, for every entity in reach
//   PickShape Shape(e)         its screen shape to test the pointer against
//   bool Precise(e)            whether a hit goes on to a precise test
// Empty references are skipped; entities out of reach are never shaped.
template <typename Ref, typename View>
void FilterPickCandidates(const std::vector<Ref>& candidates, size_t begin, size_t end, float referenceX,
                          float referenceZ, int32_t pointerX, int32_t pointerY, int32_t tolerance, View& view,
                          PickWorkerLists<Ref>& out) {
  constexpr size_t kCapacity = PickWorkerLists<Ref>::kPickListCapacity;
  out.precise.reserve(kCapacity);
  out.others.reserve(kCapacity);
  end = std::min(end, candidates.size());
  for (size_t i = begin; i < end; ++i) {
    const Ref& ref = candidates[i];
    if (!ref) continue;
    auto& e = *ref;
    double d2 = 0.0;
    if (!PickInReach(view.Radius(e), view.Position(e), referenceX, referenceZ, d2)) continue;
    view.Stamp(e, d2);
    if (!PickShapeContains(view.Shape(e), pointerX, pointerY, tolerance)) continue;
    ++out.hits;
    if (view.Precise(e)) {
      if (out.precise.size() < kCapacity) out.precise.push_back(ref);
    } else {
      ++out.imprecise;
      if (out.others.size() < kCapacity && std::find(out.others.begin(), out.others.end(), ref) == out.others.end()) {
        out.others.push_back(ref);
      }
    }
  }
}

// One worker's task over scene nodes: their projected pick shapes, their
// precise hit test deciding the list.
struct PickTask : PickWorkerLists<SharedRef<SceneNode>> {
  static constexpr int32_t kPickRange = 13312;

  const std::vector<SharedRef<SceneNode>>* candidates = nullptr;
  size_t begin = 0, end = 0;
  float referenceX = 0.0f, referenceZ = 0.0f;
  int32_t pointerX = 0, pointerY = 0;
  int32_t tolerance = 0;
  uint32_t frameNumber = 0;
  // Stamps the node's highlight (frame number, squared distance); may be empty.
  std::function<void(SceneNode&, uint32_t, int64_t)> stampHighlight;
};

void FilterPickCandidates(PickTask& task);

}  // namespace hlx
