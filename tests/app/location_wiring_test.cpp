// The zone packets' location changes reach the client's location cells: an
// added location shows in its cell after the tick, a removal takes it away,
// and a zone clear forgets the zone's applied changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/init/GroundItemWiring.h"
#include "app/init/LocationWiring.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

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
  app.subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  InitClient(app);
  ASSERT_TRUE(app.clientMembers && app.clientMembers->locations);
  ClientLocations& locations = *app.clientMembers->locations;
  EntityWorld& world = app.protocolClient->entities;
  world.mapLoaded = true;
  world.mapBaseX = 3200;
  world.mapBaseY = 3200;
  world.mapSizeTiles = 104;
  Connection game, lobby;
  PacketDecoderSet decoders(*app.protocolClient, game, lobby);
  decoders.enteredGame = true;

  // Zone (3208, 3208) on level 0, then a shape-10 location 4242 at its tile (2, 3).
  EXPECT_EQ(RunLocationPacket(decoders, 28, {0, 129, 255}), 0);
  EXPECT_EQ(RunLocationPacket(decoders, 62, {40, 0xDD, 0x92, 0x10, 0, 0}), 0);
  locations.Tick(world);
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
  locations.Tick(world);
  ClientEntities::TickWorldPackets(world, 2);
  ASSERT_EQ(cell->addedList.size(), 1u);
  EXPECT_EQ(RunLocationPacket(decoders, 124, {static_cast<uint8_t>(128 - 40), 0xDD}), 0);
  locations.Tick(world);
  EXPECT_TRUE(cell->addedList.empty());

  app.clientMembers->Release(app);
}

TEST(LocationWiring, GroundItemPacketsMakePileNodes) {
  ManualClock clock;
  LocationWiringApp app{clock};
  app.subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  InitClient(app);
  ASSERT_TRUE(app.clientMembers && app.clientMembers->groundItems);
  ClientGroundItems& items = *app.clientMembers->groundItems;
  EntityWorld& world = app.protocolClient->entities;
  world.mapLoaded = true;
  world.mapBaseX = world.mapBaseY = 3200;
  GroundItemPiles& piles = world.objects.groundItems;
  piles.minX = piles.minY = 3200;
  piles.maxX = piles.maxY = 3304;
  Connection game, lobby;
  PacketDecoderSet decoders(*app.protocolClient, game, lobby);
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
  piles.piles.clear();
  items.Tick(world);
  EXPECT_EQ(items.NodeAt(0, 3210, 3211), nullptr);
  app.clientMembers->Release(app);
}

}  // namespace
}  // namespace hlx
