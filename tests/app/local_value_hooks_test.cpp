// The server's changes of the local player's two values run their trigger
// scripts in the running client: packets 187 and 191 go through the client's
// packet decoders to its world-packet host, which looks the value's trigger
// script up through the interface runtime's script runner. A value sent
// again unchanged runs nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/EntityWiring.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace hlx {
namespace {

class HookApp final : public ClientApplication {
 public:
  explicit HookApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

// The scripts archive's group names: every trigger's default entry (key and
// category -1 fall back to it) names group trigger x 10.
class DefaultTriggerNames final : public TriggerScriptNames {
 public:
  InterfaceStatus FindGroupByName(int32_t name, int32_t& group) override {
    const uint32_t bits = static_cast<uint32_t>(name);
    if ((bits >> 10) != 0xFFFFu) return InterfaceStatus::Failed;
    group = static_cast<int32_t>(bits & 0x3FF) * 10;
    return InterfaceStatus::Ready;
  }
};

// The scripts the runner asked for, in order (none is there to run).
class AskedScripts final : public HookScriptSource {
 public:
  explicit AskedScripts(std::vector<int32_t>& asked) : asked_(asked) {}
  InterfaceStatus GetScript(int32_t id, std::shared_ptr<const Script>&) override {
    asked_.push_back(id);
    return InterfaceStatus::Failed;
  }

 private:
  std::vector<int32_t>& asked_;
};

TEST(LocalValueHooks, ValuePacketsRunTheirTriggerScripts) {
  ManualClock clock;
  HookApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->scriptRunner &&
              Inside(app).gameProtocol.packetDecoders);
  std::vector<int32_t> asked;
  Inside(app).subsystems.interfaces.reset();
  Inside(app).subsystems.interfaces = std::make_unique<InterfaceRuntime>(
      app.InterfaceParts(), std::make_unique<test::MemoryInterfaces>(), std::make_unique<AskedScripts>(asked),
      *Inside(app).clientMembers->scriptRunner, std::make_unique<DefaultTriggerNames>());
  Inside(app).gameProtocol.protocolClient->localPlayer =
      std::make_unique<LocalPlayer>(Inside(app).gameProtocol.protocolClient->players);

  const auto deliver = [&](int32_t opcode, std::vector<uint8_t> bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    return Inside(app)
        .gameProtocol.packetDecoders->Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr)
        .code;
  };
  constexpr int32_t kA = ClientWorldPacketHost::kLocalValueATrigger * 10;
  constexpr int32_t kB = ClientWorldPacketHost::kLocalValueBTrigger * 10;
  // The runner looks the trigger's script up (the key's and the category's
  // names both fall back to the default one, so it may ask more than once).
  const auto only = [&](size_t from, int32_t id) {
    if (asked.size() <= from) return false;
    for (size_t i = from; i < asked.size(); ++i) {
      if (asked[i] != id) return false;
    }
    return true;
  };
  ASSERT_EQ(deliver(187, {0, 0, 0, 7}), 0);
  EXPECT_TRUE(only(0, kA));
  EXPECT_EQ(Inside(app).gameProtocol.protocolClient->entities.localValueA, 7);
  const size_t afterA = asked.size();
  ASSERT_EQ(deliver(187, {0, 0, 0, 7}), 0);
  EXPECT_EQ(asked.size(), afterA) << "an unchanged value runs nothing";
  ASSERT_EQ(deliver(191, {0, 9, 0, 0}), 0);
  EXPECT_TRUE(only(afterA, kB));
  EXPECT_EQ(Inside(app).gameProtocol.protocolClient->entities.localValueB, 9);

  Inside(app).subsystems.interfaces.reset();
  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
