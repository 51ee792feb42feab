#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/menu/MiniMenuAction.h"
#include "net/IsaacRandom.h"
#include "net/OutgoingPacketPool.h"
#include "protocol/PacketTables.h"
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
  f.host.state = ClientStates::kInGame;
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

// A dialogue goes on page after page: the option menu's "Continue" (action
// 30) on the page's text sends the continue packet on the game connection,
// a second choice before the server answers sends nothing, and the next
// page the server opens (then the page it closes) lets the next continue
// go. The game peer answers each continue it receives with the next page.
TEST(InterfacePeer, ADialoguesContinueGoesOutPageAfterPage) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "dialogue", "--session", "11,22,33,44"}));
  test::InterfaceSideFixture f;
  f.LoadFrame();
  f.host.state = ClientStates::kInGame;
  f.managerHost.clientState = 30;
  f.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.game.SetCiphers(std::move(out), std::move(in));
  // The manager's packets go out on the game connection, as the client's do.
  f.managerHost.forward = [&f](int32_t opcode, const std::vector<uint8_t>& payload) {
    const ClientPacketDescriptor* descriptor = FindClientPacket(opcode);
    if (descriptor == nullptr) return false;
    PacketHandle packet = OutgoingPacketPool::Acquire(*descriptor, f.game.CipherOut());
    if (!packet) return false;
    packet->buffer.WriteBytes(payload.data(), payload.size());
    f.game.QueuePacket(packet);
    return f.game.Flush();
  };
  MiniMenu menu(f.menuHost, &f.manager);
  SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
  entry->action = FindMiniMenuAction(30);
  entry->args[0] = -1;
  entry->args[2] = -1;
  entry->args[3] = static_cast<int32_t>(test::kTextUid);
  auto continues = [&peer] {
    std::vector<Json::Value> records = peer.Records();
    std::erase_if(records, [](const Json::Value& r) { return r["event"] != "client_packet"; });
    return records;
  };
  auto waitForContinues = [&](size_t count) {
    peer.WaitForRecord([&](const Json::Value&) { return continues().size() >= count; });
    return continues();
  };

  // Page 1 opens.
  test::ReadUntilCompleted(f.decoders, 1);
  ASSERT_EQ(f.decoders.TotalCompleted(), 1u) << f.decoders.DebugDump();
  ASSERT_TRUE(f.manager.FindSubInterface(static_cast<int32_t>(test::kHolderUid)));
  const char* const kTextContinue = "01000e00ffff";  // component 1 of interface 14, no child
  // Continue: one packet reaches the server; a second choice is held back.
  menu.RunAction(entry);
  menu.RunAction(entry);
  std::vector<Json::Value> received = waitForContinues(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["opcode"].asInt(), InterfaceManager::kContinueOpcode);
  EXPECT_EQ(received[0]["payload"].asString(), kTextContinue);
  // Page 2 opens: its continue goes out.
  test::ReadUntilCompleted(f.decoders, 2);
  ASSERT_EQ(f.decoders.TotalCompleted(), 2u) << f.decoders.DebugDump();
  EXPECT_FALSE(f.manager.HoldsContinueComponent());
  menu.RunAction(entry);
  received = waitForContinues(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1]["payload"].asString(), kTextContinue);
  // The server closes the page: nothing is held any more.
  test::ReadUntilCompleted(f.decoders, 3);
  ASSERT_EQ(f.decoders.TotalCompleted(), 3u) << f.decoders.DebugDump();
  EXPECT_FALSE(f.manager.FindSubInterface(static_cast<int32_t>(test::kHolderUid)));
  EXPECT_FALSE(f.manager.HoldsContinueComponent());
  for (const Json::Value& record : peer.Records()) EXPECT_NE(record["event"], "unknown_client_packet");
  EXPECT_EQ(continues().size(), 2u);
}

}  // namespace
}  // namespace hlx
