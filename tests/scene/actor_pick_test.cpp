// Actors, ground-item piles and locations under the pointer: the scene
// pass's pick step over an NPC, a player, a pile and location nodes carrying the test world's cube model
// (tools/defgen/modelgen.py), the worker filter over the candidates, and
// the NPC's model hit test against the cube's triangles on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "model/RenderModel.h"
#include "scene/actors/Actor.h"
#include "scene/ground/MultiModelNode.h"
#include "scene/locations/Location.h"
#include "scene/locations/LocationBatch.h"
#include "scene/picking/ModelHitTest.h"
#include "scene/picking/PointerPicking.h"
#include "tests/scene/DecodedTestModel.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

using PickTestOwner = test::TiledSceneOwner;

PickQuery FrontViewQuery(const PickFrame& f) {
  PickQuery q;
  q.viewProjection = f.viewProjection;
  q.width = f.width;
  q.height = f.height;
  return q;
}

// An NPC at the origin showing the cube (x and z -64..64, y 0..128).
SharedRef<NpcActor> CubeNpc(const SharedRef<SceneOwner>& owner, int32_t level, int32_t modelId = 1) {
  SharedRef<NpcActor> npc = NpcActor::Create(owner, 3);
  npc->level = level;
  npc->model.model = test::DecodedTestModel(modelId);
  npc->UpdateBounds(true);
  return npc;
}

TEST(ActorPick, TheSceneStepShapesAndOffersADrawnNpc) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  SharedRef<NpcActor> npc = CubeNpc(owner, 0);
  ASSERT_TRUE(npc->CollectPick(f));
  ASSERT_EQ(f.candidates.size(), 1u);
  EXPECT_EQ(f.candidates[0].get(), static_cast<SceneNode*>(npc.get()));
  // The sphere round the cube: centre (0, 64, 0), radius half the diagonal
  // of 128 x 128 x 128 (110.85 units, 55 pixels).
  EXPECT_EQ(npc->pickShape.circle.x, 256);
  EXPECT_EQ(npc->pickShape.circle.y, 288);
  EXPECT_EQ(npc->pickShape.circle.radius, 55);
  EXPECT_EQ(npc->pickShape.circle.visible, 1);
  // The capsule along its height: feet at 256, head at 320.
  EXPECT_EQ(npc->pickShape.capsule.x0, 256);
  EXPECT_EQ(npc->pickShape.capsule.y0, 256);
  EXPECT_EQ(npc->pickShape.capsule.y1, 320);
  EXPECT_EQ(npc->pickShape.capsule.visible, 1);
  EXPECT_TRUE(npc->HasPreciseHitTest());

  // Another level than the pick level: shaped, not offered.
  SharedRef<NpcActor> upstairs = CubeNpc(owner, 1);
  EXPECT_TRUE(upstairs->CollectPick(f));
  EXPECT_EQ(f.candidates.size(), 1u);
  // No model shown: not drawn, so not offered.
  SharedRef<NpcActor> bare = NpcActor::Create(owner, 4);
  bare->UpdateBounds(false);
  EXPECT_FALSE(bare->CollectPick(f));
  EXPECT_FALSE(bare->HasPreciseHitTest());
  EXPECT_EQ(f.candidates.size(), 1u);
}

