// The zone packets' location changes reach the client's location cells: an
// added location shows in its cell after the tick, a removal takes it away,
// and a zone clear forgets the zone's applied changes. Over the test world's
// built squares the same changes reach the location block of their tile,
// and a zone clear empties the zone in the blocks on the next tick.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/world/WorldLocationWiring.h"
#include "definitions/DefinitionManager.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "scene/locations/LocationBatch.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TestWorldCache.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {
namespace {

class LocationWiringApp final : public ClientApplication {
 public:
  explicit LocationWiringApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

int32_t RunLocationPacket(PacketDecoderSet& decoders, int32_t opcode, const std::vector<uint8_t>& bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  std::memcpy(payload.Data(), bytes.data(), bytes.size());
  return decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr).code;
}

TEST(LocationWiring, ZonePacketsChangeTheSceneLocations) {
  ManualClock clock;
  LocationWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->locations);
  ClientLocations& locations = *Inside(app).clientMembers->locations;
  EntityWorld& world = Inside(app).gameProtocol.protocolClient->entities;
  world.mapLoaded = true;
  world.mapBaseX = 3200;
  world.mapBaseY = 3200;
  world.mapSizeTiles = 104;
  Connection game, lobby;
  PacketDecoderSet decoders(*Inside(app).gameProtocol.protocolClient, game, lobby);
  decoders.enteredGame = true;

  // Zone (3208, 3208) on level 0, then a shape-10 location 4242 at its tile (2, 3).
  EXPECT_EQ(RunLocationPacket(decoders, 28, {0, 129, 255}), 0);
  EXPECT_EQ(RunLocationPacket(decoders, 62, {40, 0xDD, 0x92, 0x10, 0, 0}), 0);
  locations.Tick(world, nullptr);
  ClientEntities::TickWorldPackets(world, 1);
  LocationCell* cell = locations.FindCell(3210, 3211);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->addedList.size(), 1u);
  EXPECT_EQ(cell->addedList[0]->GetLocationId(), 4242);
  EXPECT_EQ(cell->addedList[0]->x, 3210);
  EXPECT_EQ(cell->addedList[0]->y, 3211);
  EXPECT_EQ(locations.queue.applied.size(), 1u);

  // The zone clear forgets the applied change and takes the added location away.
  EXPECT_EQ(RunLocationPacket(decoders, 68, {1, 129, 0}), 0);
  EXPECT_TRUE(locations.queue.applied.empty());
  EXPECT_TRUE(cell->addedList.empty());

  // A removal packet applies on the next tick too (nothing left to hide here).
  EXPECT_EQ(RunLocationPacket(decoders, 62, {40, 0xDD, 0x93, 0x10, 0, 0}), 0);
  locations.Tick(world, nullptr);
  ClientEntities::TickWorldPackets(world, 2);
  ASSERT_EQ(cell->addedList.size(), 1u);
  EXPECT_EQ(RunLocationPacket(decoders, 124, {static_cast<uint8_t>(128 - 40), 0xDD}), 0);
  locations.Tick(world, nullptr);
  EXPECT_TRUE(cell->addedList.empty());

  app.ReleaseClientMembers();
}

LocationEntity* FindBlockEntity(const std::vector<SharedRef<LocationEntity>>& list, int32_t id) {
  for (const auto& e : list) {
    if (e && e->id == id) return e.get();
  }
  return nullptr;
}

// Whether the merged record of location `id` in the block is hidden: 1 or
// 0, or -1 when no batch of the block holds it.
int32_t MergedRecordHidden(const LocationBlock& block, int32_t id) {
  for (const LocationLevelSlot& slot : block.slots) {
    for (const SharedRef<LocationBatch>& batch : slot.models) {
      if (!batch) continue;
      for (const BatchedLocation& r : batch->records) {
        if (r.id != id) continue;
        const KeyedFlagEntry* held = batch->maps[0].Find(r.key);
        return held != nullptr && (held->flagsA & LocationFlagMap::kHidden) != 0 ? 1 : 0;
      }
    }
  }
  return -1;
}

size_t CellBatchGroupEntries(const LocationCell& cell) {
  size_t n = 0;
  for (const auto& group : cell.batchGroups) n += group.size();
  return n;
}

