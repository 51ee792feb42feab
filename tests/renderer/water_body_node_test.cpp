// A square's water bodies as render-object nodes: the water set hangs one
// node per body under its own node in the scene, the visibility walk keeps
// the nodes a view sees, the kept nodes' objects file their records for the
// view, and the nodes leave the scene with the square (or with the ground
// the water was made from).
#include <gtest/gtest.h>

#include <vector>

#include "lighting/scene/VisibleNodes.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "scene/mapsquare/RenderObjectNode.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/renderer/WaterTestSupport.h"
#include "tests/scene/FlatSceneOwner.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/update/MapSquareNode.h"

namespace hlx::test {
namespace {

constexpr float kSquare = 32768.0f;

// A frustum looking straight down on world x in [x0, x1] and z in [z0, z1].
Frustum TopDown(float x0, float x1, float z0, float z1) {
  Matrix view;
  view.m[5] = 0, view.m[6] = 1, view.m[9] = 1, view.m[10] = 0;  // y -> depth, z -> up
  Matrix projection;
  const float n = -5000.0f, f = 5000.0f;
  projection.m[0] = 2.0f / (x1 - x0);
  projection.m[5] = 2.0f / (z1 - z0);
  projection.m[10] = 1.0f / (f - n);
  projection.m[12] = (x0 + x1) / (x0 - x1);
  projection.m[13] = (z0 + z1) / (z0 - z1);
  projection.m[14] = n / (n - f);
  Frustum frustum;
  frustum.Set(view, projection);
  return frustum;
}

CullCallback KeepAll() {
  return [](uint32_t, const Frustum&, int32_t, const Aabb&, const Obb&, CullResults&) { return true; };
}

// A square whose finished ground carries one water body: a pond over
// square-local [4096, 8192] in x and z at height 100.
void GiveGroundWithPond(MapSquareNode& node) {
  auto result = MakeShared<SceneBuildResult>();
  auto water = MakeShared<WaterMesh>();
  const int16_t lo = 4096, hi = 8192;
  const int16_t corners[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  for (const auto& c : corners) {
    WaterVertex v{};
    v.x = c[0], v.surface = 100, v.z = c[1], v.depth = 40;
    v.colour[3] = 255;
    water->vertices.push_back(v);
  }
  water->indices = {0, 1, 2, 0, 2, 3};
  water->bounds.min[0] = lo, water->bounds.min[1] = 100, water->bounds.min[2] = lo;
  water->bounds.max[0] = hi, water->bounds.max[1] = 100, water->bounds.max[2] = hi;
  result->water = water;
  node.ground = std::make_unique<MapSquareGround>();
  node.ground->levelWanted = 0;
  node.ground->levelBuilt = 0;
  node.ground->result = result;
}

class WaterBodyNodeTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    StartRenderer(4);
  }
};

TEST_F(WaterBodyNodeTest, EachBodyIsANodeTheWalkKeepsAndItGoesWithTheSquare) {
  auto flat = MakeShared<FlatSceneOwner>();
  SharedRef<SceneOwner> owner(flat);
  MapSquareWaterSets sets;
  sets.sceneOwner = owner;
  MapSquareNode square(3, 5, SharedRef<MapRegionLayout>());
  GiveGroundWithPond(square);
  ASSERT_TRUE(sets.UpdateSquareWater(square, 0)) << "a body without textures to wait for is ready at once";
  const MapSquareWaterSet* set = sets.Find(3, 5);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->entries.size(), 1u);
  EXPECT_EQ(sets.ObjectCount(), 1u);

  // The body's node: kind 7, carrying the water object, under the set's
  // node, which hangs under the scene's root; placed at the square's corner.
  const RenderObjectNode& body = *set->entries[0];
  EXPECT_EQ(body.kind, RenderObjectNode::kNodeKind);
  EXPECT_EQ(body.kind, 7);
  ASSERT_NE(body.transform, nullptr);
  EXPECT_EQ(body.transform->Parent(), set->transform);
  EXPECT_EQ(set->transform->Parent(), flat->root);
  EXPECT_EQ(DrawableOf(body.transform), &body);
  const WaterRenderObject& object = set->Body(0);
  EXPECT_EQ(object.modelMatrix, body.worldMatrix) << "the node places its object";
  EXPECT_FLOAT_EQ(body.worldMatrix[12], 3 * kSquare);
  EXPECT_FLOAT_EQ(body.worldMatrix[14], 5 * kSquare);
  const Aabb& placed = TransformNode::GetWorldBounds(body.transform);
  EXPECT_FLOAT_EQ(placed.min.x, 3 * kSquare + 4096);
  EXPECT_FLOAT_EQ(placed.max.z, 5 * kSquare + 8192);