TEST(ActorPick, TheNpcIsHitOnlyWhereItsTrianglesAre) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  SharedRef<NpcActor> npc = CubeNpc(owner, 0);
  ASSERT_TRUE(npc->CollectPick(f));
  struct Case {
    int32_t x, y;
    bool inShape, hit;
  };
  // The cube covers pixels 224..288 across and 256..320 up.
  for (const Case& c : {Case{256, 300, true, true}, Case{224, 256, true, true}, Case{288, 320, true, true},
                        Case{300, 300, true, false}, Case{256, 250, true, false}, Case{256, 400, false, false}}) {
    EXPECT_EQ(PickShapeContains(npc->pickShape, c.x, c.y, 0), c.inShape) << c.x << "," << c.y;
    PickQuery q = FrontViewQuery(f);
    q.pointX = c.x;
    q.pointY = c.y;
    EXPECT_EQ(npc->HitTestModel(q), c.hit) << c.x << "," << c.y;
  }
  // A probe segment across the cube hits it; one beside it does not.
  PickQuery across = FrontViewQuery(f);
  across.pointMode = false;
  const int32_t through[4] = {200, 300, 320, 300};
  std::copy(through, through + 4, across.segment);
  EXPECT_TRUE(npc->HitTestModel(across));
  PickQuery beside = FrontViewQuery(f);
  beside.pointMode = false;
  const int32_t past[4] = {300, 200, 300, 400};
  std::copy(past, past + 4, beside.segment);
  EXPECT_FALSE(npc->HitTestModel(beside));
  // Moved two hundred units to the right, the cube follows the actor once
  // the next scene pass has placed it.
  npc->transform->position[0] = 200.0f;
  SceneNode::MarkMoved(npc->transform);
  f.candidates.clear();
  ASSERT_TRUE(npc->CollectPick(f));
  PickQuery moved = FrontViewQuery(f);
  moved.pointX = 256;
  moved.pointY = 300;
  EXPECT_FALSE(npc->HitTestModel(moved));
  moved.pointX = 356;
  EXPECT_TRUE(npc->HitTestModel(moved));
}

TEST(ActorPick, ABuiltModelIsHitThroughItsFixedPointPositions) {
  // A built model drops its float positions for the 16-bit records.
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  SharedRef<NpcActor> npc = CubeNpc(owner, 0);
  npc->model.model->QuantisePositions();
  ASSERT_TRUE(npc->model.model->meshes[0]->geometry->positions.empty());
  ASSERT_TRUE(npc->CollectPick(f));
  PickQuery q = FrontViewQuery(f);
  q.pointX = 256;
  q.pointY = 300;
  EXPECT_TRUE(npc->HitTestModel(q));
  EXPECT_EQ(q.projection.points.size(), 8u);
  q = FrontViewQuery(f);
  q.pointX = 300;
  q.pointY = 300;
  EXPECT_FALSE(npc->HitTestModel(q));
}

TEST(ActorPick, AMeshThatIsNotDrawnIsNeverHit) {
  // Model 6 is one cube whose mesh is marked not to draw.
  SharedRef<RenderModel> hidden = test::DecodedTestModel(6);
  ASSERT_EQ(hidden->meshes.size(), 1u);
  PickFrame f = test::FrontViewPickFrame();
  PickQuery q = FrontViewQuery(f);
  q.pointX = 256;
  q.pointY = 260;
  EXPECT_FALSE(ModelHitTest::TestRenderModel(q, Matrix::kIdentity, *hidden, false));
  EXPECT_FALSE(ModelHitTest::TestRenderModel(q, Matrix::kIdentity, *hidden, true));
  // The same point on the drawn cube of model 1.
  SharedRef<RenderModel> cube = test::DecodedTestModel(1);
  EXPECT_TRUE(ModelHitTest::TestRenderModel(q, Matrix::kIdentity, *cube, false));
}

TEST(ActorPick, TheWorkersFilterSendsTheNpcToThePreciseList) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  SharedRef<NpcActor> npc = CubeNpc(owner, 0);
  SharedRef<PlayerActor> player = PlayerActor::Create(owner, 7);
  player->level = 0;
  player->model.model = test::DecodedTestModel(1);
  player->transform->position[0] = -300.0f;
  SceneNode::MarkMoved(player->transform);
  ASSERT_TRUE(npc->CollectPick(f));
  // The player's bounds follow its shown model in its pick step.
  ASSERT_TRUE(player->CollectPick(f));
  ASSERT_EQ(f.candidates.size(), 2u);
  EXPECT_FALSE(player->HasPreciseHitTest());

  PickTask onNpc = test::PointerPickOver(f, 256, 300);
  FilterPickCandidates(onNpc);
  EXPECT_EQ(onNpc.hits, 1);
  ASSERT_EQ(onNpc.precise.size(), 1u);
  EXPECT_EQ(onNpc.precise[0].get(), static_cast<SceneNode*>(npc.get()));
  EXPECT_TRUE(onNpc.others.empty());

  // The player's cube is at pixels 74..138: it has no precise test, so its
  // shape is the hit.
  PickTask onPlayer = onNpc;
  onPlayer.hits = 0;
  onPlayer.precise.clear();
  onPlayer.pointerX = 106;
  FilterPickCandidates(onPlayer);
  EXPECT_EQ(onPlayer.imprecise, 1);
  ASSERT_EQ(onPlayer.others.size(), 1u);
  EXPECT_EQ(onPlayer.others[0].get(), static_cast<SceneNode*>(player.get()));

  // Empty ground between them: nothing.
  PickTask onGround = onNpc;
  onGround.hits = 0;
  onGround.precise.clear();
  onGround.pointerX = 180;
  onGround.pointerY = 100;
  FilterPickCandidates(onGround);
  EXPECT_EQ(onGround.hits, 0);
  EXPECT_TRUE(onGround.precise.empty() && onGround.others.empty());
}

