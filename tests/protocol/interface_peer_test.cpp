#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interface/ComponentClasses.h"
#include "net/IsaacRandom.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "tests/net/TestPeer.h"
#include "tests/protocol/InterfaceSideTestSupport.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

// The game peer streams its interface scenario enciphered after a world
// login; the client reads it in state 30 through the ordinary read loop, and
// the interface manager, property registry, option menu and chat history
// must then hold what the server described.
TEST(InterfacePeer, TheInterfaceScenarioReachesTheInterfaceRuntime) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "interfaces", "--session", "11,22,33,44"}));
  test::InterfaceSideFixture f;
  f.LoadFrame();
  SharedRef<test::FlatScene> scene = MakeShared<test::FlatScene>();
  PlayerActorTable players;
  players.EnsureRecord(3)->actor = PlayerActor::Create(SharedRef<SceneOwner>(scene), 3);
  players.Find(3)->name = "Cy";
  f.client.entities.players = &players;
  f.client.localPlayer = std::make_unique<LocalPlayer>(f.client.players);
  f.host.state = ProtocolState::kInGame;
  f.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.game.SetCiphers(std::move(out), std::move(in));

  constexpr uint64_t kPackets = 12;
  test::ReadUntilCompleted(f.decoders, kPackets);
  ASSERT_EQ(f.decoders.TotalCompleted(), kPackets) << f.decoders.DebugDump();
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    EXPECT_EQ(f.decoders.Counters(opcode).failed, 0u) << opcode;
    EXPECT_EQ(f.decoders.Counters(opcode).skipped, 0u) << opcode;
  }
  // The panel moved to the second holder and closed there; the one that
  // follows NPC 33 hangs in the first.
  EXPECT_FALSE(f.manager.FindSubInterface(static_cast<int32_t>(test::kHolder2Uid)));
  const SharedRef<SubInterface> follower = f.manager.FindSubInterface(static_cast<int32_t>(test::kHolderUid));
  ASSERT_TRUE(follower);
  EXPECT_EQ(follower->interfaceId, test::kPanel);
  EXPECT_EQ(follower->state, SubInterface::kOpen);
  // The text and colour reach the text component at the registry's pass.
  f.registry.ApplyAll(5000);
  SharedRef<Component> text;
  SharedRef<Component> sprite;
  f.manager.Set().GetComponent(static_cast<int32_t>(test::kTextUid), text);
  f.manager.Set().GetComponent(static_cast<int32_t>(test::kSpriteUid), sprite);
  ASSERT_TRUE(text && sprite);
  EXPECT_EQ(static_cast<TextComponent*>(text.get())->text, "Set by the server");
  EXPECT_EQ(text->colour, 0xF80000);
  EXPECT_EQ(text->serverValue, 0x123456);
  EXPECT_EQ(sprite->serverValue, 0xABCDEF);
  EXPECT_EQ(static_cast<SpriteComponent*>(sprite.get())->webImageId, 31);
  ComponentEventFlags own;
  ASSERT_TRUE(f.manager.FindComponentEventFlags(static_cast<int32_t>(test::kHolderUid), -1, own));
  EXPECT_EQ(own.flags, 0x30);
  EXPECT_EQ(own.targetParam, 9);
  EXPECT_EQ(f.menu.playerOptions[0].text, "Follow");
  // The public line: its markup escaped, over the speaker and in the history.
  EXPECT_EQ(players.Find(3)->updates.overheadText, "look <lt>here<gt>");
  EXPECT_EQ(f.State().chat.Size(), 1u);
  EXPECT_GE(f.State().properties.changeCount, 9);

  f.client.entities.players = nullptr;
  players.records.clear();
}

}  // namespace
}  // namespace hlx