// The test world's animated location 102 stands on its own at tile (12, 30)
// of square (50, 50): world tile (3212, 3230), zone (3208, 3224), tile (4, 6).
// Its scenery cube 106 is merged into its block's batch at tile (26, 38):
// world tile (3226, 3238), zone (3224, 3232), tile (2, 6).
TEST(LocationWiring, ZonePacketsChangeTheBlocksOfTheBuiltSquaresAndTheCellsAlike) {
  test::TestWorldSession testWorld;
  ASSERT_TRUE(testWorld.Start());
  std::unique_ptr<test::DefinitionSession>& session = testWorld.session;
  ManualClock clock;
  LocationWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->locations);
  ClientLocations& locations = *Inside(app).clientMembers->locations;
  EntityWorld& packets = Inside(app).gameProtocol.protocolClient->entities;
  packets.mapLoaded = true;
  packets.mapBaseX = packets.mapBaseY = 3200;
  packets.mapSizeTiles = 104;
  Connection game, lobby;
  PacketDecoderSet decoders(*Inside(app).gameProtocol.protocolClient, game, lobby);
  decoders.enteredGame = true;
  {
    DefinitionManager definitions(*session->manager);
    ArchiveSet cache(*session->manager);
    AssetWorkerPool pool(&cache, nullptr, 2);
    const ArchiveInfo* mapArchive = session->manager->Archive(kMapArchiveId);
    ASSERT_NE(mapArchive, nullptr);
    WorldLocationWiring wiring(&definitions, &cache, &pool, mapArchive,
                               session->manager->Archive(kWorldModelArchiveId), nullptr);
    WorldServices services;
    services.cache = &cache;
    services.mapArchive = mapArchive;
    services.workers = &pool;
    services.locationCells = &locations;  // as the client's world is given its cells
    wiring.Install(services, SharedRef<SceneOwner>(MakeShared<ClientSceneOwner>()));
    {
      World world(services, 40, 40, 60, 60, 0, 0);
      wiring.SetWorld(&world);
      world.ApplyRegionRebuild(test::WorldLocationRegion());
      const float focus[3] = {(50 * 64 + 20) * 512.0f, 0.0f, (50 * 64 + 32) * 512.0f};
      int32_t percent = 0;
      const auto block = [&]() -> LocationBlock* {
        MapSquareNode* node = world.Cells().GetCell(50, 50).node.get();
        return node != nullptr ? node->BlockAt(12, 30) : nullptr;
      };
      const auto step = [&] {
        definitions.Update();
        pool.Update();
        percent = world.Update(1, focus, world.viewFlags);
      };
      ASSERT_TRUE(session->RunUntil(
          [&] { return percent == 100 && block() != nullptr && FindBlockEntity(block()->standaloneEntities, 102); },
          step))
          << "square (50, 50) never stood with its location 102";
      LocationBlock& held = *block();
      LocationEntity* own = FindBlockEntity(held.standaloneEntities, 102);
      ASSERT_EQ(own->hidden, 0);

      // The square's own location is the object the cell lookup finds on its spot.
      locations.Tick(packets, &world);  // the cells follow the map area
      LocationCell* cell = locations.FindCell(3212, 3230);
      ASSERT_NE(cell, nullptr);
      SpawnedLocation spot;
      spot.level = 0;
      spot.x = 3212;
      spot.y = 3230;
      spot.placement.shape = 10;
      EXPECT_EQ(cell->FindLocation(spot, false), own);

      // A shape-10 location 4242 on the spot: the block holds it as an extra
      // entity made by the change, and it is the very entity the cell added,
      // after one tick.
      EXPECT_EQ(RunLocationPacket(decoders, 28, {0, 131, 255}), 0);
      EXPECT_EQ(RunLocationPacket(decoders, 62, {40, 0xBA, 0x92, 0x10, 0, 0}), 0);
      EXPECT_EQ(FindBlockEntity(held.extraEntities, 4242), nullptr) << "nothing before the tick";
      locations.Tick(packets, &world);
      ClientEntities::TickWorldPackets(packets, 1);
      LocationEntity* added = FindBlockEntity(held.extraEntities, 4242);
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(added->x, 3212);
      EXPECT_EQ(added->y, 3230);
      EXPECT_TRUE(added->changeRecord);
      EXPECT_EQ(FindBlockEntity(cell->addedList, 4242), added);
      // The square's own location stands until the added one's model takes its spot over.
      EXPECT_EQ(cell->FindLocation(spot, false), own);
      Location* found = cell->FindLocation(spot, false);

      // A rebuilt region starts without the changes, in its block and its
      // cell: the replay of the region hands the remembered change to both
      // again through the same path.
      held.extraEntities.clear();
      ASSERT_TRUE(cell->RemoveAddedLocation(spot, nullptr, false));
      cell->stage = cell->stageTarget = 0;
      LoadedRegionList regions;
      regions.Add(held);
      locations.ReplayInRegions(regions, &world);
      added = FindBlockEntity(held.extraEntities, 4242);
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(FindBlockEntity(cell->addedList, 4242), added);
      found = cell->FindLocation(spot, true);
      EXPECT_EQ(found, own);

      // The removal takes the added location away from both and hides the
      // square's own location on the spot.
      EXPECT_EQ(RunLocationPacket(decoders, 124, {88, 0xBA}), 0);
      locations.Tick(packets, &world);
      ClientEntities::TickWorldPackets(packets, 2);
      EXPECT_EQ(FindBlockEntity(held.extraEntities, 4242), nullptr);
      EXPECT_EQ(FindBlockEntity(cell->addedList, 4242), nullptr);
      EXPECT_NE(own->hidden, 0);
      EXPECT_EQ(cell->FindLocation(spot, false), nullptr);
      // Putting the square's location 102 back shows that same object in
      // the block and in the cell.
      EXPECT_EQ(RunLocationPacket(decoders, 62, {40, 0xBA, 102, 0, 0, 0}), 0);
      locations.Tick(packets, &world);
      ClientEntities::TickWorldPackets(packets, 3);
      EXPECT_EQ(own->hidden, 0);
      EXPECT_EQ(cell->FindLocation(spot, false), own);
      EXPECT_EQ(FindBlockEntity(held.extraEntities, 102), nullptr);

      // The zone clear (packet 68) empties the zone in the blocks as in the
      // cells. Before it: 102 hidden by a removal with 4242 added on its
      // spot, and the merged cube hidden by a removal on its own spot.
      MapSquareNode* square = world.Cells().GetCell(50, 50).node.get();
      ASSERT_NE(square, nullptr);
      LocationBlock* cubeBlock = square->BlockAt(26, 38);
      ASSERT_NE(cubeBlock, nullptr);
      ASSERT_EQ(MergedRecordHidden(*cubeBlock, 106), 0) << "the cube is not merged into its block's batch";
      // The cube's cell holds the batches its block draws, each in the
      // batch group of its level slot.
      LocationCell* cubeCell = locations.FindCell(3226, 3238);
      ASSERT_NE(cubeCell, nullptr);
      size_t cubeBatchesInCell = 0;
      for (size_t s = 0; s < LocationCell::kBatchGroups; ++s) {
        for (const SharedRef<LocationBatch>& batch : cubeBlock->slots[s].models) {
          for (const SharedRef<LocationBatch>& held : cubeCell->batchGroups[s]) cubeBatchesInCell += held == batch;
        }
      }
      EXPECT_GE(cubeBatchesInCell, 1u);
      EXPECT_EQ(CellBatchGroupEntries(*cubeCell), cubeBatchesInCell) << "the cell holds another block's batch";
      EXPECT_EQ(RunLocationPacket(decoders, 124, {88, 0xBA}), 0);
      EXPECT_EQ(RunLocationPacket(decoders, 28, {0, 132, 253}), 0);
      EXPECT_EQ(RunLocationPacket(decoders, 124, {88, 0xDA}), 0);
      locations.Tick(packets, &world);
      ClientEntities::TickWorldPackets(packets, 4);
      EXPECT_EQ(RunLocationPacket(decoders, 28, {0, 131, 255}), 0);
      EXPECT_EQ(RunLocationPacket(decoders, 62, {40, 0xBA, 0x92, 0x10, 0, 0}), 0);
      locations.Tick(packets, &world);
      ClientEntities::TickWorldPackets(packets, 5);
      EXPECT_NE(own->hidden, 0);
      EXPECT_EQ(MergedRecordHidden(*cubeBlock, 106), 1);
      added = FindBlockEntity(held.extraEntities, 4242);
      ASSERT_NE(added, nullptr);
      ASSERT_EQ(FindBlockEntity(cell->addedList, 4242), added);
      ASSERT_FALSE(locations.queue.applied.empty());

      // Both zones cleared: the queue and the cells forget them at once ...
      EXPECT_EQ(RunLocationPacket(decoders, 68, {1, 131, 0}), 0);
      EXPECT_EQ(RunLocationPacket(decoders, 68, {3, 132, 0}), 0);
      EXPECT_TRUE(locations.queue.applied.empty());
      EXPECT_EQ(FindBlockEntity(cell->addedList, 4242), nullptr);
      // The cube's cell reaches its merged record through its batch groups:
      // the cell's own clear showed it, before the blocks' turn.
      EXPECT_EQ(MergedRecordHidden(*cubeBlock, 106), 0);
      // ... and after the tick the blocks hold what the square's files
      // placed there: no added location, and 102 and the cube shown.
      locations.Tick(packets, &world);
      ClientEntities::TickWorldPackets(packets, 6);
      EXPECT_EQ(FindBlockEntity(held.extraEntities, 4242), nullptr);
      EXPECT_EQ(own->hidden, 0);
      EXPECT_EQ(cell->FindLocation(spot, false), own);
      EXPECT_EQ(MergedRecordHidden(*cubeBlock, 106), 0);
    }
    // The world's blocks are gone, and their batches left the cells with them.
    LocationCell* cubeCell = locations.FindCell(3226, 3238);
    ASSERT_NE(cubeCell, nullptr);
    EXPECT_EQ(CellBatchGroupEntries(*cubeCell), 0u);
    pool.Stop();
  }
  app.ReleaseClientMembers();
  session.reset();
}

