// Packets whose handlers wait for something that can only come later in the
// stream, sent over a real connection through the real decoder set: each
// waits past the stall mark, is then dropped as failed with one report for
// its opcode, and the chat line queued behind it is applied.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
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

class StallReports : public DiagnosticSink {
 public:
  StallReports() { PushDiagnosticSink(*this); }
  ~StallReports() override { PopDiagnosticSink(*this); }
  void Report(const char*, const char*, int, const char* format, va_list args) override {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    lines.emplace_back(text);
  }
  void Fail(const char* condition, const char* file, int line, const char* format, va_list args) override {
    Report(condition, file, line, format, args);
  }
  std::vector<std::string> lines;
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
    ASSERT_EQ(reports.lines.size(), 1u) << c.name << ": one report per opcode";
    EXPECT_NE(reports.lines[0].find("server packet " + std::to_string(c.opcode) + " dropped"), std::string::npos)
        << reports.lines[0];
  }
}

}  // namespace
}  // namespace hlx
