// The scene stands on the client's one world: an in-process client whose
// world update builds the test world's square (50, 50) from its cache on the
// asset workers answers the scene's ground (heights and tile flags) from
// that world, so a ground-item pile that a packet puts on the square stands
// at the ground's height of its tile after the tick, not at 0. Before the
// world exists no height is known and the pile waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "app/init/world/WorldWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "cache/ArchiveSet.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestWorldCache.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

class GroundWorldApp final : public ClientApplication {
 public:
  explicit GroundWorldApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

// The asset workers and archives the client's world builds its squares with.
class GroundWorldAssets final : public TickAssetPool {
 public:
  GroundWorldAssets(ArchiveSet& cache, AssetWorkerPool& pool) : cache_(cache), pool_(pool) {}
  void PumpMainThread() override { pool_.Update(); }
  AssetWorkerPool* WorkerPool() override { return &pool_; }
  ArchiveSet* Archives() override { return &cache_; }

 private:
  ArchiveSet& cache_;
  AssetWorkerPool& pool_;
};

// The client uses the session's cache manager, which the session keeps
// owning (and ticking): the client lets go of it before it goes.
struct BorrowedManager {
  BorrowedManager(test::DefinitionSession& session, ClientApplication& a) : app(a) {
    Inside(app).cacheUpdate.cacheManager.reset(session.manager.get());
  }
  ~BorrowedManager() { (void)Inside(app).cacheUpdate.cacheManager.release(); }
  ClientApplication& app;
};

int32_t RunGroundPacket(PacketDecoderSet& decoders, int32_t opcode, const std::vector<uint8_t>& bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  std::memcpy(payload.Data(), bytes.data(), bytes.size());
  return decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr).code;
}

