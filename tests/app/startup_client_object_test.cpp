#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/boot/LanguageTables.h"
#include "app/client/ClientObject.h"
#include "app/client/ItemContainerStore.h"
#include "ops/LobbySession.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

class Host final : public ClientHost {
 public:
  bool InterfaceTreeHasRoot() override { return true; }
  void EnterLoginScreen() override { log += "login;"; }
  bool ResetStatTable() override { return false; }
  void RestartSyncedUpload() override { log += "marker;"; }
  void ClearServerVariables() override { log += "vars;"; }
  void ClearDefinitionSessionList() override { log += "pool;"; }
  void SetEnteredGameTime(int64_t nowMs) override { sessionStart = nowMs; }
  int32_t InstanceIndex() override { return lockHeld ? 0 : 1; }
  void SetPrefetchAllowance(int32_t c, bool b) override {
    checks = c;
    background = b;
  }
  void QueueOpenConsole(bool directLoginFirst) override { log += directLoginFirst ? "direct+console;" : "console;"; }
  const ServerEnvironment* Environment() override { return environment; }
  int32_t CurrentState() override { return state; }
  int64_t NowMs() override { return 777; }

  std::string log;
  int64_t sessionStart = 0;
  bool lockHeld = true;
  int32_t checks = -1;
  bool background = false;
  const ServerEnvironment* environment = &kServerEnvironments[0];
  int32_t state = 0;
};

class ClientObjectTest : public ::testing::Test {
 protected:
  test::TempHome home;
  Host host;
  ItemContainerStore containers;
};

TEST_F(ClientObjectTest, StateChangesResetTheSession) {
  ClientObject client(host, containers, "Tamberlot");
  struct Case {
    int32_t from, to;
    const char* log;
    int32_t checks;
    bool background;
    int64_t sessionStart;
  } cases[] = {
      {1, 10, "login;vars;", 500, true, 0},   {10, 20, "vars;", 500, true, 0},
      {20, 23, "vars;", 500, true, 0},        {40, 30, "vars;pool;", 0, false, 777},
      {30, 35, "marker;vars;pool;", 0, false, 0}, {35, 36, "marker;vars;", 0, false, 0},
      {30, 37, "marker;vars;pool;", 0, false, 0}, {35, 10, "login;vars;", 500, true, 0},
  };
  for (const Case& c : cases) {
    host.log.clear();
    host.sessionStart = 0;
    containers.Reset(3, 0);
    client.OnStateChange(c.from, c.to);
    EXPECT_EQ(host.log, c.log) << c.from << "->" << c.to;
    EXPECT_EQ(host.checks, c.checks) << c.from << "->" << c.to;
    EXPECT_EQ(host.background, c.background) << c.from << "->" << c.to;
    EXPECT_EQ(host.sessionStart, c.sessionStart) << c.from << "->" << c.to;
    EXPECT_TRUE(containers.Containers().empty()) << "every change empties the item containers";
  }
  host.lockHeld = false;
  host.checks = -1;
  client.OnStateChange(30, 10);
  EXPECT_EQ(host.checks, -1) << "a second instance leaves the download alone";
  EXPECT_TRUE(test::PumpUntil([&] { return client.Variables().Enabled(); }));
}

TEST_F(ClientObjectTest, Gestures) {
  ClientObject client(host, containers, "Tamberlot");
  struct Case {
    int32_t kind, count;
    const ServerEnvironment* environment;
    int32_t state;
    const char* log;
  } cases[] = {
      {2, 3, &kServerEnvironments[1], 10, ""},
      {2, 4, &kServerEnvironments[0], 30, "console;"},
      {3, 4, &kServerEnvironments[0], 10, ""},
      {3, 4, &kServerEnvironments[1], 30, ""},
      {3, 4, &kServerEnvironments[1], 10, "direct+console;"},
      {1, 1, &kServerEnvironments[1], 10, ""},
  };
  for (const Case& c : cases) {
    host.log.clear();
    host.environment = c.environment;
    host.state = c.state;
    client.OnGesture(c.kind, c.count);
    EXPECT_EQ(host.log, c.log) << c.kind << "," << c.count;
  }
}

TEST(ClientRecordsTest, LobbySessionAndLoginReply) {
  LobbySession lobby;
  EXPECT_EQ(lobby.connectReply, LobbySession::kNoRequest);
  lobby.Reply(LobbySession::kFormReply) = 5;
  lobby.OnStateChange(10, 23);
  EXPECT_EQ(lobby.stage, 10);
  EXPECT_EQ(lobby.connectReply, LobbySession::kWaiting);
  for (int32_t which : {LobbySession::kFormReply, LobbySession::kTextCheckReply, LobbySession::kTextQueryReply,
                        LobbySession::kMessageReply}) {
    EXPECT_EQ(lobby.Reply(which), LobbySession::kNoRequest) << which;
  }
  lobby.OnStateChange(23, 20);
  EXPECT_EQ(lobby.stage, 10);
  lobby.OnStateChange(20, 10);
  EXPECT_EQ(lobby.stage, 0);
  EXPECT_EQ(lobby.connectReply, LobbySession::kWaiting);

  LoginReplyRecord reply;
  reply.text = "welcome";
  reply.value = 4;
  reply.first = std::make_shared<int>(1);
  reply.OnStateChange(30, 35);
  EXPECT_EQ(reply.text, "");
  EXPECT_EQ(reply.value, 0);
  EXPECT_EQ(reply.first, nullptr);
}

}  // namespace
}  // namespace hlx