TEST(ActorPick, APileIsShapedRoundItsDrawnModelsAndHitByItsShape) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  // A pile whose two drawn cubes stand 100 units apart: its circle surrounds both, and their union becomes its bounds.
  SharedRef<MultiModelNode> pile = MakeShared<MultiModelNode>(owner, 0, 0, 0, nullptr);
  ASSERT_TRUE(pile);
  EXPECT_FALSE(pile->CollectPick(f)) << "not placed, nothing drawn: not offered";
  // Placed with its node at the world's origin.
  pile->transform->position[0] = pile->transform->position[2] = 0.0f;
  SceneNode::MarkMoved(pile->transform);
  pile->placed = 1;
  for (float x : {-50.0f, 50.0f}) {
    MultiModelEntry e;
    e.model = test::DecodedTestModel(1);
    for (int i = 0; i < 16; i += 5) e.placement[i] = 1.0f;
    e.placement[12] = x;
    pile->drawnEntries.push_back(e);
  }
  ASSERT_TRUE(pile->CollectPick(f));
  ASSERT_EQ(f.candidates.size(), 1u);
  EXPECT_EQ(f.candidates[0].get(), static_cast<SceneNode*>(pile.get()));
  // The union: x -114..114, y 0..128, z -64..64; its sphere's centre (0, 64, 0).
  EXPECT_EQ(pile->pickShape.circle.x, 256);
  EXPECT_EQ(pile->pickShape.circle.y, 288);
  const Aabb& local = pile->transform->localBounds;
  EXPECT_EQ(local.min.x, -114.0f);
  EXPECT_EQ(local.max.x, 114.0f);
  EXPECT_EQ(local.max.y, 128.0f);
  EXPECT_FALSE(pile->HasPreciseHitTest());

  // The shape is the hit: over the pile, and not well beside it.
  struct Case {
    const char* name;
    int32_t x, y;
    int32_t hits;
  };
  for (const Case c : {Case{"over the left cube", 230, 290, 1}, Case{"over the right cube", 282, 300, 1},
                       Case{"far to its side", 420, 290, 0}}) {
    PickTask task = test::PointerPickOver(f, c.x, c.y);
    FilterPickCandidates(task);
    EXPECT_EQ(task.hits, c.hits) << c.name;
    EXPECT_EQ(task.others.size(), static_cast<size_t>(c.hits)) << c.name;
  }
}

TEST(ActorPick, APilesEntryNotPlacedYetLeavesItsBoundsRoundThePlacedOnes) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  PickFrame f = test::FrontViewPickFrame();
  // A placed pile far from the world's origin: one cube placed on it, and a
  // second whose model came before its placement (its items changed since).
  SharedRef<MultiModelNode> pile = MakeShared<MultiModelNode>(owner, 0, 20, 20, nullptr);
  ASSERT_TRUE(pile);
  pile->transform->position[0] = pile->transform->position[2] = 10240.0f;
  pile->transform->position[1] = 0.0f;
  SceneNode::MarkMoved(pile->transform);
  pile->placed = 1;
  MultiModelEntry placed;
  placed.model = test::DecodedTestModel(1);
  for (int i = 0; i < 16; i += 5) placed.placement[i] = 1.0f;
  placed.placement[12] = placed.placement[14] = 10240.0f;
  MultiModelEntry unplaced;
  unplaced.model = test::DecodedTestModel(1);
  pile->drawnEntries = {placed, unplaced};
  pile->CollectPick(f);
  // The placed cube alone, relative to the node: the origin is not in it.
  const Aabb& local = pile->transform->localBounds;
  EXPECT_EQ(local.min.x, -64.0f);
  EXPECT_EQ(local.max.x, 64.0f);
  EXPECT_EQ(local.min.z, -64.0f);
  EXPECT_EQ(local.max.z, 64.0f);
  // Nothing placed: no union, the bounds stay as they were.
  pile->drawnEntries = {unplaced};
  EXPECT_FALSE(pile->CollectPick(f));
  EXPECT_EQ(pile->transform->localBounds.min.x, -64.0f);
}

