#include <gtest/gtest.h>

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

TEST(WorldSceneNodes, NoRequesterMakesNoSceneNodes) {
  World world(WorldServices{}, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  world.Update(1, focus, world.viewFlags);
  ASSERT_TRUE(world.Cells().GetCell(5, 5).node);
  EXPECT_FALSE(world.Cells().GetCell(5, 5).node->sceneNode);
}

}  // namespace
}  // namespace hlx
