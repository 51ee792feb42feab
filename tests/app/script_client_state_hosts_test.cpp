// Scripts read and drive the client's own login controller, member group and
// client values: assembled scripts run on the runner the client init built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PlayerGroup.h"
#include "script/vm/Script.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/Variables.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/ManualClock.h"
#include "tests/script/ScriptTestSupport.h"

namespace hlx {
namespace {

// Takes whichever text type a group field has, as long as its Assign accepts a first and a
// past-the-end pointer. The length leaves out the terminating zero, so "Clan" goes in as four
// characters.
template <typename Text>
void AssignGroupText(Text& text, const char* value) {
  text.Assign(value, value + std::char_traits<char>::length(value));
}

// Reports a staged boot, whose completion SetUp then sets by hand through the boot driver.
class ScriptHostApp final : public ClientApplication {
 public:
  explicit ScriptHostApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

using RunResult = test::ClientScriptRun;

// gtest builds a new fixture for each test, so login stages and client values set in one do not
// reach the next. Inside one test the scripts run one after another on the same application, and
// later ones see what earlier ones changed.
class ScriptClientStateHostsTest : public ::testing::Test {
 protected:
  // A failed assertion here stops before the controller pointer is taken, and gtest then skips the
  // test body. The pointer is only borrowed: signInSession owns the controller.
  void SetUp() override {
    Inside(app).bootDriver->SetBootComplete(true);
    app.InitClient();
    ASSERT_TRUE(Inside(app).clientMembers);
    ASSERT_TRUE(Inside(app).signInSession.loginController);
    controller = Inside(app).signInSession.loginController.get();
  }
  // gtest calls this even when SetUp failed an assertion. The members are released while the
  // application and its clock still exist.
  void TearDown() override {
    app.ReleaseClientMembers();
  }

  // Declared before app, whose constructor takes it by reference: members are built in this order
  // and destroyed in reverse, so the clock outlives the application.
  ManualClock clock;
  ScriptHostApp app{clock};
  LoginController* controller = nullptr;
};

TEST_F(ScriptClientStateHostsTest, ALoginScriptStartsAndCancelsTheControllersLogin) {
  Inside(app).clientState.SetDirect(ClientState::kLoginScreen);
  RunResult run = test::RunClientScript(app, R"(
script 1 "login"
  op @GetWorldLoginResult
  op @IsLoginInProgress
  string "zezima"
  string "hunter2"
  string ""
  int 0
  op @StartLobbyLogin
  op @IsLoginInProgress
  op @GetLaunchKind
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // Values stand in the order the ops pushed them: the world login result and the progress flag
  // before the login, then the flag and the launch kind after it. StartLobbyLogin takes its three
  // strings and its int off the stacks, so nothing of them is left over.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{-2, 0, 1, ClientSignIn::kDefaultSessionKind}));
  EXPECT_TRUE(run.strings.empty());
  EXPECT_EQ(controller->stage, LoginController::kConnect);
  EXPECT_EQ(controller->kind, LoginController::kLobbyLogin);
  EXPECT_EQ(controller->username, "zezima");
  EXPECT_EQ(controller->password, "hunter2");
  EXPECT_EQ(controller->lobbyResult, -3);

  // This run depends on the one above: it cancels the login that script left at kConnect. The
  // lobby result then reads -2, and the retry flag is raised.
  run = test::RunClientScript(app, R"(
script 1 "cancel"
  op @CancelLogin
  op @IsLoginInProgress
  op @GetLobbyLoginResult
  op @GetConnectionRetryFlag
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{0, -2, 1}));
  EXPECT_EQ(controller->stage, LoginController::kIdle);
  EXPECT_FALSE(controller->busy);
  EXPECT_TRUE(Inside(app).gameProtocol.packetDecoders->retryPending);
}

TEST_F(ScriptClientStateHostsTest, LoginScriptsReadAndChangeTheControllersReplies) {
  // Three different values make the order of the reply visible. The first take pushes slots 0, 2
  // and 1, giving 37, 9, 5, and resets slot 0 to -2 and slot 1 to -1. Slot 2 keeps its value, so
  // the second take gives -2, 9, -1.
  controller->disconnectSnapshot[0] = 37;
  controller->disconnectSnapshot[1] = 5;
  controller->disconnectSnapshot[2] = 9;
  controller->reply29Value = 4;
  controller->reply45Value = 300;
  // The stage AdvanceLoginStateFrom100 starts from; the script leaves it at kAcknowledge.
  controller->stage = LoginController::kPaused;
  Inside(app).clientState.SetDirect(ClientState::kInGame);
  RunResult run = test::RunClientScript(app, R"(
script 1 "replies"
  op @TakeSavedLoginReply
  op @TakeSavedLoginReply
  op @GetWorldLoginReplyValue2
  op @GetWorldLoginReplyValue3
  op @AdvanceLoginStateFrom100
  op @SetLoginReply1407FlagTwo
  op @GetLoginReply1407Flag
  op @IsClientState30
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{37, 9, 5, -2, 9, -1, 4, 300, 2, 1}));
  EXPECT_EQ(controller->stage, LoginController::kAcknowledge);
  EXPECT_EQ(controller->token1407, 2);
  EXPECT_EQ(controller->disconnectSnapshot[0], -2);
  EXPECT_EQ(controller->disconnectSnapshot[1], -1);
  controller->stage = LoginController::kIdle;

