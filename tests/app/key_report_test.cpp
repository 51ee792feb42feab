// The running client reports the key presses of the tick to the game
// server: a key the interface manager gathered from its key ring goes out in
// the input report's key-event packet on the game connection (127.0.0.1).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/tick/InputReport.h"
#include "net/Connection.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

class KeyApp final : public ClientApplication {
 public:
  explicit KeyApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

class NoScripts final : public HookScriptSource {
 public:
  InterfaceStatus GetScript(int32_t, std::shared_ptr<const Script>&) override { return InterfaceStatus::Failed; }
};

// Whether a queued packet's bytes hold the sequence.
bool Queued(Connection& connection, const std::vector<uint8_t>& bytes) {
  for (const PacketHandle& packet : connection.Queue()) {
    const uint8_t* data = packet->buffer.Data();
    const uint8_t* end = data + packet->buffer.Capacity();
    if (std::search(data, end, bytes.begin(), bytes.end()) != end) return true;
  }
  return false;
}

TEST(KeyReport, TheTicksKeyPressesGoOutInTheInputReport) {
  ManualClock clock;
  KeyApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).gameProtocol.inputReport &&
              Inside(app).signInSession.gameConnection);
  Inside(app).subsystems.interfaces.reset();
  auto made =
      std::make_unique<InterfaceRuntime>(app.InterfaceParts(), std::make_unique<test::MemoryInterfaces>(),
                                         std::make_unique<NoScripts>(), *Inside(app).clientMembers->scriptRunner);
  InterfaceRuntime& runtime = *made;
  Inside(app).subsystems.interfaces = std::move(made);
  test::LoopbackServer server;
  ASSERT_TRUE(server.Connect(*Inside(app).signInSession.gameConnection));
  app.SetClientState(ClientState::kInGame);
  Inside(app).signInSession.gameConnection->DiscardQueue();

  // Key code 65, then 66 a second later, gathered by the interface manager.
  runtime.Manager().Input().keyRingB.Push({0, 65, 5000});
  runtime.Manager().Input().keyRingB.Push({0, 66, 6000});
  runtime.Manager().GatherInput();
  const std::vector<ReportedKeyEvent>& keys = Inside(app).gameProtocol.inputReport->KeyEvents();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].keyCode, 65);
  EXPECT_EQ(keys[1].time, 6000u);

  // The tick reports through its protocol slot.
  ASSERT_NE(Inside(app).subsystems.protocol, nullptr);
  Inside(app).subsystems.protocol->SendInputState();
  // Packet 24: length 8, then key 65 at 5000 ms after none and key 66
  // 1000 ms later.
  EXPECT_TRUE(
      Queued(*Inside(app).signInSession.gameConnection, {24, 0, 8, 65, 0x00, 0x13, 0x88, 66, 0x00, 0x03, 0xE8}));
  Inside(app).signInSession.gameConnection->DiscardQueue();

  Inside(app).subsystems.interfaces.reset();
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