TEST(LocationWiring, GroundItemPacketsMakePileNodes) {
  ManualClock clock;
  LocationWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->groundItems);
  ClientGroundItems& items = *Inside(app).clientMembers->groundItems;
  EntityWorld& world = Inside(app).gameProtocol.protocolClient->entities;
  world.mapLoaded = true;
  world.mapBaseX = world.mapBaseY = 3200;
  GroundItemPiles& piles = world.objects.groundItems;
  piles.minX = piles.minY = 3200;
  piles.maxX = piles.maxY = 3304;
  Connection game, lobby;
  PacketDecoderSet decoders(*Inside(app).gameProtocol.protocolClient, game, lobby);
  decoders.enteredGame = true;
  EXPECT_EQ(RunLocationPacket(decoders, 28, {0, 129, 255}), 0);
  EXPECT_EQ(RunLocationPacket(decoders, 12, {0x23, 0, 131, 0xE3, 0x03}), 0);  // 3 x item 995
  EXPECT_EQ(RunLocationPacket(decoders, 12, {0x23, 0, 129, 0xE4, 0x03}), 0);  // 1 x item 996
  items.Tick(world);
  MultiModelNode* node = items.NodeAt(0, 3210, 3211);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->entries.size(), 2u);
  EXPECT_EQ(node->drawnEntries.size(), 2u);  // two kinds: both drawn
  EXPECT_EQ(node->entriesChanged, 0);        // no item definitions loaded yet
  ASSERT_NE(node->transform->Parent(), nullptr) << "the pile does not stand in the scene";
  // The pile goes with the server's items, out of the scene at once, even
  // while something (the last frame's pick candidates) still holds its node.
  SharedRef<SceneNode> held = node->SharedThis();
  ASSERT_TRUE(held);
  piles.piles.clear();
  items.Tick(world);
  EXPECT_EQ(items.NodeAt(0, 3210, 3211), nullptr);
  EXPECT_EQ(held->transform->Parent(), nullptr) << "a dropped pile stays in the scene's tree";
  held.Reset();
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