  // The last login name the client stored under its own key.
  ScriptLoginHost& login = *Inside(app).clientMembers->scriptContext.login;
  // The key comes from the host the script machine uses, so the value is stored where the op looks
  // it up.
  Inside(app).loginHost.StoreLoginValue(login.LoginNameKey(), "Zezima");
  run = test::RunClientScript(app, R"(
script 1 "name"
  op @GetStoredLoginName
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.strings, (std::vector<std::string>{"Zezima"}));
}

TEST_F(ScriptClientStateHostsTest, ScriptsReadTheMemberGroupTheServerSent) {
  RunResult run = test::RunClientScript(app, R"(
script 1 "none"
  op @HasMemberGroup
  op @ReturnFromScript
end
)");
  EXPECT_EQ(run.ints, (std::vector<int32_t>{0}));

  auto group = std::make_shared<PlayerGroup>();
  AssignGroupText(group->name, "Clan");
  // Read back as a signed 16-bit number: 0xFFFE is 65534, and 65534 - 65536 = -2. The placeId
  // 0x8001 below likewise reads as 32769 - 65536 = -32767.
  group->shortValue = 0xFFFE;
  group->topRankIndex = 1;
  group->names.resize(2);
  AssignGroupText(group->names[1], "motd");
  group->members.resize(3);
  const int32_t statuses[3] = {1, 4, 0};
  for (int32_t i = 0; i < 3; ++i) group->members[static_cast<size_t>(i)].status = statuses[i];
  AssignGroupText(group->members[1].name, "Bob");
  group->members[1].placeId = 0x8001;
  group->members[1].rank = 7;
  group->members[1].skills.push_back(SkillValue{1234, 12, 12});
  // Scripts look the group up when they run: the runner that pushed 0 above pushes 1 once the game
  // state holds it, with no new init.
  Inside(app).gameProtocol.protocolClient->gameState.playerGroup = group;
  run = test::RunClientScript(app, R"(
script 1 "group"
  op @HasMemberGroup
  op @GetMemberGroupName
  op @GetMemberGroupValue168
  op @GetMemberGroupValue42
  op @CountMemberGroupMembers
  op @CheckMemberGroupMembers
  int 1
  op @GetMemberGroupText
  int 1
  op @GetMemberName
  int 1
  op @GetMemberShort58
  int 1
  op @GetMemberByte61
  int 1
  int 0
  int 0
  op @GetMemberSubValue
  int 1
  int 0
  int 1
  op @GetMemberSubValue
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The last two values come from the same skill of member 1: selector 0 gives 1234 and selector 1
  // gives 12.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 1, -2, 3, 0, -32767, 7, 1234, 12}));
  EXPECT_EQ(run.strings, (std::vector<std::string>{"Clan", "motd", "Bob"}));

  // A member index outside the list ends the script instead of reading past it.
  run = test::RunClientScript(app, R"(
script 1 "outside"
  int 3
  op @GetMemberName
  op @ReturnFromScript
end
)");
  // With three members the valid indices are 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(run.status, ScriptStatus::Error);
}

TEST_F(ScriptClientStateHostsTest, ScriptsReadAndSetTheClientValues) {
  Inside(app).tickState.statTable = std::make_unique<StatTable>(3);
  (*Inside(app).tickState.statTable)[2].experience = 500;
  (*Inside(app).tickState.statTable)[2].level = 9;
  (*Inside(app).tickState.statTable)[2].currentLevel = 8;
  controller->account.localPlayerIndex = 42;
  Inside(app).signInSession.lobbyLoginDetails.affiliate = 77;
  RunResult run = test::RunClientScript(app, R"(
script 1 "values"
  int 2
  op @GetStatValueA
  int 2
  op @GetStatValueB
  int 2
  op @GetStatValueC
  op @GetLocalPlayerIndex
  op @GetLoginBlockValue
  int 6
  op @SetMenuOptionSetting
  op @GetMenuOptionSetting
  int 5
  int 0
  int 1
  op @ConfigureLoadingScreenList
  int 0
  int 0
  op @IsSlotEmpty
  op @ReturnFromScript
end
)");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The two setters push nothing. The 6 is the menu option read back, and the closing 1 is
  // IsSlotEmpty's answer for the pair 0, 0.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{500, 9, 8, 42, 77, 6, 1}));
  ApplicationClientValues& values = *Inside(app).clientMembers->scriptClientValues;
  EXPECT_EQ(values.loadingSteps, 1);
  EXPECT_EQ(values.loadingSelection, 5);
  EXPECT_TRUE(values.loadingFlag);

  run = test::RunClientScript(app, R"(
script 1 "refused"
  int -1
  op @SetMenuOptionSetting
  op @ReturnFromScript
end
)");
  EXPECT_EQ(run.status, ScriptStatus::Error);
  // The refused -1 leaves the 6 stored by the previous script in place.
  EXPECT_EQ(values.menuOptionSetting, 6);
}

// The limited stat values read the stat's own cap record: on a free world a
// record in use caps the experience by its first cap (in tenths unless the
// stat keeps tenths) and the level by its second; a members world, a record
// not in use or one without a first cap leave both values as they are.
TEST_F(ScriptClientStateHostsTest, LimitedStatValuesFollowTheStatsCapRecord) {
  Inside(app).tickState.statTable = std::make_unique<StatTable>(2);
  // The reference stays good for the whole loop because the table is not replaced. Experience and
  // level stay at 5000 and 70, so each case starts from the same values.
  StatRecord& stat = (*Inside(app).tickState.statTable)[1];
  stat.experience = 5000;
  stat.level = 70;
  struct Case {
    bool members;
    uint8_t tenths;
    StatDetailRecord detail;
    std::vector<int32_t> expected;  // A limited, B limited
  };
  // In the first case 3000 tenths become 300, below 5000, and level 70 drops to 40. With tenths
  // kept, the cap stays 3000. Caps of 9000 and 90 lie above both values and change nothing. In the
  // last case the missing first cap also switches off the level cap, so 70 stays although 40 is
  // lower.
  const Case cases[] = {
      {false, 0, {1, 3000, 40}, {300, 40}},
      {false, 1, {1, 3000, 40}, {3000, 40}},
      {false, 1, {1, 9000, 90}, {5000, 70}},
      {true, 0, {1, 3000, 40}, {5000, 70}},
      {false, 0, {0, 3000, 40}, {5000, 70}},
      {false, 0, {1, -1, 40}, {5000, 70}},
  };
  for (const Case& c : cases) {
    controller->account.members = c.members;
    stat.tenths = c.tenths;
    stat.detail = c.detail;
    const RunResult run = test::RunClientScript(app, R"(
script 1 "limited"
  int 1
  op @GetStatValueALimited
  int 1
  op @GetStatValueBLimited
  op @ReturnFromScript
end
)");
    ASSERT_EQ(run.status, ScriptStatus::Continue);
    EXPECT_EQ(run.ints, c.expected) << c.members << " " << int(c.tenths) << " " << int(c.detail.valid) << " "
                                    << c.detail.marker;
  }
}

}  // namespace
}  // namespace hlx
