/*
 * Steps LoginController by hand and counts calls to UpdateStage, because its limits are measured
 * in ticks. The peer never replies, so an attempt that stays connected ends by running out of
 * ticks or by Cancel. The tests reach the controller through Inside(app) and often write its stage
 * directly to skip the protocol. Client state and login act on each other: a failed attempt puts
 * the client back on the login screen, and entering or leaving kLoginScreenWithLobby starts or
 * stops the lobby session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "net/Socket.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/LoginTestSupport.h"
#include "tests/app/ManualClock.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

using test::LocalPort;
using test::PortsInConnectOrder;
using test::TestPeer;

// The stages of the login protocol are registered by the code that speaks
// it; here stage 15 stands for a sent handshake and stage 20 waits for a
// reply that the silent peer never sends.
void RegisterWaitingStages(LoginController& controller) {
  // The waiting stages need handlers, even empty ones, because the controller sends a stage
  // without one back to connecting. The empty handlers of 20 and 210 leave the stage as it is, so
  // an attempt stays there until its tick limit runs out.
  controller.RegisterStage(15, [](LoginController& c) { c.stage = 20; });
  controller.RegisterStage(20, [](LoginController&) {});
  controller.RegisterStage(210, [](LoginController&) {});
}

TEST(LoginController, TimeoutsRetryOnAlternatePortsThenFailBackToTheLoginScreen) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "stall", "--b", "stall"}));
  ManualClock clock;
  ClientApplication app(clock);
  Inside(app).signInSession.lobbyAddress = {"127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")),
                                            static_cast<uint16_t>(peer.Port("port_b")), false};
  Inside(app).clientState.Set(ClientState::kLoginScreen);
  Inside(app).clientState.Set(ClientState::kLoginScreenWithLobby);
  LoginController& controller = *Inside(app).signInSession.loginController;
  RegisterWaitingStages(controller);
  controller.BeginAttempt(LoginController::kLobbyLogin);
  EXPECT_EQ(controller.lobbyResult, -3);

  std::vector<int> flipTicks;
  std::vector<int> localPorts;
  int tick = 0;
  while (controller.stage != 0 && tick < 20000) {
    const bool before = Inside(app).signInSession.lobbyAddress.useAlternate;
    controller.UpdateStage();
    ++tick;
    if (Inside(app).signInSession.lobbyAddress.useAlternate != before) flipTicks.push_back(tick);
    const int local = LocalPort(*Inside(app).signInSession.lobbyConnection);
    // A connection lives for many ticks, so its local port is added only when it differs from the
    // last one noted, and 0 is skipped. The entries then stand for the connects in order.
    if (local != 0 && (localPorts.empty() || localPorts.back() != local)) localPorts.push_back(local);
  }
  EXPECT_EQ(PortsInConnectOrder(peer, localPorts), (std::vector<std::string>{"a", "b", "a", "b"}));
  // The first attempt times out on its 501st tick, each retry on its 2001st.
  EXPECT_EQ(flipTicks, (std::vector<int>{501, 2502, 4503}));
  // 501 + 3 * 2001 = 6504. The fourth expiry finds no retry left, so it flips no port and ends the
  // attempt at stage 0, which is why flipTicks has three entries and not four.
  EXPECT_EQ(tick, 6504);
  EXPECT_EQ(controller.stage, 0);
  EXPECT_FALSE(controller.busy);
  EXPECT_EQ(controller.lobbyResult, -5) << "the time-out stays recorded for the login screen";
  EXPECT_EQ(controller.worldResult, -2);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);
  EXPECT_FALSE(Inside(app).signInSession.lobbyConnection->IsConnected());

  // The sign-in modes wait 6000 ticks from stage 60 on; a password login 2000 from stage 90.
  struct Case {
    int32_t mode;
    int32_t stage;
    int timeoutTick;
  };
  for (const Case& c : {Case{LoginController::kTicketMode, 210, 6001}, Case{LoginController::kPasswordMode, 210, 2001},
                        Case{LoginController::kDeviceCodeMode, 20, 501}}) {
    controller.BeginAttempt(LoginController::kLobbyLogin);
    controller.UpdateStage();  // connects
    ASSERT_TRUE(controller.CurrentConnection().IsConnected());
    controller.mode = c.mode;
    controller.stage = c.stage;
    // The stage is written from outside, so the ticks counted since the connect must be cleared by
    // hand. Each expected tick is then one past the limit, such as 6001 for a limit of 6000.
    controller.stageTicks = 0;
    int tick = 0;
    while (controller.retries == 0 && tick < 7000) {
      controller.UpdateStage();
      ++tick;
    }
    EXPECT_EQ(tick, c.timeoutTick) << c.mode << " " << c.stage;
    controller.Cancel();
  }
}

TEST(LoginController, OnlyAWorldLoginWaitsInTheQueueWithoutLimit) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "stall", "--b", "stall"}));
  ManualClock clock;
  ClientApplication app(clock);
  const uint16_t port = static_cast<uint16_t>(peer.Port("port_a"));
  Inside(app).signInSession.worldAddress = {"127.0.0.1", port, static_cast<uint16_t>(peer.Port("port_b")), false};
  Inside(app).signInSession.lobbyAddress = Inside(app).signInSession.worldAddress;
  LoginController& controller = *Inside(app).signInSession.loginController;
  RegisterWaitingStages(controller);

  for (int32_t kind : {LoginController::kWorldLogin, LoginController::kLobbyLogin}) {
    controller.BeginAttempt(kind);
    controller.UpdateStage();  // connects
    ASSERT_TRUE(controller.CurrentConnection().IsConnected());
    controller.stage = LoginController::kQueueWait;
    for (int tick = 0; tick < 3000 && controller.stage == LoginController::kQueueWait; ++tick) {
      controller.UpdateStage();
    }
    if (kind == LoginController::kWorldLogin) {
      EXPECT_EQ(controller.stage, LoginController::kQueueWait);
      // After 3000 ticks in the queue the count reads 1 and not 3000: it does not build up while a
      // world login waits, so no limit can be reached.
      EXPECT_EQ(controller.stageTicks, 1);
      EXPECT_EQ(controller.retries, 0);
    } else {
      EXPECT_EQ(controller.stage, LoginController::kConnecting);  // timed out, reconnected
      EXPECT_EQ(controller.retries, 1);
    }
  }
}

TEST(LoginSteps, TheLobbySessionStartsAndStopsWithTheClientState) {
  ManualClock clock;
  ClientApplication app(clock);
  Inside(app).clientState.Set(ClientState::kLoginScreen);
  Inside(app).clientState.Set(ClientState::kLoginScreenWithLobby);
  // No update runs between the state change and these checks, so the session is open but still has
  // its connect ahead of it; -3 is the reply value until an outcome replaces it.
  EXPECT_EQ(Inside(app).signInSession.lobbyConnect->Stage(), LobbyConnectStages::kConnect);
  EXPECT_EQ(Inside(app).signInSession.lobbyConnect->Session().connectReply, -3);
  Inside(app).clientState.Set(ClientState::kLoginScreen);
  EXPECT_EQ(Inside(app).signInSession.lobbyConnect->Stage(), LobbyConnectStages::kIdle);
  ASSERT_NE(Inside(app).signInSession.gameConnection, nullptr);
  ASSERT_NE(Inside(app).signInSession.webLogin, nullptr);
}

TEST(LoginController, LostConnectionInALoginStageFailsAtOnce) {
  ManualClock clock;
  ClientApplication app(clock);
  LoginController& controller = *Inside(app).signInSession.loginController;
  controller.BeginAttempt(LoginController::kWorldLogin);
  // No peer runs in this test and no tick has connected, so stage 30 is entered without a
  // connection. One tick must end the attempt with 22 instead of counting towards a time-out.
  controller.stage = 30;
  controller.UpdateStage();
  EXPECT_EQ(controller.stage, 0);
  EXPECT_EQ(controller.worldResult, 22) << "the lost connection stays recorded";
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kLoginScreen);

  // A stage without a handler goes back to connecting.
  controller.BeginAttempt(LoginController::kWorldLogin);
  controller.stage = 12;
  controller.UpdateStage();
  EXPECT_EQ(controller.stage, LoginController::kConnect);

  controller.WorldLogin(true);
  EXPECT_EQ(Inside(app).clientState.Get(), ClientState::kLoggingIn);
  EXPECT_EQ(controller.stage, LoginController::kConnect);
  EXPECT_EQ(controller.worldResult, -3);
}

}  // namespace
}  // namespace hlx
