// Roofs over the local player in the running client: while the player
// stands in the test world's house the world view marks the roofed region
// around it, and the frame's submission leaves the house's upper-level
// location out; when the player walks out into the open it is drawn again.
// A camera scripted away from the player hides only the roofs on its own
// line of sight.
#include <cstdint>
#include <string>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "app/login/LoginController.h"
#include "lighting/scene/Scene.h"
#include "renderer/views/SceneView.h"
#include "scene/actors/Actor.h"
#include "scene/locations/LocationBatch.h"
#include "scene/locations/LocationSubmission.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/RoofRemovalSetting.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// The house of the test world's squares: roofed tiles of level 0 (square-local).
bool InRoofTestHouse(int32_t x, int32_t y) {
  const int32_t lx = x & 63, ly = y & 63;
  return lx >= 40 && lx <= 45 && ly >= 10 && ly <= 14;
}

// An upper-level location of the house, merged into a batch the views draw.
struct HouseRoofPiece {
  MergedLocationObject* batch = nullptr;
  int32_t key = 0, x = 0, y = 0;
};

// Every location block of the squares near the player, with its merged batches.
template <class Visit>
void ForEachNearBlock(World& world, Visit&& visit) {
  for (const NearSquare& near : world.NearSquares()) {
    const MapCell& cell = world.Cells().GetCell(near.x, near.y);
    if (!cell.node) continue;
    for (const SharedRef<LocationBlock>& block : cell.node->blocks) {
      if (!block) continue;
      std::vector<MergedLocationObject*> batches;
      for (const LocationLevelSlot& slot : block->slots) {
        for (const SharedRef<LocationBatch>& model : slot.models) {
          if (auto* batch = dynamic_cast<MergedLocationObject*>(model.get())) batches.push_back(batch);
        }
      }
      visit(*block, batches);
    }
  }
}

bool FindHouseRoofPiece(World& world, HouseRoofPiece& out) {
  bool found = false;
  ForEachNearBlock(world, [&](LocationBlock&, const std::vector<MergedLocationObject*>& batches) {
    for (MergedLocationObject* batch : batches) {
      if (found || !batch->mergedModel || batch->mergedModel->buildStage != 4) continue;
      for (const BatchedLocation& r : batch->records) {
        if (r.level < 1 || !InRoofTestHouse(r.x, r.y)) continue;
        out = HouseRoofPiece{batch, r.key, r.x, r.y};
        found = true;
        break;
      }
    }
  });
  return found;
}

// What the squares hold in the house, for a failure message.
std::string HouseLocationsSeen(World& world) {
  std::string seen;
  ForEachNearBlock(world, [&](LocationBlock& block, const std::vector<MergedLocationObject*>& batches) {
    for (MergedLocationObject* batch : batches) {
      for (const BatchedLocation& r : batch->records) {
        if (!InRoofTestHouse(r.x, r.y)) continue;
        seen += " batch record id " + std::to_string(r.id) + " level " + std::to_string(r.level) + " stage " +
                std::to_string(batch->mergedModel ? batch->mergedModel->buildStage : -1) + ";";
      }
    }
    for (const SharedRef<LocationEntity>& e : block.standaloneEntities) {
      if (e && InRoofTestHouse(e->x, e->y)) seen += " standalone id " + std::to_string(e->id) + ";";
    }
  });
  return seen;
}

bool RoofPieceLeftOut(const HouseRoofPiece& piece) {
  const KeyedFlagEntry* e = piece.batch->maps[0].Find(piece.key);
  return e != nullptr && (e->flagsA & 2) != 0;
}

