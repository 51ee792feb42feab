// Map-square scene nodes: requests, rebuilds, fade and hidden upper levels;
// readiness and the loading gate; cell detail and walks; pools and build records.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "scene/ground/MultiModelNode.h"
#include "scene/locations/LocationCell.h"
#include "scene/mapsquare/MapReadiness.h"
#include "scene/mapsquare/SceneBuildRecords.h"
#include "scene/mapsquare/SceneWalks.h"
#include "scene/picking/PointerPicking.h"
#include "scene/mapsquare/WorldObjectPools.h"
#include "scene/node/RoofMask.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

class SquareTestRequest : public AssetRequest {
 public:
  SquareTestRequest() : AssetRequest(kAssetJobSceneBuild, 0) {}
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetPending; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
  void FinishWith(SharedRef<MapSquareSceneResult> r) {
    result = SharedRef<AssetObject>(r);
    state.store(kAssetStateFinished);
  }
};

class SquareTestRequester : public MapSquareSceneRequester {
 public:
  bool HasRoom(int32_t priority) override {
    priorities.push_back(priority);
    return room;
  }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& p, int32_t) override {
    last = MakeShared<SquareTestRequest>();
    targets.push_back(p.stageTarget);
    return SharedRef<AssetRequest>(last);
  }
  bool room = true;
  std::vector<int32_t> priorities;
  std::vector<int32_t> targets;
  SharedRef<SquareTestRequest> last;
};

using SquareTestTiles = test::TiledSceneOwner;

class SquareTestSink : public MapSquareDrawSink {
 public:
  void DrawLevelMesh(MapSquareLevelMesh& mesh) override {
    drawn.push_back(mesh.level);
    lists[mesh.level] = mesh.useAlternative ? mesh.alternativeList : mesh.mainList;
  }
  void DrawSurface(void*) override { ++surfaces; }
  std::vector<int32_t> drawn;
  std::map<int32_t, std::vector<int32_t>> lists;
  int32_t surfaces = 0;
};

std::shared_ptr<MapSquareLevelData> SquareTestLevel(std::vector<MapSquareGroup> groups) {
  auto d = std::make_shared<MapSquareLevelData>();
  d->vertices.assign(9, 1.0f);
  d->indices = {0, 1, 2};
  d->groups = std::move(groups);
  d->bounds = Aabb({0, 0, 0}, {32768, 100, 32768});
  return d;
}

struct SquareNodeFixture : ::testing::Test {
  SharedRef<SquareTestTiles> tiles = MakeShared<SquareTestTiles>();
  MapSquareSceneNode node{TransformNode::Create(8), SharedRef<SceneOwner>(tiles), 2, 3, 0};
  SquareTestRequester requester;
  ~SquareNodeFixture() override { TransformNode::Destroy(node.transform); }
  // Runs one request to its end with the given result.
  bool Load(SharedRef<MapSquareSceneResult> r, uint64_t now = 1000) {
    node.UpdateLoad(requester, 0, true, true, now);
    requester.last->FinishWith(std::move(r));
    return node.UpdateLoad(requester, 0, true, true, now);
  }
};

TEST(MapSquarePriorityTest, ViewAndDistanceClasses) {
  struct Case {
    bool inside;
    int32_t distance;
    bool raising;
    int32_t priority;
  };
  const Case cases[] = {{true, 1, false, 65548}, {true, 2, false, 65546}, {true, 4, false, 65544},
                        {false, 0, false, 65540}, {false, 3, false, 65538}, {false, 5, false, 65536},
                        {false, 2, true, 65536}};
  for (const Case& c : cases) EXPECT_EQ(MapSquareSceneNode::Priority(c.inside, c.distance, c.raising), c.priority);
}

