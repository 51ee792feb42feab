// The client's two actor tables are client-state observers: leaving the
// world (any change of the client state) releases every player and NPC
// actor -- off the scene, their resources given up -- and empties the world
// packets' player lists, so the next region rebuild starts afresh. The
// world reset's release walks do the same.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "model/node/TransformNode.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

class TablesApp final : public ClientApplication {
 public:
  explicit TablesApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

struct TablesClient {
  TablesClient() : app(clock) {
    Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
    app.InitClient();
    Inside(app).gameProtocol.protocolClient->localPlayer =
        std::make_unique<LocalPlayer>(Inside(app).gameProtocol.protocolClient->players);
    Inside(app).gameProtocol.protocolClient->localPlayer->playerIndex = 5;
  }
  ~TablesClient() { app.ReleaseClientMembers(); }
  int32_t Call(int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    return Inside(app)
        .gameProtocol.packetDecoders->Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr)
        .code;
  }
  // The region rebuild places the local player; NPC 10 comes into view.
  void EnterWithAnNpc() {
    ASSERT_EQ(Call(48, test::EnterWorldPacket()), 0);
    test::BitWriter add;
    add.Bits(0, 8).Bits(10, 16).Bits(0, 2).Bits(0, 5).Bits(7, 15).Bits(0, 3).Bits(0, 5).Bits(1, 1).Bits(0, 1);
    add.Bits(0xFFFF, 16);
    ASSERT_EQ(Call(7, add.bytes), 0);
  }
  ClientEntities& Entities() { return *Inside(app).clientMembers->entities; }

  ManualClock clock;
  TablesApp app;
};

TEST(EntityTablesRelease, AStateChangeReleasesEveryActor) {
  TablesClient client;
  ASSERT_TRUE(Inside(client.app).gameProtocol.packetDecoders);
  client.app.SetClientState(ClientState::kInGame);
  client.EnterWithAnNpc();
  ClientEntities& entities = client.Entities();
  const SharedRef<PlayerActor> player = entities.players.Find(5);
  const SharedRef<NpcActor> npc = entities.npcs.Find(10);
  ASSERT_TRUE(player);
  ASSERT_TRUE(npc);
  ASSERT_NE(player->transform->Parent(), nullptr) << "in the scene";
  ASSERT_NE(npc->transform->Parent(), nullptr);
  EntityWorld& world = Inside(client.app).gameProtocol.protocolClient->entities;
  ASSERT_EQ(world.localList, std::vector<int32_t>{5});

  // The connection is lost: back to the login screen.
  client.app.SetClientState(ClientState::kLoginScreen);
  EXPECT_FALSE(entities.players.Find(5));
  EXPECT_FALSE(entities.npcs.Find(10));
  EXPECT_EQ(entities.npcs.localCount, 0);
  EXPECT_TRUE(entities.players.inView.empty());
  EXPECT_EQ(player->transform->Parent(), nullptr) << "off the scene";
  EXPECT_EQ(npc->transform->Parent(), nullptr);
  EXPECT_TRUE(world.localList.empty());
  EXPECT_TRUE(world.outsideList.empty());

  // A new world login places the player again.
  client.app.SetClientState(ClientState::kInGame);
  client.EnterWithAnNpc();
  EXPECT_TRUE(entities.players.Find(5));
  EXPECT_TRUE(entities.npcs.Find(10));

  // The world reset walks both tables too.
  ASSERT_EQ(Inside(client.app).worldHolders.firstEntityList, &entities.playerTable);
  ASSERT_EQ(Inside(client.app).worldHolders.secondEntityList, &entities.npcTable);
  client.app.BroadcastClientState();
  EXPECT_FALSE(entities.players.Find(5));
  EXPECT_FALSE(entities.npcs.Find(10));
}

}  // namespace
}  // namespace hlx