TEST(ActorPick, LocationsAreShapedFromTheirBoundsAndOfferedOnlyWhenPickable) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  // A location entity showing the cube at the origin, with its definition.
  auto cubeEntity = [&](bool withDefinition, bool withModel) {
    SharedRef<LocationEntity> e = LocationEntity::Create(owner, 0, 104, LocationShapePlacement{}, 0, 0, 0, 0);
    if (withDefinition) e->currentDefinition = e->baseDefinition = MakeShared<LocationDefinitionFacts>();
    if (withModel) {
      e->model.model = test::DecodedTestModel(1);
      TransformNode::SetLocalBounds(e->transform, e->model.model->bounds);
    }
    return e;
  };
  // A batched location's node with the cube's bounds (it has no model of its own).
  auto batched = [&](bool withDefinition, uint8_t hidden, uint8_t secondHidden) {
    SharedRef<StaticLocation> s =
        MakeShared<StaticLocation>(TransformNode::Create(TransformNode::kInlineChildren), owner, 0);
    if (withDefinition) s->definition = MakeShared<LocationDefinitionFacts>();
    s->hidden = hidden;
    s->secondHidden = secondHidden;
    TransformNode::SetLocalBounds(s->transform, Aabb({-64.0f, 0.0f, -64.0f}, {64.0f, 128.0f, 64.0f}));
    return s;
  };
  struct Case {
    const char* name;
    SharedRef<SceneNode> node;
    bool offered;
  };
  const Case cases[] = {
      {"an entity with its definition and model", SharedRef<SceneNode>(cubeEntity(true, true)), true},
      {"an entity waiting for its definition", SharedRef<SceneNode>(cubeEntity(false, true)), false},
      {"an entity without a model (no bounds)", SharedRef<SceneNode>(cubeEntity(true, false)), false},
      {"a batched location", SharedRef<SceneNode>(batched(true, 0, 0)), true},
      {"a hidden batched location", SharedRef<SceneNode>(batched(true, 1, 0)), false},
      {"a batched location hidden the second way", SharedRef<SceneNode>(batched(true, 0, 1)), false},
      {"a batched location without its definition", SharedRef<SceneNode>(batched(false, 0, 0)), false},
  };
  for (const Case& c : cases) {
    PickFrame f = test::FrontViewPickFrame();
    EXPECT_EQ(c.node->CollectPick(f), c.offered) << c.name;
    ASSERT_EQ(f.candidates.size(), c.offered ? 1u : 0u) << c.name;
    if (!c.offered) continue;
    EXPECT_EQ(f.candidates[0].get(), c.node.get()) << c.name;
    // The cube's sphere, as for an actor showing it.
    EXPECT_EQ(c.node->pickShape.circle.x, 256) << c.name;
    EXPECT_EQ(c.node->pickShape.circle.y, 288) << c.name;
    EXPECT_EQ(c.node->pickShape.circle.radius, 55) << c.name;
    EXPECT_TRUE(PickShapeContains(c.node->pickShape, 256, 300, 0)) << c.name;
    EXPECT_FALSE(PickShapeContains(c.node->pickShape, 420, 290, 0)) << c.name;
  }

  // The entity is hit where its model's triangles are, not elsewhere in its shape.
  SharedRef<LocationEntity> crate = cubeEntity(true, true);
  PickFrame f = test::FrontViewPickFrame();
  ASSERT_TRUE(crate->CollectPick(f));
  EXPECT_TRUE(crate->HasPreciseHitTest());
  PickTask task = test::PointerPickOver(f, 256, 300);
  FilterPickCandidates(task);
  ASSERT_EQ(task.precise.size(), 1u);
  EXPECT_EQ(task.precise[0].get(), static_cast<SceneNode*>(crate.get()));
  for (const auto& [x, y, hit] : {std::tuple{256, 300, true}, std::tuple{300, 300, false}}) {
    PickQuery q = FrontViewQuery(f);
    q.pointX = x;
    q.pointY = y;
    EXPECT_EQ(crate->HitTestModel(q), hit) << x << "," << y;
  }
  // One that asks for no precise test is hit by its shape.
  auto rough = MakeShared<LocationDefinitionFacts>();
  rough->noPreciseHit = 1;
  crate->currentDefinition = rough;
  EXPECT_FALSE(crate->HasPreciseHitTest());
}


