// After the client init, every server packet has its decoder: the only
// opcodes still counted as skipped are the ones whose decoders another
// subsystem registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/client/StateObservers.h"
#include "app/init/ClientInit.h"
#include "app/init/ClientServiceWiring.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/PacketTables.h"
#include "protocol/ProtocolClient.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

class SkippedPacketsApp final : public ClientApplication {
 public:
  explicit SkippedPacketsApp(SteadyClock& clock) : ClientApplication(clock) {}
  // Answers true without booting, so the tests bring the client up by calling InitClient
  // themselves.
  bool StagedBoot() override { return true; }
};

TEST(SkippedPackets, ListsTheOpcodesStillSkippedAfterInit) {
  ManualClock clock;
  SkippedPacketsApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).gameProtocol.packetDecoders);
  std::string skipped;
  // This scan prints what is skipped and asserts nothing; the fixed list of opcodes below is what
  // can fail the test.
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    if (Inside(app).gameProtocol.packetDecoders->IsSkipped(opcode)) skipped += std::to_string(opcode) + " ";
  }
  std::printf("skipped: %s\n", skipped.c_str());
  // The sound, client-state and game-control packets all have their decoders.
  for (int32_t opcode : {0,   2,   3,   8,   10,  14,  38,  43,  47,  53,  65,  69,  76,  90,  105, 123, 127, 128,
                         79, 131, 132, 134, 135, 138, 145, 153, 155, 157, 159, 160, 167, 172, 175, 178, 180, 181, 183, 188}) {
    EXPECT_FALSE(Inside(app).gameProtocol.packetDecoders->IsSkipped(opcode)) << opcode;
  }
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->clientServices);
  // The game state keeps a plain pointer to services that the client members own, so both must
  // name the same object here, and the pointer must be cleared when the members are released.
  EXPECT_EQ(Inside(app).gameProtocol.protocolClient->gameState.services,
            Inside(app).clientMembers->clientServices.get());
  app.ReleaseClientMembers();
}

// Hands the bytes straight to the opcode's decoder, without a connection. A payload marked as
// failed outranks the status the decoder returned, so a decoder that misread its bytes cannot pass
// as Handled.
int32_t RunPacket(PacketDecoderSet& set, int32_t opcode, std::vector<uint8_t> bytes) {
  ByteBuffer payload;
  payload.Resize(bytes.size());
  // An empty vector may give a null data pointer, which memcpy does not accept even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
  payload.SetPosition(0);
  const PacketStatus& status = set.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr);
  return payload.Failed() ? PacketStatus::Failed.code : status.code;
}

// The client-state packets reach the application's own records: the
// countdown, the minimap state and the camera system.
TEST(SkippedPackets, ClientStatePacketsReachTheApplication) {
  ManualClock clock;
  SkippedPacketsApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).gameProtocol.packetDecoders && Inside(app).clientMembers &&
              Inside(app).clientMembers->cameraSystem);
  Inside(app).clientState.Set(30);
  PacketDecoderSet& set = *Inside(app).gameProtocol.packetDecoders;
  // The two bytes read high byte first as 10, and the countdown then holds 300, thirty counts for
  // each unit sent.
  EXPECT_EQ(RunPacket(set, 38, {0, 10}), PacketStatus::Handled.code);
  EXPECT_EQ(Inside(app).tickState.countdown.count, 300);
  EXPECT_EQ(RunPacket(set, 0, {2}), PacketStatus::Handled.code);
  EXPECT_EQ(Inside(app).clientMembers->minimap->value, 2);
  EXPECT_EQ(RunPacket(set, 123, {120, 254, 126, 246, 1, 0x82}), PacketStatus::Handled.code);
  // Asserted rather than expected, because the next line reads the first element.
  ASSERT_EQ(Inside(app).clientMembers->cameraSystem->Active().effects.size(), 1u);
  EXPECT_EQ(Inside(app).clientMembers->cameraSystem->Active().effects[0].id, 2);
  app.ReleaseClientMembers();
  // The protocol client outlives the client members, so its pointer to the services has to be null
  // once they are gone.
  EXPECT_EQ(Inside(app).gameProtocol.protocolClient->gameState.services, nullptr);
}

}  // namespace
}  // namespace hlx
