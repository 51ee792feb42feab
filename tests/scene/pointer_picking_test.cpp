// Pointer picking: shapes, candidate collection and the worker filter.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "scene/picking/PointerPicking.h"

namespace hlx {
namespace {

class PickNode : public SceneNode {
 public:
  PickNode(int32_t level, bool precise) : SceneNode(TransformNode::Create(4), SharedRef<SceneOwner>(), 1, level), precise_(precise) {
    ownsTransform = true;
  }
  bool HasPreciseHitTest() override { return precise_; }

 private:
  bool precise_;
};

SharedRef<SceneNode> MakePickNode(int32_t level, bool precise, int32_t cx, int32_t cy, int32_t radius) {
  SharedRef<PickNode> n = MakeShared<PickNode>(level, precise);
  n->pickShape.circle = ScreenCircle{cx, cy, radius, 1};
  return SharedRef<SceneNode>(n);
}

// Identity view; w = z, so points with negative z lie behind the camera.
PickFrame MakeFrame() {
  PickFrame f;
  f.projection.At(2, 3) = 1.0f;
  f.projection.At(3, 3) = 0.0f;
  f.viewProjection = f.projection;
  f.width = 800;
  f.height = 600;
  return f;
}

TEST(PointerPickingTest, CameraInsideASphereBehindItCoversTheScreen) {
  PickFrame f = MakeFrame();
  SharedRef<SceneNode> inside = MakePickNode(0, false, 0, 0, 0);
  ASSERT_TRUE(CollectPick(*inside, f, Aabb(Vector3{-10, -10, -15}, Vector3{10, 10, 5}), inside));
  EXPECT_EQ(inside->pickShape.circle.x, 400);
  EXPECT_EQ(inside->pickShape.circle.y, 300);
  EXPECT_EQ(inside->pickShape.circle.radius, 1400);
  EXPECT_EQ(f.candidates.size(), 1u);
  // Behind the camera and not around it: not on screen, not offered.
  SharedRef<SceneNode> behind = MakePickNode(0, false, 0, 0, 0);
  EXPECT_FALSE(CollectPick(*behind, f, Aabb(Vector3{-1, -1, -60}, Vector3{1, 1, -50}), behind));
  // In front but on another level: shaped, never a candidate.
  SharedRef<SceneNode> upstairs = MakePickNode(1, false, 0, 0, 0);
  EXPECT_TRUE(CollectPick(*upstairs, f, Aabb(Vector3{-1, -1, 10}, Vector3{1, 1, 12}), upstairs));
  EXPECT_EQ(upstairs->pickShape.circle.x, 400);
  EXPECT_EQ(f.candidates.size(), 1u);
}

TEST(PointerPickingTest, CircleAcceptsTheBorderCapsuleDoesNot) {
  PickShape circle;
  circle.circle = ScreenCircle{100, 100, 10, 1};
  PickShape capsule;
  capsule.selector = 1;
  capsule.capsule = ScreenSpan{100, 100, 100, 200, 10, 1};
  struct Case {
    const PickShape* shape;
    int32_t x, y, tolerance;
    bool hit;
  };
  const Case cases[] = {
      {&circle, 110, 100, 0, true},  {&circle, 111, 100, 0, false}, {&circle, 112, 100, 2, true},
      {&capsule, 110, 150, 0, false}, {&capsule, 109, 150, 0, true}, {&capsule, 100, 95, 0, true},
      {&capsule, 100, 90, 0, false},  {&capsule, 100, 209, 0, true}, {&capsule, 100, 210, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PickShapeContains(*c.shape, c.x, c.y, c.tolerance), c.hit) << c.x << "," << c.y;
}

TEST(PointerPickingTest, WorkerListsAreBoundedAndUnique) {
  std::vector<SharedRef<SceneNode>> candidates;
  for (int i = 0; i < 129; ++i) candidates.push_back(MakePickNode(0, true, 50, 50, 5));
  SharedRef<SceneNode> plain = MakePickNode(0, false, 50, 50, 5);
  candidates.push_back(plain);
  candidates.push_back(plain);
  SharedRef<SceneNode> far = MakePickNode(0, false, 50, 50, 5);
  far->SetPosition(Vector3{20000, 0, 0});
  candidates.push_back(far);
  SharedRef<SceneNode> missed = MakePickNode(0, false, 500, 500, 5);
  candidates.push_back(missed);
  int stamped = 0;
  PickTask task;
  task.candidates = &candidates;
  task.begin = 0;
  task.end = candidates.size();
  task.pointerX = 50;
  task.pointerY = 50;
  task.stampHighlight = [&](SceneNode&, uint32_t, int64_t) { ++stamped; };
  FilterPickCandidates(task);
  EXPECT_EQ(task.hits, 131);
  EXPECT_EQ(task.precise.size(), 128u);  // the 129th precise hit is dropped
  EXPECT_EQ(task.imprecise, 2);
  ASSERT_EQ(task.others.size(), 1u);
  EXPECT_EQ(task.others[0].get(), plain.get());
  EXPECT_EQ(stamped, 132);  // all but the far one
}

// The reach that both the workers and the menu's entity picking test: the
// range beyond the shape's radius, on the ground plane, exclusive; a
// position that is not a number is never in reach.
TEST(PointerPickingTest, ReachIsTheRangeBeyondTheRadius) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int32_t radius;
    Vector3 position;
    bool inReach;
    double distanceSquared;
  };
  const Case cases[] = {
      {0, {30.0f, 999.0f, 40.0f}, true, 2500.0},  // height does not count
      {0, {PickTask::kPickRange - 1.0f, 0.0f, 0.0f}, true, -1.0},
      {0, {PickTask::kPickRange, 0.0f, 0.0f}, false, -1.0},
      {10, {PickTask::kPickRange + 9.0f, 0.0f, 0.0f}, true, -1.0},
      {0, {nan, 0.0f, 0.0f}, false, -1.0},
  };
  for (const Case& c : cases) {
    double d2 = -1.0;
    EXPECT_EQ(PickInReach(c.radius, c.position, 0.0f, 0.0f, d2), c.inReach) << c.position.x;
    if (c.distanceSquared >= 0.0) { EXPECT_EQ(d2, c.distanceSquared); }
  }
}

}  // namespace
}  // namespace hlx
