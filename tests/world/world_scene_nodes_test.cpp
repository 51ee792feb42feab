#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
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

// A request that has finished at once: with "nothing to build", or, as a
// build with no source squares ends, without a result.
class WorldSceneDoneRequest : public AssetRequest {
 public:
  explicit WorldSceneDoneRequest(bool withResult = true) : AssetRequest(kAssetJobSceneBuild, 0) {
    if (withResult) {
      auto done = MakeShared<MapSquareSceneResult>();
      done->code = MapSquareSceneResult::kNothing;
      result = done;
    }
    state.store(kAssetStateFinished);
  }
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetPending; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
};

// Each square's requests counted, and its last parameters kept.
class WorldSceneCountingRequester : public MapSquareSceneRequester {
 public:
  bool HasRoom(int32_t) override { return true; }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& p, int32_t) override {
    ++submitted[{p.squareX, p.squareY}];
    last[{p.squareX, p.squareY}] = p;
    return SharedRef<AssetRequest>(MakeShared<WorldSceneDoneRequest>());
  }
  std::map<std::pair<int32_t, int32_t>, int> submitted;
  std::map<std::pair<int32_t, int32_t>, MapSquareSceneParameters> last;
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

// Requests that finish with "nothing to build" at once while `finish` holds,
// and stay under way otherwise; each is kept to be looked at.
class WorldSceneHeldRequester : public MapSquareSceneRequester {
 public:
  bool HasRoom(int32_t) override { return true; }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters&, int32_t) override {
    SharedRef<AssetRequest> request = finish ? SharedRef<AssetRequest>(MakeShared<WorldSceneDoneRequest>())
                                             : SharedRef<AssetRequest>(MakeShared<WorldSceneRequest>());
    made.push_back(request);
    return request;
  }
  bool finish = true;
  std::vector<SharedRef<AssetRequest>> made;
};

// The scene in place wanted again while the build of another level is still
// under way: the build is given up and the scene counts as in place, with no
// request left that nothing would ever read. A square whose level changes
// there and back (a focus that leaves and comes back, as on a new login)
// would otherwise keep its request for good, and count as loading.
TEST(WorldSceneNodes, ABuildOfALevelNoLongerWantedIsGivenUp) {
  WorldSceneHeldRequester requester;
  WorldServices services;
  services.sceneRequests = &requester;
  World world(services, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  for (uint32_t tick = 1; tick <= 10; ++tick) world.Update(tick, focus, world.viewFlags);
  MapSquareNode* node = world.Cells().GetCell(5, 5).node.get();
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->sceneNode);
  MapSquareSceneNode& scene = *node->sceneNode;
  ASSERT_EQ(scene.stage, scene.stageTarget);
  ASSERT_FALSE(scene.request);
  const uint8_t inPlace = scene.stage;
  // Another level wanted: its build starts and stays under way.
  requester.finish = false;
  scene.stage = static_cast<uint8_t>(inPlace == 0 ? 1 : 0);
  world.Update(11, focus, world.viewFlags);
  ASSERT_TRUE(scene.request) << "the other level's build is under way";
  const SharedRef<AssetRequest> underWay = scene.request;
  // The level in place is the one wanted again.
  scene.stage = inPlace;
  world.Update(12, focus, world.viewFlags);
  EXPECT_FALSE(scene.request) << "no request is left over the scene in place";
  EXPECT_TRUE(underWay->IsCancelled()) << "the build no longer wanted is given up";
  const size_t made = requester.made.size();
  world.Update(13, focus, world.viewFlags);
  EXPECT_EQ(requester.made.size(), made) << "the scene in place is kept, not built again";
}