TEST(WorldGround, AGroundItemPileStandsOnTheGroundOfTheClientsWorld) {
  test::TestWorldSession testWorld;
  ASSERT_TRUE(testWorld.Start());
  std::unique_ptr<test::DefinitionSession>& session = testWorld.session;
  {
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    {
      ManualClock clock;
      GroundWorldApp app{clock};
      BorrowedManager borrowed(*session, app);
      Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
      Inside(app).subsystems.assets = std::make_unique<GroundWorldAssets>(cache, pool);
      app.InitClient();
      ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->entities &&
                  Inside(app).clientMembers->world && Inside(app).clientMembers->groundItems);
      ClientEntities& entities = *Inside(app).clientMembers->entities;
      ClientWorld& clientWorld = *Inside(app).clientMembers->world;
      ClientGroundItems& items = *Inside(app).clientMembers->groundItems;
      SceneOwner& scene = *entities.world;

      // The tile the packets below put the pile on, and the point the pile stands at.
      constexpr int32_t kTileX = 3210, kTileY = 3211;
      constexpr int32_t kAtX = kTileX * 512 + 256, kAtZ = kTileY * 512 + 256;
      float height = -1.0f;
      EXPECT_EQ(scene.GetGroundHeight(height, 0, kAtX, kAtZ), SceneStatus::Pending) << "no world yet";
      EXPECT_EQ(scene.GetTileFlags(0, kTileX, kTileY), -1);

      // The game: the map area at 3200, the ground items' area, the client in the game.
      EntityWorld& packets = Inside(app).gameProtocol.protocolClient->entities;
      packets.mapLoaded = true;
      packets.mapBaseX = packets.mapBaseY = 3200;
      packets.mapSizeTiles = 104;
      GroundItemPiles& piles = packets.objects.groundItems;
      piles.minX = piles.minY = 3200;
      piles.maxX = piles.maxY = 3304;
      Inside(app).clientState.Set(ClientState::kInGame);
      entities.world->inGame = true;  // as the game tick sets it
      Connection game, lobby;
      PacketDecoderSet decoders(*Inside(app).gameProtocol.protocolClient, game, lobby);
      decoders.enteredGame = true;

      // The client's world builds the square around the tile.
      World* world = clientWorld.Prepare();
      ASSERT_NE(world, nullptr);
      clientWorld.ApplyRegion(test::WorldLocationRegion());
      const float focus[3] = {static_cast<float>(kAtX), 0.0f, static_cast<float>(kAtZ)};
      int32_t expected = 0;
      const auto built = [&] { return world->GroundHeightAt(0, kAtX, kAtZ, expected); };
      EXPECT_EQ(scene.GetGroundHeight(height, 0, kAtX, kAtZ), SceneStatus::Pending) << "the square is not built";
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!built() && std::chrono::steady_clock::now() < limit) {
        session->Tick();
        pool.Update();
        world->Update(1, focus, world->viewFlags);
      }
      ASSERT_TRUE(built()) << "square (50, 50) never got its ground";
      ASSERT_NE(expected, 0) << "the test world's ground is not flat there";

      // The scene side answers from the same world.
      ASSERT_EQ(scene.GetGroundHeight(height, 0, kAtX, kAtZ), SceneStatus::Done);
      EXPECT_EQ(height, static_cast<float>(expected));
      EXPECT_EQ(scene.GetTileFlags(0, kTileX, kTileY), world->TileFlags().GetTileFlags(0, kTileX, kTileY));
      EXPECT_EQ(scene.GetGroundHeight(height, 0, -5.0f, kAtZ), SceneStatus::Failed) << "off the world";
      EXPECT_EQ(scene.GetGroundHeight(height, 4, kAtX, kAtZ), SceneStatus::Failed) << "no such level";

      // The scene's ground map is the world's: a location's ground step
      // raised through it lifts what a ground-following lookup (kind 1)
      // answers there, and leaves the plain ground as it was.
      WorldMap* map = scene.GetGroundMap();
      ASSERT_EQ(map, &world->GroundMap());
      map->RaiseGround(0, kTileX, kTileY, 1, 1, 40, 0);
      int32_t raised = 0;
      EXPECT_EQ(map->GetGroundHeight(raised, 0, kAtX, kAtZ, 1, 0), SceneStatus::Done);
      EXPECT_EQ(raised, expected + 40);
      ASSERT_EQ(scene.GetGroundHeight(height, 0, kAtX, kAtZ), SceneStatus::Done);
      EXPECT_EQ(height, static_cast<float>(expected));
      map->LowerGround(0, kTileX, kTileY, 1, 1, 40, 0);
      EXPECT_EQ(map->GetGroundHeight(raised, 0, kAtX, kAtZ, 1, 0), SceneStatus::Done);
      EXPECT_EQ(raised, expected);

      // Zone (3208, 3208) on level 0, then 3 x item 995 at its tile (2, 3); the tick makes the pile.
      ASSERT_EQ(RunGroundPacket(decoders, 28, {0, 129, 255}), 0);
      ASSERT_EQ(RunGroundPacket(decoders, 12, {0x23, 0, 131, 0xE3, 0x03}), 0);
      RunClientWorldTick(app.WorldTickParts(), 2);
      MultiModelNode* pile = items.NodeAt(0, kTileX, kTileY);
      ASSERT_NE(pile, nullptr);
      EXPECT_EQ(pile->GetPosition().y, static_cast<float>(expected));

      // The tick's scene step: the client world's scene took the built
      // square, and its ground queries answer the world's heights.
      SceneManager& scenes = clientWorld.Scenes();
      ASSERT_NE(scenes.Current(), nullptr);
      ASSERT_NE(scenes.Current()->Cell(50, 50), nullptr);
      EXPECT_EQ(scenes.Current()->Cell(50, 50)->square.get(), world->Cells().GetCell(50, 50).node.get());
      int32_t heights[5] = {};
      ASSERT_TRUE(scenes.GetGroundHeights(heights, kAtX, kAtZ));
      EXPECT_EQ(heights[0], expected);
      // Leaving the game empties the scenes.
      Inside(app).clientState.Set(ClientState::kLoginScreen);
      EXPECT_EQ(scenes.Current(), nullptr);
      EXPECT_FALSE(scenes.GetGroundHeights(heights, kAtX, kAtZ));

      // Leaving the client's world takes its ground away from the scene.
      entities.packetHost.world = nullptr;
      Inside(app).clientMembers->world.reset();
      EXPECT_EQ(scene.GetGroundHeight(height, 0, kAtX, kAtZ), SceneStatus::Pending);
      EXPECT_EQ(scene.GetTileFlags(0, kTileX, kTileY), -1);
      EXPECT_EQ(scene.GetGroundMap(), nullptr);
      app.ReleaseClientMembers();
    }
    pool.Stop();
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
