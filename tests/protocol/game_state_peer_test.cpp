#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/IsaacRandom.h"
#include "tests/net/TestPeer.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx {
namespace {

// The game peer keys the connection with the session words of a world login
// and streams its scripted state packets enciphered; the client reads them
// in state 30 through the ordinary read loop and its stores must then hold
// what the server described.
TEST(GameStatePeer, AScriptedSequenceAfterWorldLoginFillsTheStores) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "state", "--session", "11,22,33,44"}));
  test::GameStateFixture f;
  f.host.state = ClientStates::kInGame;
  f.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.game.SetCiphers(std::move(out), std::move(in));

  constexpr uint64_t kPackets = 31;
  test::ReadUntilCompleted(f.decoders, kPackets);
  ASSERT_EQ(f.decoders.TotalCompleted(), kPackets) << f.decoders.DebugDump();
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    EXPECT_EQ(f.decoders.Counters(opcode).failed, 0u) << opcode;
    EXPECT_EQ(f.decoders.Counters(opcode).skipped, 0u) << opcode;
  }
  const std::string dump = test::Dump(f);
  for (const char* expected : {
           "C186[4x100000 8x3 -1x0 ",  // container 93: full update, then slot 1
           "|7=9,;;",
           "p12=5", "1/3=71", "2/10='hi'1", "D4:1 105=4294967298L",
           "SK0:250/3/5 ",  // experience 250 passes thresholds 100 and 200
           "M2,1,1 F2:Ann()w5W5r3b910v77 ", "I:Eve()0 ",
           "CHChan/Own -1 -1:Zedw1r0W1 ",
           "G0:5Grp", "[Ar5b1v21 Br126b0v00 Cr0b0v00 ]",  // the stale delta added no D
           "GC0:11GC 012 [Mr1w3v00 Nr3w2v40 ]",
           "KT:77{rows 1 cols 12@-1(_,) 10@-1(8,)} ",
           "PG:Zone seq8", "vars{5=43 } names[n2 ]",  // 11 with bits 4-5 set to 2
           "CHAT3:0t22f0[<img=0>Sam|<img=0>Sam|Sam|Zone|-1|hello|1] 1t3f0[Bob|Bob|Bob||-1|hey|0] "
           "2t5f3[A|A|A||-1|welcome|-1]",
           "CON0011",
       }) {
    EXPECT_NE(dump.find(expected), std::string::npos) << "missing: " << expected << "\n" << dump;
  }
  EXPECT_EQ(f.State().consoleCommands.front(), "tele 0,50,50,10,10");
  EXPECT_TRUE(f.console.executed.empty()) << "the game tick takes it from the backlog";
}

}  // namespace
}  // namespace hlx
