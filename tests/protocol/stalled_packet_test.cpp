// Packets whose handlers wait for something that can only come later in the
// stream, sent over a real connection through the real decoder set: each
// waits past the stall mark, is then dropped as failed with one line on
// standard output for its opcode, and the chat line queued behind it is
// applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diag/DiagnosticSink.h"
#include "protocol/LocalPlayer.h"
#include "protocol/PublicChatPacket.h"
#include "protocol/SubInterfacePackets.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "tests/protocol/InterfaceSideTestSupport.h"
#include "tests/protocol/PayloadBuilder.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

using test::PayloadBuilder;

// What a run of the client shows of a dropped packet: its standard output,
// with the diagnostic sinks as silent as the application's.
class StallReports {
 public:
  StallReports() {
    PushDiagnosticSink(silent_);
    testing::internal::CaptureStdout();
  }
  ~StallReports() {
    if (!taken_) testing::internal::GetCapturedStdout();
    PopDiagnosticSink(silent_);
  }
  // The lines written since, once.
  std::vector<std::string> Lines() {
    taken_ = true;
    std::vector<std::string> lines;
    std::string out = testing::internal::GetCapturedStdout();
    for (size_t start = 0; start < out.size();) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      lines.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

 private:
  ApplicationDiagnosticSink silent_;
  bool taken_ = false;
};

// One player, "Bob" at index 3, in view; no top-level interface loaded.
struct StalledPacketFixture : test::InterfaceSideFixture {
  StalledPacketFixture() {
    client.entities.players = &players;
    client.localPlayer = std::make_unique<LocalPlayer>(client.players);
    bob = PlayerActor::Create(SharedRef<SceneOwner>(scene), 3);
    bob->name = "Bob";
    players.EnsureRecord(3)->actor = bob;
  }
  ~StalledPacketFixture() {
    players.records.clear();
    bob.Reset();
    client.entities.players = nullptr;
  }

  SharedRef<test::FlatScene> scene = MakeShared<test::FlatScene>();
  PlayerActorTable players;
  SharedRef<PlayerActor> bob;
};

// A whole server packet as it is framed on the unkeyed stream.
void AppendFramed(std::vector<uint8_t>& stream, int32_t opcode, const std::vector<uint8_t>& payload) {
  stream.push_back(static_cast<uint8_t>(opcode));
  const int32_t size = FindServerPacket(opcode)->size;
  if (size == -1) stream.push_back(static_cast<uint8_t>(payload.size()));
  ASSERT_TRUE(size < 0 || payload.size() == static_cast<size_t>(size)) << opcode;
  stream.insert(stream.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> ChatLine(uint32_t playerIndex, const std::string& text) {
  return PayloadBuilder().U16(playerIndex).U16(0).U8(0).Huff(text);
}

TEST(StalledPackets, APacketThatCanNeverApplyIsDroppedAndThePacketsBehindItAreRead) {
  struct Case {
    const char* name;
    int32_t opcode;
    std::vector<uint8_t> payload;
  };
  const std::vector<Case> cases = {
      {"public chat from a player not in view", kPublicChatOpcode, ChatLine(4, "who")},
      // Interface 14 into the frame's first layer, before any top-level interface.
      {"sub-interface before the top-level interface", 55,
       PayloadBuilder().Raw({0x8E, 0x00, 0, 0, 0, 1, 0, 0x01, 0x00, 0x0C, 0x00, 2, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0})},
  };
  for (const Case& c : cases) {
    StalledPacketFixture f;
    StallReports reports;
    test::LoopbackServer server;
    ASSERT_TRUE(server.Connect(f.game));
    // Two that wait for ever, then an ordinary line.
    std::vector<uint8_t> stream;
    AppendFramed(stream, c.opcode, c.payload);
    AppendFramed(stream, c.opcode, c.payload);
    AppendFramed(stream, kPublicChatOpcode, ChatLine(3, "still here"));
    server.Send(stream);
    ASSERT_TRUE(test::WaitAvailable(f.game, stream.size()));

    for (int32_t call = 0; call < PacketDecoderSet::kStallRetries + 1; ++call) f.decoders.ReadPackets(f.game);
    EXPECT_TRUE(f.game.stalled) << c.name;
    EXPECT_TRUE(f.decoders.retryPending) << c.name;
    EXPECT_EQ(f.decoders.Counters(c.opcode).completed, 0u) << c.name << ": still offered after the stall mark";

    // The first is dropped on its next offer and the second starts waiting.
    f.decoders.ReadPackets(f.game);
    EXPECT_EQ(f.decoders.Counters(c.opcode).failed, 1u) << c.name;
    EXPECT_EQ(f.game.retryCount, 1) << c.name;
    for (int32_t call = 0; call < PacketDecoderSet::kStallRetries + 1; ++call) f.decoders.ReadPackets(f.game);

    EXPECT_EQ(f.decoders.Counters(c.opcode).abandoned, 2u) << c.name;
    EXPECT_EQ(f.decoders.Counters(c.opcode).failed, 2u) << c.name;
    EXPECT_EQ(f.bob->updates.overheadText, "still here") << c.name;
    EXPECT_FALSE(f.decoders.retryPending) << c.name;
    EXPECT_FALSE(f.game.stalled) << c.name;
    EXPECT_EQ(f.game.retryCount, 0) << c.name;
    EXPECT_TRUE(f.game.IsConnected()) << c.name;
    const std::vector<std::string> lines = reports.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.name << ": one report per opcode";
    EXPECT_EQ(lines[0].rfind("hlxclient: server packet " + std::to_string(c.opcode) + " dropped", 0), 0u)
        << lines[0];
  }
}

// Two opcodes that wait for ever, each twice, in one stream: one line each.
TEST(StalledPackets, EachOpcodeDroppedLeavesOneLineOnStandardOutput) {
  StalledPacketFixture f;
  test::LoopbackServer server;
  ASSERT_TRUE(server.Connect(f.game));
  constexpr int32_t kSubInterface = 55;
  const std::vector<uint8_t> subInterface =
      PayloadBuilder().Raw({0x8E, 0x00, 0, 0, 0, 1, 0, 0x01, 0x00, 0x0C, 0x00, 2, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0});
  std::vector<uint8_t> stream;
  AppendFramed(stream, kPublicChatOpcode, ChatLine(4, "who"));
  AppendFramed(stream, kSubInterface, subInterface);
  AppendFramed(stream, kPublicChatOpcode, ChatLine(4, "who"));
  AppendFramed(stream, kSubInterface, subInterface);
  AppendFramed(stream, kPublicChatOpcode, ChatLine(3, "still here"));
  server.Send(stream);
  ASSERT_TRUE(test::WaitAvailable(f.game, stream.size()));

  StallReports reports;
  for (int32_t call = 0; call < 5 * (PacketDecoderSet::kStallRetries + 2) && f.bob->updates.overheadText.empty();
       ++call) {
    f.decoders.ReadPackets(f.game);
  }
  const std::vector<std::string> lines = reports.Lines();
  EXPECT_EQ(f.bob->updates.overheadText, "still here");
  EXPECT_EQ(f.decoders.Counters(kPublicChatOpcode).abandoned, 2u);
  EXPECT_EQ(f.decoders.Counters(kSubInterface).abandoned, 2u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("hlxclient: server packet " + std::to_string(kPublicChatOpcode) + " dropped", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("hlxclient: server packet " + std::to_string(kSubInterface) + " dropped", 0), 0u)
      << lines[1];
}

}  // namespace
}  // namespace hlx
