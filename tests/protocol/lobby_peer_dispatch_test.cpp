#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/IsaacRandom.h"
#include "tests/net/TestPeer.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

// The peer keys the session with these words at once and sends its scripted
// packets enciphered with its own ISAAC stream (words + 50); the client keys
// its connection the same way a lobby login does.
TEST(LobbyPeerDispatch, ScriptedPacketsAreDecipheredAndDispatchedAndKeepAlivesDecipherOnThePeer) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py",
                         {"--session", "11,22,33,44", "--script",
                          "129:05;193:04;0:07;170:0c6c6f62627900000900010002;3:;150:0000"}));
  test::DecoderFixture f;
  // Opcodes 0 and 3 stand for decoders not built yet: counted as skipped.
  f.decoders.SetSkipped(0);
  f.decoders.SetSkipped(3);
  f.host.state = 20;
  f.lobby.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.lobby.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.lobby.SetCiphers(std::move(out), std::move(in));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int updates = 0;
  while ((f.decoders.TotalCompleted() < 6 || updates < 102) && std::chrono::steady_clock::now() < deadline) {
    f.decoders.Update(true);
    ++updates;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(f.decoders.TotalCompleted(), 6u) << f.decoders.DebugDump();
  EXPECT_EQ(f.client.lobbyStatus.values[0], 5);
  EXPECT_EQ(f.client.lobbyStatus.values[3], 4);
  EXPECT_EQ(f.decoders.Counters(0).skipped, 1u);
  EXPECT_EQ(f.decoders.Counters(3).skipped, 1u);
  EXPECT_EQ(f.decoders.Counters(150).completed, 1u);
  ASSERT_TRUE(f.client.worldList.lobbyServer);
  EXPECT_EQ(std::string(f.client.worldList.lobbyServer->host.View()), "lobby");
  EXPECT_EQ(f.client.worldList.lobbyServer->portB, 2);
  EXPECT_EQ(f.host.state, 20);

  // The peer deciphers the client's keep-alives with its own stream.
  const Json::Value record = peer.WaitForRecord([](const Json::Value& r) {
    return r["event"] == "opcodes" && r["opcodes"].size() >= 1;
  });
  ASSERT_TRUE(record.isObject());
  for (const Json::Value& opcode : record["opcodes"]) EXPECT_EQ(opcode.asInt(), 15);
}

}  // namespace
}  // namespace hlx
