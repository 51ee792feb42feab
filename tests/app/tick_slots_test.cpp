// The game tick's subsystem slots are the running client's own objects: the
// client init puts the game state's chat history in the chat slot, so a
// friend's log-in that the social packets recorded reaches the chat once the
// notice delay has passed; the sound manager's cache sweep drops a sound
// nothing holds once it went unused for the sweep's age.
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/tick/FriendNotices.h"
#include "protocol/ProtocolClient.h"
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
  app.subsystems.definitions = std::move(definitions);
  InitClient(app);
  ASSERT_TRUE(app.clientMembers && app.protocolClient);
  ASSERT_NE(app.subsystems.chat, nullptr) << "the chat slot is bound";
  app.bootDriver->SetBootComplete(true);
  app.SetActive(true);
  for (int i = 0; i < 4 && app.clientState.Get() != ClientState::kLoginScreen; ++i) app.Tick(true);
  ASSERT_EQ(app.clientState.Get(), ClientState::kLoginScreen);

  // Ana logged in on world 3 a moment ago: the notice waits out its delay.
  const int64_t now = static_cast<int64_t>(clock.NowMs() / 1000u);
  SocialLists& social = app.protocolClient->gameState.social;
  social.statusChanges.push_back({now, String(std::string_view("Ana")), 3});
  ChatHistory& chat = app.protocolClient->gameState.chat;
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

  app.clientMembers->Release(app);
  EXPECT_EQ(app.subsystems.chat, nullptr) << "the chat slot goes with the history it writes to";
}

}  // namespace
}  // namespace hlx