TEST_F(SquareNodeFixture, ResultCodesAndAStageTargetChange) {
  node.stageTarget = 2;
  requester.room = false;
  EXPECT_FALSE(node.UpdateLoad(requester, 0, true, true, 0));
  EXPECT_FALSE(node.request);
  requester.room = true;
  EXPECT_FALSE(node.UpdateLoad(requester, 2, false, true, 0));
  EXPECT_EQ(requester.priorities.back(), 65538);  // stage 6 above target 2: not raising
  // The target changes while the request runs: one more request follows.
  node.stageTarget = 1;
  auto built = MakeShared<MapSquareSceneResult>();
  built->levels = {SquareTestLevel({{0, 1}})};
  requester.last->FinishWith(built);
  EXPECT_FALSE(node.UpdateLoad(requester, 0, true, true, 0));
  EXPECT_FALSE(node.UpdateLoad(requester, 0, true, true, 0));
  EXPECT_EQ(requester.targets, (std::vector<int32_t>{2, 1}));
  // A failed request is dropped; the next call asks again.
  auto failed = MakeShared<MapSquareSceneResult>();
  failed->code = 5;
  requester.last->FinishWith(failed);
  EXPECT_FALSE(node.UpdateLoad(requester, 0, true, true, 0));
  EXPECT_FALSE(node.request);
  // Code 2: nothing to show, done.
  auto nothing = MakeShared<MapSquareSceneResult>();
  nothing->code = 2;
  EXPECT_TRUE(Load(nothing));
  EXPECT_TRUE(node.levelMeshes.empty());
  // Scene definitions not ready: the finished request waits.
  node.UpdateLoad(requester, 0, true, true, 0);
  requester.last->FinishWith(built);
  EXPECT_FALSE(node.UpdateLoad(requester, 0, true, false, 0));
  EXPECT_TRUE(node.request);
}

// A rebuild of a built square: its scene stays drawn, it counts as not
// built, and the next load step asks for the same target again, whose
// result replaces the meshes. A request under way when the rebuild comes is
// given up, so no scene of the old settings lands afterwards.
TEST_F(SquareNodeFixture, ARebuildAsksForTheSameTargetAgainAndKeepsTheSceneMeanwhile) {
  node.stageTarget = 2;
  auto built = MakeShared<MapSquareSceneResult>();
  built->levels = {SquareTestLevel({{0, 1}})};
  ASSERT_TRUE(Load(built, 1000));
  node.stage = node.stageTarget;
  const uint64_t firstFade = node.fadeStart;

  node.RequestRebuild();
  EXPECT_EQ(node.stage, MapSquareSceneNode::kStageRebuild);
  EXPECT_NE(node.stage, node.stageTarget);
  EXPECT_TRUE(node.HasLevelMeshes()) << "the built scene is drawn until the new one replaces it";
  // A rebuild before the next step is the same one.
  node.RequestRebuild();
  EXPECT_FALSE(node.request);

  // The next step asks again; a rebuild while that request runs gives it up.
  EXPECT_FALSE(node.UpdateLoad(requester, 0, true, true, 1100));
  SharedRef<SquareTestRequest> given = requester.last;
  ASSERT_TRUE(given);
  node.RequestRebuild();
  EXPECT_TRUE(given->IsCancelled());
  EXPECT_FALSE(node.request);

  auto again = MakeShared<MapSquareSceneResult>();
  again->levels = {SquareTestLevel({{0, 1}}), SquareTestLevel({{0, 1}})};
  EXPECT_TRUE(Load(again, 1200)) << "the rebuilt scene is the target's";
  EXPECT_EQ(requester.targets, (std::vector<int32_t>{2, 2, 2}));
  ASSERT_EQ(node.levelMeshes.size(), 4u);
  EXPECT_TRUE(node.levelMeshes[1]) << "the new result's meshes";
  EXPECT_GT(node.fadeStart, firstFade);
}

