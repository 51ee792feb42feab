// The client init hands its NPC and player tables to the world packets'
// decoders: a map-region rebuild that the decoders read places the local
// player's actor in the client's own table, where the scripts find the local
// player's coordinate; the release takes the tables back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

class EntityWiringApp final : public ClientApplication {
 public:
  explicit EntityWiringApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(EntityWiring, TheWorldPacketsFillTheClientsTables) {
  ManualClock clock;
  EntityWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers);
  ASSERT_TRUE(Inside(app).gameProtocol.protocolClient);
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  EntityWorld& world = Inside(app).gameProtocol.protocolClient->entities;
  ASSERT_TRUE(world.Connected());
  EXPECT_EQ(world.npcs, &entities.npcs);
  EXPECT_EQ(world.players, &entities.players);

  Inside(app).gameProtocol.protocolClient->localPlayer =
      std::make_unique<LocalPlayer>(Inside(app).gameProtocol.protocolClient->players);
  Inside(app).gameProtocol.protocolClient->localPlayer->playerIndex = 5;
  Connection game, lobby;
  PacketDecoderSet decoders(*Inside(app).gameProtocol.protocolClient, game, lobby);
  decoders.enteredGame = true;
  const std::vector<uint8_t> bytes = test::EnterWorldPacket();
  ByteBuffer payload;
  payload.Resize(bytes.size());
  std::memcpy(payload.Data(), bytes.data(), bytes.size());
  EXPECT_EQ(decoders.Handler(48)(payload, static_cast<int32_t>(bytes.size()), nullptr).code, 0);
  ASSERT_TRUE(entities.players.Find(5));
  EXPECT_EQ(entities.players.inView, std::vector<int32_t>{5});
  EXPECT_EQ(entities.packetHost.mapAreaChanges, 1);
  const PlayerActor& actor = *entities.players.Find(5);
  const int32_t coord = (actor.level << 28) | (static_cast<int32_t>(actor.tickPosition[0] / 512.0f) << 14) |
                        static_cast<int32_t>(actor.tickPosition[2] / 512.0f);
  const test::ClientScriptRun run = test::RunClientScript(app, R"(
script 1 "where"
  op @GetLocalPlayerCoord
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, std::vector<int32_t>{coord});
  EXPECT_NE(coord, 0) << "the packet places the player away from the origin";

  // The facing operations read the heading of the actor's orientation: a
  // radian is 16384 / 2 pi units, 2048ths of a turn when coarse.
  entities.players.Find(5)->SetOrientation(1.0f);
  const test::ClientScriptRun facing = test::RunClientScript(app, R"(
script 1 "facing"
  op @GetLocalPlayerFacing
  op @GetLocalPlayerFacingCoarse
  op @ReturnFromScript
end
)");
  ASSERT_EQ(facing.status, ScriptStatus::Continue);
  EXPECT_EQ(facing.ints, (std::vector<int32_t>{2607, 325}));
  ClientEntities::TickWorldPackets(world, 77);
  EXPECT_EQ(world.tick, 77);

  app.ReleaseClientMembers();
  EXPECT_FALSE(world.Connected());
}

// The world view's entity step over the client's tables: every NPC's scene
// node takes its drawn position, then two NPCs of one draw priority on the
// local player's tile stack: one of them stands drawn.
TEST(EntityWiring, TheViewSyncsTheNodesAndStacksTheActorsOfATile) {
  ManualClock clock;
  EntityWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->entities);
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  const Vector3 tile{3210 * 512 + 256, 0.0f, 3220 * 512 + 256};
  std::vector<SharedRef<NpcActor>> npcs;
  for (int32_t index : {7, 8}) {
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), index);
    npc->level = 0;
    npc->SetPosition(tile);
    npc->priority = 300;
    npc->drawSuppressed = 0;
    entities.npcs.Insert(index, npc);
    ASSERT_TRUE(entities.npcs.AddLocal(index));
    npcs.push_back(npc);
  }
  entities.SyncSceneNodes();
  for (const SharedRef<NpcActor>& npc : npcs) {
    const Vector3 placed = SceneNode::GetWorldPosition(npc->transform);
    EXPECT_EQ(placed.x, tile.x);
    EXPECT_EQ(placed.z, tile.z);
  }
  entities.TallyTiles(tile, 1);
  EXPECT_EQ(npcs[0]->drawSuppressed + npcs[1]->drawSuppressed, 1) << "one of the two stands drawn";
  // Alone on the tile, the other is drawn.
  npcs[1]->SetPosition(Vector3{tile.x + 512.0f, 0.0f, tile.z});
  entities.SyncSceneNodes();
  entities.TallyTiles(tile, 1);
  EXPECT_EQ(npcs[0]->drawSuppressed, 0);
  EXPECT_EQ(npcs[1]->drawSuppressed, 0);
  app.ReleaseClientMembers();
}

// The client's scene owner counts the hint slots that hold an icon, and each
// lifts another player's draw priority by 2048: a request for an occupied
// slot replaces its icon, one for a slot outside the eight is dropped, and
// the local player stays on top whatever the hints.
TEST(EntityWiring, EachOccupiedHintSlotLiftsThePlayersDrawPriority) {
  ManualClock clock;
  EntityWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->entities);
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  SceneOwner& owner = *entities.world;
  SharedRef<PlayerActor> player = PlayerActor::Create(SharedRef<SceneOwner>(entities.world), 12);
  ASSERT_TRUE(player);
  EXPECT_EQ(owner.OccupiedHintIcons(), 0);
  const int32_t alone = player->ComputeDrawPriority(0, 0);
  constexpr uint64_t kLocalPlayer = uint64_t{1} << 48;
  HintSlots& hints = entities.sceneObjects.hints;
  const struct {
    int32_t slot, targetKind;
    int32_t occupied;
  } cases[] = {
      {2, 1, 1},   // at an NPC
      {5, 2, 2},   // at a tile
      {2, 10, 2},  // slot 2 again, now at a player: replaced
      {9, 2, 2},   // outside the eight slots
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    HintRequest request;
    request.slot = c.slot;
    request.targetKind = c.targetKind;
    request.targetIndex = 7;
    hints.Apply(request, SharedRef<SceneOwner>(entities.world), entities.world->RootTransform(), nullptr, 0);
    EXPECT_EQ(owner.OccupiedHintIcons(), c.occupied);
    EXPECT_EQ(player->ComputeDrawPriority(0, 0), alone + 2048 * c.occupied);
    EXPECT_EQ(player->ComputeDrawPriority(0, kLocalPlayer), 32767);
  }
  hints.Clear();
  EXPECT_EQ(owner.OccupiedHintIcons(), 0);
  EXPECT_EQ(player->ComputeDrawPriority(0, 0), alone);
  player.Reset();
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
