#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/update/World.h"

namespace hlx {
namespace {

class WorldSceneRequest : public AssetRequest {
 public:
  WorldSceneRequest() : AssetRequest(kAssetJobSceneBuild, 0) {}
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetPending; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
};

class WorldSceneRequester : public MapSquareSceneRequester {
 public:
  bool HasRoom(int32_t) override { return true; }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& p, int32_t) override {
    squares.insert({p.squareX, p.squareY});
    return SharedRef<AssetRequest>(MakeShared<WorldSceneRequest>());
  }
  std::set<std::pair<int32_t, int32_t>> squares;
};

TEST(WorldSceneNodes, BuiltSquaresGetTheirSceneNodeAndLoseItOnRelease) {
  WorldSceneRequester requester;
  WorldServices services;
  services.sceneRequests = &requester;
  World world(services, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  world.Update(1, focus, world.viewFlags);
  const MapSquareNode* node = world.Cells().GetCell(5, 5).node.get();
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->sceneNode);
  EXPECT_EQ(node->sceneNode->squareX, 5);
  EXPECT_EQ(node->sceneNode->squareY, 5);
  EXPECT_FLOAT_EQ(node->sceneNode->transform->position[0], 5 * 32768.0f);
  EXPECT_TRUE(requester.squares.count({5, 5}));
  EXPECT_TRUE(node->sceneNode->request);  // one request in flight, read once finished

  // Far away: the square and its scene node go.
  SharedRef<MapSquareSceneNode> kept = node->sceneNode;
  const float far[3] = {15 * 32768.0f + 20000, 0.0f, 15 * 32768.0f + 20000};
  world.Update(2, far, world.viewFlags);
  EXPECT_FALSE(world.Cells().GetCell(5, 5).node);
  EXPECT_TRUE(world.Cells().GetCell(15, 15).node->sceneNode);
  EXPECT_FALSE(kept->HasLevelMeshes());
}

// A request that has finished with "nothing to build" at once.
class WorldSceneDoneRequest : public AssetRequest {
 public:
  WorldSceneDoneRequest() : AssetRequest(kAssetJobSceneBuild, 0) {
    auto done = MakeShared<MapSquareSceneResult>();
    done->code = MapSquareSceneResult::kNothing;
    result = done;
    state.store(kAssetStateFinished);
  }
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetPending; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
};

class WorldSceneCountingRequester : public MapSquareSceneRequester {
 public:
  bool HasRoom(int32_t) override { return true; }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& p, int32_t) override {
    ++submitted[{p.squareX, p.squareY}];
    return SharedRef<AssetRequest>(MakeShared<WorldSceneDoneRequest>());
  }
  std::map<std::pair<int32_t, int32_t>, int> submitted;
};

// A square whose scene is in place at the wanted level is not built again on
// later updates; a new wanted level asks for one more build.
TEST(WorldSceneNodes, ASquaresSceneIsBuiltOnceForTheLevelItWants) {
  WorldSceneCountingRequester requester;
  WorldServices services;
  services.sceneRequests = &requester;
  World world(services, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  for (uint32_t tick = 1; tick <= 10; ++tick) world.Update(tick, focus, world.viewFlags);
  MapSquareNode* node = world.Cells().GetCell(5, 5).node.get();
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->sceneNode);
  EXPECT_EQ((requester.submitted[{5, 5}]), 1) << "built once, then kept";
  EXPECT_EQ(node->sceneNode->stage, node->sceneNode->stageTarget);
  EXPECT_FALSE(node->sceneNode->request);
  node->sceneNode->stage = 6;  // as a changed wanted level leaves it
  world.Update(11, focus, world.viewFlags);
  EXPECT_EQ((requester.submitted[{5, 5}]), 2);
  world.Update(12, focus, world.viewFlags);
  EXPECT_EQ((requester.submitted[{5, 5}]), 2);
}

TEST(WorldSceneNodes, NoRequesterMakesNoSceneNodes) {
  World world(WorldServices{}, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  world.Update(1, focus, world.viewFlags);
  ASSERT_TRUE(world.Cells().GetCell(5, 5).node);
  EXPECT_FALSE(world.Cells().GetCell(5, 5).node->sceneNode);
}

}  // namespace
}  // namespace hlx