TEST_F(HostCensus, RoofOverThePlayerIsLeftOutWhileThePlayerStandsUnderIt) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  // Roofs are removed around the player and the camera's line of sight.
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 2));
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();

  HouseRoofPiece piece;
  ASSERT_TRUE(Client().RunUntil([&] { return FindHouseRoofPiece(world, piece); }, 120))
      << "the test world's house has no built upper-level location (" << HouseLocationsSeen(world) << ")";
  ASSERT_NE(Members().entities, nullptr);
  ASSERT_NE(Inside(App()).signInSession.loginController, nullptr);
  const SharedRef<PlayerActor>& player =
      Members().entities->players.Find(Inside(App()).signInSession.loginController->account.localPlayerIndex);
  ASSERT_TRUE(player);
  const Vector3 outside = SceneNode::GetWorldPosition(player->transform);
  ASSERT_FALSE(InRoofTestHouse(static_cast<int32_t>(outside.x / 512.0f), static_cast<int32_t>(outside.z / 512.0f)));

  // Out in the open the piece is drawn.
  const uint64_t start = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber > start + 2; }, 30));
  EXPECT_FALSE(RoofPieceLeftOut(piece)) << "the roof is drawn while the player is outside";

  // The player is put at (x, z); true once the frames leave the piece out
  // (or draw it) as `leftOut` says.
  const auto moveUntil = [&](float x, float z, bool leftOut) {
    player->MoveTo(Step{0, x, 0.0f, z}, true);
    return Client().RunUntil([&] { return RoofPieceLeftOut(piece) == leftOut; }, 60);
  };

  // The player stands under the roof: its region is marked and the piece left out.
  ASSERT_TRUE(moveUntil(static_cast<float>(piece.x * 512 + 256), static_cast<float>(piece.y * 512 + 256), true))
      << "the roof over the player was still drawn";
  EXPECT_GT(world.roofMask.markedCount, 0);
  EXPECT_TRUE(world.roofMask.IsTileMarked(*Members().entities->world, 1, piece.x, piece.y));
  const uint64_t under = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber > under + 3; }, 30));
  EXPECT_TRUE(RoofPieceLeftOut(piece)) << "the roof stays out while the player stands under it";

  // A scripted camera that looks at the house from the open ground north of
  // it, its line of sight crossing no roof, hides only the first roof on
  // that line and not the region round the player: the roof over the player
  // is drawn again until the camera comes back to the player.
  ASSERT_NE(Members().cameraSystem, nullptr);
  CameraSystem& cameras = *Members().cameraSystem;
  const int32_t houseNorth = piece.y - (piece.y & 63) + 14;
  const int32_t lookX = piece.x * 512 + 256, lookZ = (houseNorth + 3) * 512 + 256;
  ASSERT_TRUE(cameras.LookAt(lookX, lookZ, 0, 100, 100, 1));
  ASSERT_TRUE(cameras.MoveTo(lookX, lookZ + 8 * 512, 1500, 100, 100));
  EXPECT_TRUE(cameras.RoofStopsAtFirst());
  EXPECT_TRUE(Client().RunUntil([&] { return !RoofPieceLeftOut(piece); }, 60))
      << "the roof over the player stayed out while the camera was scripted away";
  EXPECT_EQ(world.roofMask.markedCount, 0);
  cameras.Reset(false);
  EXPECT_FALSE(cameras.RoofStopsAtFirst());
  EXPECT_TRUE(Client().RunUntil([&] { return RoofPieceLeftOut(piece); }, 60))
      << "the roof over the player did not go again once the camera followed the player";

  // Walking out brings it back.
  ASSERT_TRUE(moveUntil(outside.x, outside.z, false))
      << "the roof did not come back once the player left the house";
}

// A script's roof removal over the chosen one (the options keep theirs) is
// what the world view draws by, and -1 gives the chosen one back.
TEST_F(HostCensus, AScriptsRoofRemovalOverTheChosenOneReachesTheWorldView) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  const int32_t chosen = settings.Get(GraphicsSettingId::RemoveRoof).GetValue();
  const auto drawn = [&] {
    const uint64_t start = holder->frameNumber;
    return Client().RunUntil([&] { return holder->frameNumber > start + 2; }, 30);
  };
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 0));
  ASSERT_TRUE(drawn());
  ASSERT_GE(world.view.playerLevel, 0) << "the view has the local player";
  const int32_t playerLevel = world.view.playerLevel;
  struct Case {
    int32_t value;       // the script's value
    uint8_t roofMode2;   // roofs hidden round the player and the camera's line
    int32_t levelLimit;  // the highest level drawn (4: all of them)
  };
  const Case cases[] = {{2, 1, 4}, {1, 0, playerLevel}, {3, 0, -1}, {-1, 0, 4}};
  for (const Case& c : cases) {
    ASSERT_TRUE(test::OverrideRemoveRoof(App(), c.value)) << c.value;
    ASSERT_TRUE(drawn());
    EXPECT_EQ(world.view.roofMode2, c.roofMode2) << "the script's roof removal " << c.value;
    if (c.levelLimit >= 0) {
      EXPECT_EQ(world.view.visibleLevelLimit, c.levelLimit) << "the script's roof removal " << c.value;
    }
    EXPECT_EQ(settings.Get(GraphicsSettingId::RemoveRoof).GetValue(), 0) << "the chosen roof removal stays";
  }
  // The options' choice changes the view at once as well.
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), 1));
  ASSERT_TRUE(drawn());
  EXPECT_EQ(world.view.visibleLevelLimit, playerLevel) << "the chosen roof removal 1";
  ASSERT_TRUE(test::ChooseRemoveRoof(App(), chosen));
  ASSERT_TRUE(drawn());
}

}  // namespace
}  // namespace hlx