// A square the region shows through its chunk grid draws the region's
// ground, as its ground heights and tile flags are: its scene is built from
// the squares and chunks the region names (levels 0 and 1 of square
// (10, 12), one of them turned), and built again when the region names
// other chunks; a square showing its own ground is built from its own.
TEST(WorldSceneNodes, ASquareShownThroughARegionIsBuiltFromTheRegionsChunksAndAgainWhenTheyChange) {
  WorldSceneCountingRequester requester;
  WorldServices services;
  services.sceneRequests = &requester;
  World world(services, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  for (uint32_t tick = 1; tick <= 10; ++tick) world.Update(tick, focus, world.viewFlags);
  ASSERT_EQ((requester.submitted[{5, 5}]), 1);
  EXPECT_FALSE((requester.last[{5, 5}].sourceA)) << "a square of its own ground";

  RegionRebuild region;
  region.rebuildMode = 5;
  region.baseChunkX = 4 * 8;
  region.baseChunkY = 4 * 8;
  for (auto& level : region.chunkGrid) level.assign(24, std::vector<int32_t>(24, -1));
  for (int32_t level = 0; level < 2; ++level) {
    for (int32_t i = 0; i < 24; ++i) {
      for (int32_t j = 0; j < 24; ++j) {
        // Chunk (32 + i, 32 + j) shows chunk (80 + i % 8, 96 + j % 8) of square (10, 12).
        region.chunkGrid[static_cast<size_t>(level)][static_cast<size_t>(i)][static_cast<size_t>(j)] =
            (level << 24) | ((80 + i % 8) << 14) | ((96 + j % 8) << 3) | (i == 8 && j == 8 ? 1 << 1 : 0);
      }
    }
  }
  ASSERT_TRUE(world.ApplyRegionRebuild(region));
  for (uint32_t tick = 11; tick <= 20; ++tick) world.Update(tick, focus, world.viewFlags);
  ASSERT_EQ((requester.submitted[{5, 5}]), 2) << "the square's scene is built again for the region";
  const SharedRef<MapSquareArea> area = DynamicRefCast<MapSquareArea>(requester.last[{5, 5}].sourceA);
  ASSERT_TRUE(area) << "the scene request names the region's squares";
  EXPECT_EQ(area->squares, (std::vector<std::pair<int32_t, int32_t>>{{10, 12}}));
  ASSERT_TRUE(area->layout) << "and the chunks it takes from them";
  // Own chunk (1, 1) of square (5, 5) is region chunk (40, 40): chunk (80, 96), turned.
  const TerrainChunkCell& turned = area->layout->levels[1][1][1];
  EXPECT_EQ(turned.sourceLevel, 1);
  EXPECT_EQ(turned.sourceChunkX, 80);
  EXPECT_EQ(turned.sourceChunkZ, 96);
  EXPECT_EQ(turned.rotation, 1);
  EXPECT_EQ(area->layout->levels[2][1][1].sourceLevel, -1) << "no chunk named on level 2";

  // The same region again: nothing to build again.
  EXPECT_FALSE(world.ApplyRegionRebuild(region));
  for (uint32_t tick = 21; tick <= 25; ++tick) world.Update(tick, focus, world.viewFlags);
  EXPECT_EQ((requester.submitted[{5, 5}]), 2);
  // Another chunk on level 1: built again, from the new chunks.
  region.chunkGrid[1][8][8] = (1 << 24) | (81 << 14) | (97 << 3);
  ASSERT_TRUE(world.ApplyRegionRebuild(region));
  for (uint32_t tick = 26; tick <= 35; ++tick) world.Update(tick, focus, world.viewFlags);
  EXPECT_EQ((requester.submitted[{5, 5}]), 3);
  const SharedRef<MapSquareArea> again = DynamicRefCast<MapSquareArea>(requester.last[{5, 5}].sourceA);
  ASSERT_TRUE(again && again->layout);
  EXPECT_EQ(again->layout->levels[1][1][1].sourceChunkX, 81);
  EXPECT_EQ(again->layout->levels[1][1][1].rotation, 0);
}

// Requests as the asset pool finishes them: a square with no source
// squares to build from (an area naming none) ends without a result, any
// other with "nothing to build". Each square's requests are counted.
class WorldSceneAreaRequester : public MapSquareSceneRequester {
 public:
  // Every request it takes is finished at once, so none waits for room.
  bool HasRoom(int32_t) override { return true; }
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& p, int32_t) override {
    ++submitted[{p.squareX, p.squareY}];
    const SharedRef<MapSquareArea> area = DynamicRefCast<MapSquareArea>(p.sourceA);
    return SharedRef<AssetRequest>(MakeShared<WorldSceneDoneRequest>(!(area && area->squares.empty())));
  }
  std::map<std::pair<int32_t, int32_t>, int> submitted;
};

