// The game tick's subsystem slots are the running client's own objects: the
// client init puts the game state's chat history in the chat slot, so a
// friend's log-in that the social packets recorded reaches the chat once the
// notice delay has passed; the sound manager's cache sweep drops a sound
// nothing holds once it went unused for the sweep's age; the host-resolution
// slot pings the world list's hosts on the login screens while the list's
// flag is set.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/scripts/WorldListOperationWiring.h"
#include "app/tick/FriendNotices.h"
#include "net/HostResolver.h"
#include "net/PingService.h"
#include "protocol/ProtocolClient.h"
#include "protocol/WorldList.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

class SlotsApp final : public ClientApplication {
 public:
  explicit SlotsApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(TickSlots, FriendChangesReachTheChatThroughTheTick) {
  ManualClock clock;
  SlotsApp app{clock};
  auto definitions = std::make_unique<test::TickTestDefinitions>();
  definitions->status.loadStage = 4;
  Inside(app).subsystems.definitions = std::move(definitions);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).gameProtocol.protocolClient);
  ASSERT_NE(Inside(app).subsystems.chat, nullptr) << "the chat slot is bound";
  Inside(app).bootDriver->SetBootComplete(true);
  app.SetActive(true);
  for (int i = 0; i < 4 && Inside(app).clientState.Get() != ClientState::kLoginScreen; ++i) app.Tick(true);
  ASSERT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);

  // Ana logged in on world 3 a moment ago: the notice waits out its delay.
  const int64_t now = static_cast<int64_t>(clock.NowMs() / 1000u);
  SocialLists& social = Inside(app).gameProtocol.protocolClient->gameState.social;
  social.statusChanges.push_back({now, String(std::string_view("Ana")), 3});
  ChatHistory& chat = Inside(app).gameProtocol.protocolClient->gameState.chat;
  app.Tick(true);
  EXPECT_TRUE(chat.MessagesOfType(kFriendNoticeChatKind).empty());
  EXPECT_EQ(social.statusChanges.size(), 1u);
  clock.SleepNs(6000000000ull);
  app.Tick(true);
  EXPECT_TRUE(social.statusChanges.empty());
  const std::vector<int32_t> posted = chat.MessagesOfType(kFriendNoticeChatKind);
  ASSERT_EQ(posted.size(), 1u);
  const ChatMessage* message = chat.Find(posted[0]);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(message->text.begin(), message->text.end()), "Ana has logged in.");
  EXPECT_TRUE(message->nameA.IsEmpty());

  app.ReleaseClientMembers();
  EXPECT_EQ(Inside(app).subsystems.chat, nullptr) << "the chat slot goes with the history it writes to";
}

// On the login screen the tick resolves the world list's hosts and reads
// their pings while the list's flag is set (the measurement here is the
// test's, on the list's own ping service); with the flag cleared the next
// tick lets the resolver and the ping service go. The start-up benchmark,
// which has no tests, holds none of these ticks back.
TEST(TickSlots, TheLoginScreensTicksPingTheWorldListsHostsWhileItsFlagIsSet) {
  ManualClock clock;
  SlotsApp app{clock};
  auto definitions = std::make_unique<test::TickTestDefinitions>();
  definitions->status.loadStage = 4;
  Inside(app).subsystems.definitions = std::move(definitions);
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).gameProtocol.protocolClient);
  ASSERT_NE(dynamic_cast<ClientTickHostResolver*>(Inside(app).subsystems.hostResolver.get()), nullptr);
  ASSERT_NE(dynamic_cast<ClientTickGpuTests*>(Inside(app).subsystems.gpuTests.get()), nullptr);
  EXPECT_NE(Inside(app).subsystems.gpuTests->State(), GpuBenchmark::kRunning) << "the start-up run has no tests";
  Inside(app).bootDriver->SetBootComplete(true);
  app.SetActive(true);
  for (int i = 0; i < 4 && Inside(app).clientState.Get() != ClientState::kLoginScreen; ++i) app.Tick(true);
  ASSERT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);

  WorldList& list = Inside(app).gameProtocol.protocolClient->worldList;
  WorldEntry entry;
  entry.id = 1;
  entry.host = String::InitCString("localhost");
  entry.ping = -1;
  list.worlds[1] = entry;
  list.pingService = PingService::Create(1000, [](const IpAddress&, int32_t) { return 42; });
  app.Tick(true);
  EXPECT_EQ(list.hostResolver, nullptr) << "no pings while the flag is clear";
  EXPECT_EQ(list.pingService, nullptr);
  list.pingService = PingService::Create(1000, [](const IpAddress&, int32_t) { return 42; });
  list.pinging = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (list.worlds[1].ping != 42 && std::chrono::steady_clock::now() < deadline) {
    app.Tick(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(list.worlds[1].ping, 42) << "the tick resolved the host and read its ping";
  ASSERT_NE(list.hostResolver, nullptr);
  const std::shared_ptr<HostResolver> resolver = list.hostResolver;
  list.pinging = false;
  app.Tick(true);
  EXPECT_EQ(list.hostResolver, nullptr);
  EXPECT_EQ(list.pingService, nullptr);
  EXPECT_EQ(resolver->Running(), 0) << "its threads were joined";

  app.ReleaseClientMembers();
}

}  // namespace
}  // namespace hlx