TEST(ActorPick, ABatchedLocationIsHitOnlyOnItsOwnPartOfTheMergedModel) {
  SharedRef<SceneOwner> owner = MakeShared<PickTestOwner>();
  // Two cubes merged into one model the way the scene build merges the
  // batched locations: the left one's parts tagged with record key 7, the
  // right one's with key 9, 200 units either side of the batch's origin.
  SharedRef<RenderModel> merged = MakePooledModel();
  ASSERT_TRUE(merged);
  for (const auto& [key, dx] : {std::pair{7, -200.0f}, std::pair{9, 200.0f}}) {
    SharedRef<RenderModel> cube = test::DecodedTestModel(1);
    for (MeshHandle& mesh : cube->meshes) {
      for (DrawRecord& r : mesh->drawRecords) r.drawTag = key;
    }
    cube->Translate(dx, 0.0f, 0.0f);
    merged->Append(*cube);
  }
  std::vector<BatchedLocation> records(3);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].key = std::array{7, 9, 11}[i];
    records[i].hasNode = 1;
    records[i].definition = MakeShared<LocationDefinitionFacts>();
  }
  auto batch = MakeShared<LocationBatch>(TransformNode::Create(8), owner, 0, 0, merged, records, false, 0);
  ASSERT_TRUE(batch && batch->records.size() == 3u && batch->records[0].node && batch->records[1].node &&
              batch->records[2].node);
  const SharedRef<StaticLocation> left = batch->records[0].node, right = batch->records[1].node;
  // Key 11 has no part in the merged model.
  const SharedRef<StaticLocation> absent = batch->records[2].node;
  const PickFrame f = test::FrontViewPickFrame();
  struct Case {
    const char* name;
    const SharedRef<StaticLocation>* node;
    int32_t x, y;
    bool hit;
  };
  // Each cube covers 64 pixels across, 100 pixels either side of the centre, 256..320 up.
  const Case cases[] = {
      {"the left cube over its own part", &left, 156, 300, true},
      {"the left cube over the right one's part", &left, 356, 300, false},
      {"the right cube over its own part", &right, 356, 300, true},
      {"the right cube over the left one's part", &right, 156, 300, false},
      {"the left cube between the two", &left, 256, 300, false},
      {"a location with no part of its own", &absent, 156, 300, false},
      {"a location with no part of its own", &absent, 356, 300, false},
  };
  for (const Case& c : cases) {
    PickQuery q = FrontViewQuery(f);
    q.pointX = c.x;
    q.pointY = c.y;
    EXPECT_EQ((*c.node)->HitTestModel(q), c.hit) << c.name;
  }
  // A probe segment across only the right cube finds the right one alone.
  PickQuery across = FrontViewQuery(f);
  across.pointMode = false;
  const int32_t through[4] = {320, 300, 400, 300};
  std::copy(through, through + 4, across.segment);
  EXPECT_TRUE(right->HitTestModel(across));
  EXPECT_FALSE(left->HitTestModel(across));
  // The batch moved: its parts go with it.
  batch->transform->position[0] = 100.0f;
  SceneNode::MarkMoved(batch->transform);
  PickQuery moved = FrontViewQuery(f);
  moved.pointX = 206;
  moved.pointY = 300;
  EXPECT_TRUE(left->HitTestModel(moved));
  moved.pointX = 156 - 40;
  EXPECT_FALSE(left->HitTestModel(moved));
  // Once the batch lets its records go, a node still held elsewhere (a pick
  // list) is no longer hit.
  batch->Release();
  PickQuery after = FrontViewQuery(f);
  after.pointX = 206;
  after.pointY = 300;
  EXPECT_FALSE(left->HitTestModel(after));
}

}  // namespace
}  // namespace hlx