// A square the region shows through a chunk grid that names none of its
// chunks (the region leaves it out) has nothing to build: its scene counts
// as in place, empty, and is not asked for again frame after frame, while
// the squares the region names are built once from their chunks; naming its
// chunks later builds it.
TEST(WorldSceneNodes, ASquareTheRegionNamesNoChunkOfIsInPlaceEmptyAndNotAskedForAgain) {
  WorldSceneAreaRequester requester;
  WorldServices services;
  services.sceneRequests = &requester;
  World world(services, 0, 0, 20, 20, 0, 0);
  const float focus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};
  for (uint32_t tick = 1; tick <= 10; ++tick) world.Update(tick, focus, world.viewFlags);
  RegionRebuild region;
  region.rebuildMode = 5;
  region.baseChunkX = 4 * 8;
  region.baseChunkY = 4 * 8;
  for (auto& level : region.chunkGrid) level.assign(24, std::vector<int32_t>(24, -1));
  // The region names chunks inside square (5, 5) alone, each showing a chunk
  // of square (10, 12); none lies in the ring of chunks round any of its
  // eight neighbours. Later it names those of square (5, 6) too.
  const auto name = [&](bool alsoAbove) {
    for (int32_t i = 0; i < 24; ++i) {
      for (int32_t j = 0; j < 24; ++j) {
        const bool inside = i >= 9 && i <= 14 && j >= 9 && j <= 14;
        const bool above = alsoAbove && i / 8 == 1 && j / 8 == 2;
        region.chunkGrid[0][static_cast<size_t>(i)][static_cast<size_t>(j)] =
            inside || above ? ((80 + i % 8) << 14) | ((96 + j % 8) << 3) : -1;
      }
    }
  };
  name(false);
  ASSERT_TRUE(world.ApplyRegionRebuild(region));
  const std::map<std::pair<int32_t, int32_t>, int> before = requester.submitted;
  for (uint32_t tick = 11; tick <= 40; ++tick) world.Update(tick, focus, world.viewFlags);
  const MapSquareNode* left = world.Cells().GetCell(5, 6).node.get();
  ASSERT_TRUE(left != nullptr && left->sceneNode);
  const SharedRef<MapSquareArea> area = DynamicRefCast<MapSquareArea>(left->sceneNode->sourceA);
  ASSERT_TRUE(area) << "the square is shown through the region";
  EXPECT_TRUE(area->squares.empty()) << "and the region names none of its chunks";
  const auto madeSince = [&](std::pair<int32_t, int32_t> square) {
    const auto was = before.find(square);
    return requester.submitted[square] - (was != before.end() ? was->second : 0);
  };
  EXPECT_LE(madeSince({5, 6}), 1) << "asked for once at most over 30 frames, not every frame";
  EXPECT_EQ(left->sceneNode->stage, left->sceneNode->stageTarget) << "its scene counts as in place";
  EXPECT_FALSE(left->sceneNode->request);
  EXPECT_FALSE(left->sceneNode->HasLevelMeshes());
  EXPECT_EQ(madeSince({5, 5}), 1) << "a square the region names is built once from its chunks";
  // The region names the square's chunks: its scene is built.
  name(true);
  ASSERT_TRUE(world.ApplyRegionRebuild(region));
  for (uint32_t tick = 41; tick <= 50; ++tick) world.Update(tick, focus, world.viewFlags);
  const SharedRef<MapSquareArea> named = DynamicRefCast<MapSquareArea>(left->sceneNode->sourceA);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->squares, (std::vector<std::pair<int32_t, int32_t>>{{10, 12}}));
  EXPECT_GE(madeSince({5, 6}), 1);
  EXPECT_LE(madeSince({5, 6}), 2);
  EXPECT_EQ(left->sceneNode->stage, left->sceneNode->stageTarget);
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