TEST_F(SquareNodeFixture, BoundsAreTheUnionOfTheLevelMeshesAndGoWithThem) {
  node.stageTarget = 0;
  auto r = MakeShared<MapSquareSceneResult>();
  auto low = SquareTestLevel({{0, 1}});
  auto high = SquareTestLevel({{0, 1}});
  high->bounds = Aabb({-10, 50, 4}, {100, 900, 8});
  r->levels = {low, nullptr, high};
  ASSERT_TRUE(Load(r, 1000));
  const Aabb expected({-10, 0, 0}, {32768, 900, 32768});
  for (const Aabb* box : {&node.bounds, &node.transform->localBounds}) {
    EXPECT_EQ(box->min.x, expected.min.x);
    EXPECT_EQ(box->min.y, expected.min.y);
    EXPECT_EQ(box->max.y, expected.max.y);
    EXPECT_EQ(box->max.z, expected.max.z);
  }
  EXPECT_NE(node.transform->Flags() & TransformNode::kHasBounds, 0);
  // A later answer with nothing to show releases the meshes: no bounds are left.
  node.stageTarget = 1;
  auto nothing = MakeShared<MapSquareSceneResult>();
  nothing->code = 2;
  ASSERT_TRUE(Load(nothing));
  EXPECT_TRUE(node.bounds.IsEmpty());
  EXPECT_EQ(node.transform->Flags() & TransformNode::kHasBounds, 0);
}

TEST_F(SquareNodeFixture, RebuildDerivesUpperGridsAndFadesIn) {
  node.stageTarget = 0;
  auto r = MakeShared<MapSquareSceneResult>();
  auto level0 = SquareTestLevel({{0, 1}});
  level0->heightGrid = SquareHeightGrid::Make(5);
  level0->baseGrid = SquareHeightGrid::Make(100);
  r->levels = {level0, nullptr, nullptr, nullptr, SquareTestLevel({})};
  ASSERT_TRUE(Load(r, 1000));
  EXPECT_EQ(node.levelMeshes.size(), 4u);  // the fifth entry never makes a mesh
  EXPECT_TRUE(node.levelMeshes[0]);
  EXPECT_FALSE(node.levelMeshes[1]);
  ASSERT_TRUE(node.heightGrids[1]);
  EXPECT_EQ(node.heightGrids[1]->rows[1][1], 1060);  // base + 960
  EXPECT_EQ(node.heightGrids[1]->rows[0][0], 0);     // border left alone
  EXPECT_EQ(node.heightGrids[2]->rows[5][5], 2020);
  // Fade: -1 at the rebuild, -0.5 after 150 ms, 0 from 300 ms on.
  float m[16] = {};
  MapSquareFrameView view;
  node.UpdateFrame(1150, m, view);
  EXPECT_NEAR(node.fade, -0.5f, 1e-4);
  node.UpdateFrame(1300, m, view);
  EXPECT_FLOAT_EQ(node.fade, 0.0f);
  EXPECT_EQ(node.fading, 0);
  // A result without level data empties the square.
  auto empty = MakeShared<MapSquareSceneResult>();
  EXPECT_TRUE(Load(empty));
  EXPECT_EQ(node.emptySquare, 1);
  for (const auto& mesh : node.levelMeshes) EXPECT_FALSE(mesh);
}