  // Views over the square and beside it: only the one that sees the pond
  // keeps its node.
  struct Case {
    const char* name;
    Frustum frustum;
    size_t kept;
  };
  const Case cases[] = {
      {"over the pond", TopDown(3 * kSquare, 4 * kSquare, 5 * kSquare, 6 * kSquare), 1},
      {"over the square's far corner", TopDown(3 * kSquare + 16384, 4 * kSquare, 5 * kSquare + 16384, 6 * kSquare),
       0},
      {"over the next square", TopDown(4 * kSquare, 5 * kSquare, 5 * kSquare, 6 * kSquare), 0},
  };
  int32_t stamp = 1;
  for (const Case& c : cases) {
    std::vector<VisibleEntry> visible;
    CollectVisible(flat->root, visible, stamp++, c.frustum, 0, 0, KeepAll(), nullptr);
    EXPECT_EQ(visible.size(), c.kept) << c.name;
    if (c.kept == 1) { EXPECT_EQ(visible[0].component, &body) << c.name; }
  }

  // The kept node's object files its forward record through the node (the
  // same path every view's submission takes), textures or not.
  std::vector<VisibleEntry> visible;
  CollectVisible(flat->root, visible, stamp++, cases[0].frustum, 0, 0, KeepAll(), nullptr);
  ASSERT_EQ(visible.size(), 1u);
  RenderView view;
  ASSERT_TRUE(TopDownWaterView(*renderer, view));
  DrawQueueTable lists;
  EXPECT_EQ(SubmitVisibleMapSquares(visible, 0, lists, *renderer, view, renderer->effectDefines, nullptr), 0)
      << "no map-square levels among them";
  EXPECT_EQ(lists.Queue(3, 3).Size() + lists.Queue(3, 4).Size(), 1u);
  EXPECT_FLOAT_EQ(body.worldMatrix[12], visible[0].worldTransform->m[12]) << "the walk's matrix reached the node";
  lists.ReleaseAll();
  // Nothing kept, nothing filed.
  EXPECT_EQ(SubmitVisibleMapSquares({}, 0, lists, *renderer, view, renderer->effectDefines, nullptr), 0);
  EXPECT_EQ(lists.EntryCount(), 0u);

  // A ground built anew: the old body's node leaves the scene and a new one
  // takes its place.
  // (The pools may hand the new node the old one's slot; the old ground is
  // kept so that the new one cannot take its address.)
  const SharedRef<AssetObject> oldGround = square.ground->result;
  GiveGroundWithPond(square);
  ASSERT_TRUE(sets.UpdateSquareWater(square, 0));
  ASSERT_EQ(set->entries.size(), 1u);
  EXPECT_NE(set->source, oldGround.get());
  EXPECT_EQ(set->source, square.ground->result.get()) << "made from the new ground";
  EXPECT_EQ(set->transform->ChildCount(), 1);
  EXPECT_EQ(set->entries[0]->transform->Parent(), set->transform);

  // The square leaves the world: the set's node and the body's go with it.
  sets.ReleaseSquareWater(3, 5);
  EXPECT_EQ(sets.Find(3, 5), nullptr);
  EXPECT_EQ(flat->root->ChildCount(), 0);
  visible.clear();
  CollectVisible(flat->root, visible, stamp++, cases[0].frustum, 0, 0, KeepAll(), nullptr);
  EXPECT_TRUE(visible.empty());
  RenderView::Release(view);
}

// Without a scene the set still makes its bodies (the minimap reads them),
// but no walk can reach them.
TEST_F(WaterBodyNodeTest, ASetWithoutASceneMakesItsBodiesOutsideAnyTree) {
  MapSquareWaterSets sets;
  MapSquareNode square(1, 2, SharedRef<MapRegionLayout>());
  GiveGroundWithPond(square);
  ASSERT_TRUE(sets.UpdateSquareWater(square, 0));
  const MapSquareWaterSet* set = sets.Find(1, 2);
  ASSERT_TRUE(set != nullptr && set->entries.size() == 1u);
  ASSERT_NE(set->transform, nullptr);
  EXPECT_EQ(set->transform->Parent(), nullptr);
  EXPECT_FLOAT_EQ(set->entries[0]->worldMatrix[12], 1 * kSquare);
  EXPECT_FLOAT_EQ(set->entries[0]->worldMatrix[14], 2 * kSquare);
  sets.ReleaseSquareWater(1, 2);
}

}  // namespace
}  // namespace hlx::test