TEST_F(SquareNodeFixture, UpperLevelsHiddenAboveThePlayer) {
  node.stageTarget = 0;
  auto r = MakeShared<MapSquareSceneResult>();
  // Level 2 has a group on a bridge tile (drawn as level 1) and one elsewhere.
  r->levels = {SquareTestLevel({{0, 1}}), SquareTestLevel({{7, 1, 0, 0, 0, 0}}),
               SquareTestLevel({{8, 1, 10, 10, 10, 10}, {9, 1, 20, 20, 20, 20}}), SquareTestLevel({{4, 1}})};
  r->surface = std::make_shared<int>(1);
  ASSERT_TRUE(Load(r));
  node.stage = 0;
  tiles->flags[{1, 2 * 64 + 10, 3 * 64 + 10}] = 2;  // bridge
  MapSquareFrameView view;
  view.currentSquareX = 2;
  view.currentSquareY = 3;
  view.playerLevel = 1;
  view.tiles = tiles.get();
  SquareTestSink sink;
  node.Draw(0x2 | 0xa, 0, view, sink);
  EXPECT_EQ(sink.drawn, (std::vector<int32_t>{0, 1, 2}));  // level 3 has only hidden groups
  EXPECT_EQ(sink.lists[0], (std::vector<int32_t>{0}));
  EXPECT_EQ(sink.lists[1], (std::vector<int32_t>{7, 0}));
  EXPECT_EQ(sink.lists[2], (std::vector<int32_t>{8, 0}));
  EXPECT_EQ(sink.surfaces, 1);
  // Flag 0x1: fixed mode, every list emptied and every level drawn.
  SquareTestSink fixed;
  node.Draw(0x1 | 0xa, 0, view, fixed);
  EXPECT_EQ(fixed.drawn, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(fixed.lists[2].empty());
  // Two squares away no level is hidden, whatever the player's level.
  view.currentSquareX = 0;
  view.playerLevel = 0;
  SquareTestSink far;
  node.Draw(0x2 | 0xa, 0, view, far);
  EXPECT_EQ(far.drawn, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(far.lists[2], (std::vector<int32_t>{8, 9, 0}));
  // Nor is any in a square of a coarser stage.
  view.currentSquareX = 2;
  node.stage = 3;
  SquareTestSink coarse;
  node.Draw(0x2 | 0xa, 0, view, coarse);
  EXPECT_EQ(coarse.drawn, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(PingPongTest, FactorsOverTime) {
  const std::pair<float, float> cases[] = {{0.3f, 0.5f}, {0.1f, 0.5f}, {0.2f, 1.0f}, {0.4f, 0.0f}};
  for (auto [t, f] : cases) EXPECT_NEAR(PingPongFactor(t, 10), f, 1e-4) << t;
  EXPECT_EQ(PingPongFactor(0.3f, 0), 0.0f);
  SharedRef<SceneOwner> none;
  RenderObjectNode node(nullptr, none, 0);
  EXPECT_FALSE(node.IsDrawable());
  EXPECT_EQ(node.kind, 7) << "the render-object node kind";
  EXPECT_EQ(node.worldMatrix[0], 1.0f) << "the identity until its first update";
  EXPECT_EQ(node.worldMatrix[15], 1.0f);
  float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 96, 0, 160, 1};
  node.UpdateFrame(3, moved);
  EXPECT_EQ(node.worldMatrix[12], 96.0f);
  EXPECT_EQ(node.worldMatrix[14], 160.0f);
}

class ReadinessTestMap : public LoadedSquareMap {
 public:
  bool HasMapData() override { return hasData; }
  void Range(int32_t& a, int32_t& b, int32_t& c, int32_t& d) override {
    a = 0;
    b = 0;
    c = 2;
    d = 2;
  }
  const std::vector<std::pair<int32_t, int32_t>>& RequiredSquares() override { return required; }
  bool IsLoaded(int32_t x, int32_t y) override { return x == 1 && y == 1; }
  SceneNode* SceneNodeOf(int32_t, int32_t) override { return node; }
  std::vector<std::pair<int32_t, int32_t>> required;
  SceneNode* node = nullptr;
  bool hasData = true;
};

TEST(MapReadinessTest, RequiredSquaresAndTheLoadingGate) {
  ReadinessTestMap map;
  EXPECT_TRUE(AreRequiredSquaresReady(&map));
  SharedRef<SceneOwner> none;
  SceneNode node(nullptr, none, 6, -1);
  node.stage = 3;
  node.stageTarget = 4;
  map.node = &node;
  map.required = {{1, 1}};
  EXPECT_FALSE(AreRequiredSquaresReady(&map));
  node.stage = 4;
  EXPECT_TRUE(AreRequiredSquaresReady(&map));
  // Every way a required square can keep the gate shut, the first one found
  // deciding: outside the table, not loaded, without a scene node, its node
  // short of its target.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> required;
    bool withNode;
    uint8_t stage;
    bool ready;
  };
  const Case cases[] = {
      {"none required", {}, true, 3, true},
      {"at its target", {{1, 1}, {1, 1}}, true, 4, true},
      {"short of its target", {{1, 1}}, true, 3, false},
      {"without a scene node", {{1, 1}}, false, 4, false},
      {"not loaded", {{1, 1}, {0, 1}}, true, 4, false},
      {"outside the table", {{1, 1}, {3, 1}}, true, 4, false},
      {"west of the table", {{-1, 1}}, true, 4, false},
  };
  for (const Case& c : cases) {
    map.required = c.required;
    map.node = c.withNode ? &node : nullptr;
    node.stage = c.stage;
    EXPECT_EQ(AreRequiredSquaresReady(&map), c.ready) << c.name;
  }
  // The rebuild of the required squares reaches the loaded ones with a map
  // square scene node, and they then count as not ready.
  {
    SharedRef<SceneOwner> owner;
    MapSquareSceneNode square(nullptr, owner, 1, 1, 0);
    square.stage = square.stageTarget = 4;
    map.required = {{1, 1}};
    map.node = &square;
    ASSERT_TRUE(AreRequiredSquaresReady(&map));
    RebuildRequiredSquares(&map);
    EXPECT_EQ(square.stage, MapSquareSceneNode::kStageRebuild);
    EXPECT_FALSE(AreRequiredSquaresReady(&map));
    square.stage = 4;
    map.required = {{0, 1}};  // not loaded
    RebuildRequiredSquares(&map);
    EXPECT_EQ(square.stage, 4);
    map.hasData = false;
    map.required = {{1, 1}};
    RebuildRequiredSquares(&map);
    EXPECT_EQ(square.stage, 4) << "no map data";
    RebuildRequiredSquares(nullptr);
    map.hasData = true;
    // A scene node of another kind has nothing to rebuild.
    map.node = &node;
    node.stage = 4;
    node.stageTarget = 4;
    RebuildRequiredSquares(&map);
    EXPECT_EQ(node.stage, 4);
  }
  map.hasData = false;
  map.required = {{0, 0}};
  EXPECT_TRUE(AreRequiredSquaresReady(&map)) << "no map data";
  EXPECT_TRUE(AreRequiredSquaresReady(nullptr)) << "no map";
  map.hasData = true;
  map.required = {{1, 1}};
  map.node = &node;
  node.stage = 4;
  std::vector<std::pair<int32_t, int32_t>> pending = {{9, 9}};
  std::vector<std::pair<int32_t, int32_t>> offered;
  QueueLoadedSquares(map, pending, [&](int32_t x, int32_t y) { offered.push_back({x, y}); });
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(offered, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));

  LoadGate gate;
  struct Step {
    int32_t progress;
    bool allow;
    uint8_t loading;
  };
  const Step steps[] = {{15, false, 0}, {15, true, 1}, {50, false, 1}, {89, true, 1}, {90, true, 0}, {50, true, 0}};
  gate.counter = 4;
  for (const Step& s : steps) {
    gate.Update(s.progress, s.allow);
    EXPECT_EQ(gate.loading, s.loading) << s.progress;
  }
  EXPECT_EQ(gate.counter, 0);
  EXPECT_EQ(gate.minimum, 0);
}

TEST(CellDetailTest, WindowDistancesAndLimits) {
  SharedRef<SceneOwner> none;
  SquareLocationCells cells(none, nullptr, false);  // 4 x 4 cells of 16 tiles
  for (auto& row : cells.Rows())
    for (LocationCell* c : row) {
      const float x0 = c->firstTileX * 512.0f, z0 = c->firstTileY * 512.0f;
      TransformNode::SetLocalBounds(c->transform, Aabb({x0, 0, z0}, {x0 + 8192, 100, z0 + 8192}));
      c->stageTarget = 9;
    }
  CellDetailSettings s;
  s.distances[0] = 1000;
  s.distances[1] = 5000;
  s.distances[2] = 10000;
  s.distances[3] = 20000;
  s.distances[4] = 40000;
  s.largestTarget = 2;
  EXPECT_EQ(UpdateCellDetail(cells, {100, 50, 100}, 0x8, true, s).cellsWalked, 12);   // columns 1-3
  EXPECT_EQ(UpdateCellDetail(cells, {100, 50, 100}, 0xF, true, s).cellsWalked, 4);    // 1-2 x 1-2
  const CellDetailResult r = UpdateCellDetail(cells, {100, 50, 100}, 0, true, s);
  EXPECT_TRUE(r.nearCell);
  EXPECT_EQ(cells.Rows()[0][0]->stageTarget, 0);      // camera inside
  EXPECT_EQ(cells.Rows()[1][0]->stageTarget, 2);      // 8092 units away
  EXPECT_EQ(cells.Rows()[2][0]->stageTarget, 9);      // between d2 and d3: out of range
  s.mode = 3;
  UpdateCellDetail(cells, {100, 50, 100}, 0, false, s);
  EXPECT_EQ(cells.Rows()[0][0]->stageTarget, 0);      // forced 3 above the largest: out of range, kept
}

// The one stage-target choice the cells and the world's square and block
// detail levels share.
TEST(CellDetailTest, StageTargetByDistanceModeAndLargestTarget) {
  struct Case {
    int32_t distance;
    uint8_t mode, largest;
    int32_t target;
  };
  const Case cases[] = {
      {0, 5, 4, 0},          {999, 5, 4, 0},   {1000, 5, 4, 1},        {19999, 5, 4, 3},
      {39999, 5, 4, 4},      {40000, 5, 4, -1}, {INT32_MAX, 5, 4, -1}, {15000, 5, 2, -1},
      {9999, 5, 2, 2},       {123456, 3, 4, 3}, {0, 3, 2, -1},          {0, 0, 0, 0},
  };
  CellDetailSettings s;
  const uint32_t limits[5] = {1000, 5000, 10000, 20000, 40000};
  for (int32_t i = 0; i < 5; ++i) s.distances[i] = limits[i];
  for (const Case& c : cases) {
    s.mode = c.mode;
    s.largestTarget = c.largest;
    EXPECT_EQ(ChooseStageTarget(c.distance, s), c.target) << c.distance << " " << int(c.mode) << " " << int(c.largest);
  }
  // A point farther away than the integers reach saturates instead of wrapping round to near.
  EXPECT_EQ(CellDistance(Aabb({0, 0, 0}, {10, 10, 10}), Vector3{6.0e9f, 5, 5}), INT32_MAX);
  EXPECT_EQ(CellDistance(Aabb({0, 0, 0}, {10, 10, 10}), Vector3{5, 500, 5}), 0);  // above: horizontal distance only
}

TEST(SceneWalkTest, PickWalkSkipsUnmarkedSubtrees) {
  // The walk offers nodes through the scene node's own pick operation, the
  // one the entities (actors, locations, ground items) implement.
  struct Walked : SceneNode {
    Walked() : SceneNode(TransformNode::Create(8), SharedRef<SceneOwner>(), 0, 0) { ownsTransform = true; }
    bool CollectPick(PickFrame& frame) override {
      ++picks;
      frames.push_back(&frame);
      return true;
    }
    void ClearModels() override { ++clears; }
    int32_t picks = 0, clears = 0;
    std::vector<PickFrame*> frames;
  };
  Walked parent, child;
  TransformNode::AddChild(parent.transform, child.transform);
  parent.transform->viewStamps[kPickMarkIndex] = 5;
  child.transform->viewStamps[kPickMarkIndex] = 5;
  PickFrame frame;
  CollectPickInSubtree(frame, 4, parent.transform);
  EXPECT_EQ(parent.picks, 0);
  CollectPickInSubtree(frame, 5, parent.transform);
  EXPECT_EQ(parent.picks, 1);
  ASSERT_EQ(parent.frames.size(), 1u);
  EXPECT_EQ(parent.frames[0], &frame);
  EXPECT_EQ(child.picks, parent.transform->Flags() & TransformNode::kTraverseChildren ? 1 : 0);
  ClearModelsInSubtree(parent.transform);
  EXPECT_EQ(parent.clears, 1);
  TransformNode::Detach(child.transform);
}

TEST(SceneWalkTest, ClearModelsWalkDropsTheModelsOfEveryPileBelowTheRoot) {
  // Two ground-item piles hang under a root, one of them below the other:
  // the walk reaches both through the scene node's own ClearModels, and
  // each keeps its items (only the models drawn for them go).
  TransformNode* root = TransformNode::Create(TransformNode::kInlineChildren);
  ASSERT_NE(root, nullptr);
  SharedRef<SceneOwner> owner = MakeShared<test::TiledSceneOwner>();
  MultiModelNode top(owner, 0, 1, 1, nullptr), below(owner, 0, 2, 2, nullptr);
  TransformNode::AddChild(root, top.transform);
  TransformNode::AddChild(top.transform, below.transform);
  for (MultiModelNode* pile : {&top, &below}) {
    pile->AddItem(995, 10);
    pile->AddItem(1511, 1);
    ASSERT_EQ(pile->drawnEntries.size(), 2u);
  }
  ClearModelsInSubtree(root);
  for (MultiModelNode* pile : {&top, &below}) {
    EXPECT_TRUE(pile->drawnEntries.empty());
    EXPECT_EQ(pile->entries.size(), 2u);
  }
  TransformNode::Detach(below.transform);
  TransformNode::Detach(top.transform);
  TransformNode::Destroy(root);
}

TEST(WorldPoolsTest, MapSquareNodesBeyondThePoolComeFromTheHeap) {
  SharedRef<SceneOwner> none;
  const int32_t before = MapSquareSceneNodePool::Get().inUse();
  std::vector<SharedRef<MapSquareSceneNode>> nodes;
  for (int32_t i = before; i < kMapSquareSceneNodeSlots + 1; ++i) {
    nodes.push_back(CreateMapSquareSceneNode(nullptr, none, i, 0, 0));
  }
  EXPECT_EQ(MapSquareSceneNodePool::Get().inUse(), kMapSquareSceneNodeSlots);
  nodes.pop_back();  // the heap one: the pool's count stays
  EXPECT_EQ(MapSquareSceneNodePool::Get().inUse(), kMapSquareSceneNodeSlots);
  nodes.clear();
  EXPECT_EQ(MapSquareSceneNodePool::Get().inUse(), before);
}

TEST(SceneBuildRecordsTest, GroupRecordsEffectsAndListEntries) {
  EXPECT_EQ(GroupRecordMap::BucketOf(-1, 7), 1u);
  GroupRecordMap map(7);
  size_t bucket = 0;
  bool added = false;
  SceneGroupRecord& r = map.FindOrAddGroupRecord(-1, bucket, added);
  EXPECT_TRUE(added);
  EXPECT_EQ(bucket, 1u);
  EXPECT_EQ(r.minX, 999);
  EXPECT_EQ(r.maxX, -2);
  map.FindOrAddGroupRecord(-1, bucket, added);
  EXPECT_FALSE(added);
  std::vector<LocationEffectRecord> effects;
  LocationEffectSource l;
  l.strength = 0;
  EXPECT_FALSE(AppendLocationEffectRecord(l, effects));
  l.points = {EffectPoint{1, 2, 3}};
  l.tileX = 5;
  EXPECT_TRUE(AppendLocationEffectRecord(l, effects));
  EXPECT_EQ(effects[0].strength, 0);
  EXPECT_EQ(effects[0].points.size(), 1u);
  EXPECT_FLOAT_EQ(effects[0].x, 5.0f);
  GeometryListEntry e;
  EXPECT_EQ(e.words[0], 0xFFFFFFFFu);
  EXPECT_EQ(e.words[7], 1u);
}

}  // namespace
}  // namespace hlx
