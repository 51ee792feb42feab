/*
 * Runs a ClientObject against a recording host and checks what it asks of that host on state
 * changes, gestures and touches. Host turns calls into tags in one string, so a single comparison
 * covers both which calls came and their order. The fixture links the sink to the listener hub
 * before a test builds its client, and the touch tests depend on that path: SDL queue, sink, hub,
 * client, host. The lobby session and login reply records are plain state and are tested alone,
 * without a host.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/boot/LanguageTables.h"
#include "app/client/ClientObject.h"
#include "app/client/ItemContainerStore.h"
#include "app/input/InputSink.h"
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
  // Index 0 stands for the instance that holds the lock. Clearing lockHeld makes the client see
  // itself as a second instance.
  int32_t InstanceIndex() override { return lockHeld ? 0 : 1; }
  void SetPrefetchAllowance(int32_t c, bool b) override {
    checks = c;
    background = b;
  }
  void QueueOpenConsole(bool directLoginFirst) override { log += directLoginFirst ? "direct+console;" : "console;"; }
  void OnTwoFingerGesture(const TwoFingerRecord& record) override { twoFingers.push_back(record); }
  const ServerEnvironment* Environment() override { return environment; }
  int32_t CurrentState() override { return state; }
  int64_t NowMs() override { return 777; }

  std::string log;
  int64_t sessionStart = 0;
  bool lockHeld = true;
  // No row of the state table expects -1, so this value shows that SetPrefetchAllowance was not
  // called.
  int32_t checks = -1;
  bool background = false;
  const ServerEnvironment* environment = &kServerEnvironments[0];
  int32_t state = 0;
  std::vector<TwoFingerRecord> twoFingers;
};

// Members are built in this order and destroyed in reverse, so the home directory outlives the
// stores. A client is a local of the test body and goes before the host, hub and sink it was
// given.
class ClientObjectTest : public ::testing::Test {
 protected:
  test::TempHome home;
  Host host;
  ItemContainerStore containers;
  InputListeners hub;
  InputSink sink{nullptr};
  void SetUp() override { sink.LinkListeners(hub); }
};

// One client walks through all the rows. The log and sessionStart are cleared for each row, but
// checks and background carry over, so the order of the rows matters.
TEST_F(ClientObjectTest, StateChangesResetTheSession) {
  ClientObject client(host, containers, hub, sink, "Tamberlot");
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
    // Puts one container in before the change, so that the emptiness check below has something to
    // lose.
    containers.Reset(3, 0);
    client.OnStateChange(c.from, c.to);
    EXPECT_EQ(host.log, c.log) << c.from << "->" << c.to;
    EXPECT_EQ(host.checks, c.checks) << c.from << "->" << c.to;
    EXPECT_EQ(host.background, c.background) << c.from << "->" << c.to;
    EXPECT_EQ(host.sessionStart, c.sessionStart) << c.from << "->" << c.to;
    EXPECT_TRUE(containers.Containers().empty()) << "every change empties the item containers";
  }
  host.lockHeld = false;
  // Rows that enter state 10 set 500 checks while the lock is held. With -1 stored first, an
  // unchanged value proves that the same kind of change now makes no call.
  host.checks = -1;
  client.OnStateChange(30, 10);
  EXPECT_EQ(host.checks, -1) << "a second instance leaves the download alone";
  // The variable store becomes ready some time after the client is built, so this polls instead of
  // checking once.
  EXPECT_TRUE(test::PumpUntil([&] { return client.Variables().Enabled(); }));
}

TEST_F(ClientObjectTest, Gestures) {
  ClientObject client(host, containers, hub, sink, "Tamberlot");
  // Kind 2 opens the console with four fingers but not with three. Kind 3 needs both the second
  // environment and state 10: the rows that miss one of the two leave the log empty, and only the
  // row with both gives "direct+console;".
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
  // Reply hands back a reference into the session, so this plants an answer of 5 that the next
  // state change must wipe back to kNoRequest.
  lobby.Reply(LobbySession::kFormReply) = 5;
  lobby.OnStateChange(10, 23);
  // The stage is not simply the previous state: 10 to 23 sets it to 10, 23 to 20 leaves it at 10,
  // and 20 to 10 puts it back to 0.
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
  // The record holds the only reference to this int, so resetting the pointer on the state change
  // also frees it.
  reply.first = std::make_shared<int>(1);
  reply.OnStateChange(30, 35);
  EXPECT_EQ(reply.text, "");
  EXPECT_EQ(reply.value, 0);
  EXPECT_EQ(reply.first, nullptr);
}

// SDL's finger events in window fractions, through the sink as the event
// loop hands them on, to the client object's touch handlers.
class ClientObjectTouchTest : public ClientObjectTest {
 protected:
  // The base SetUp has to run too, because it links the sink to the hub. The window size matters
  // to the expected numbers: on 400 by 300, the fractions 0.25 and 0.5 become 100 and 150 pixels.
  void SetUp() override {
    ClientObjectTest::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("touch", 0, 0, 400, 300, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Drops the events queued by creating the window, so that Pump starts with the test's own
    // events.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no window yet.
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Only queues the event; the client sees nothing until Pump runs. A failed assertion here leaves
  // this helper but not the test that called it.
  void Finger(uint32_t type, int64_t finger, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) sink.HandleEvent(event);
  }

  SDL_Window* window = nullptr;
};

// The synthetic mouse press is queued between touch and lift at the same pixel as the tap, 100 by
// 150. The position therefore can't tell the two clicks apart, and the second Read, which must
// find the ring empty, does.
TEST_F(ClientObjectTouchTest, ATapIsALeftClickInTheMouseRecordAndSdlsOwnTouchClickIsDropped) {
  ClientObject client(host, containers, hub, sink, "Tamberlot");
  Finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f);
  // What SDL makes of the touch for the mouse: the emulator's click is the only one.
  SDL_Event touchMouse{};
  touchMouse.type = SDL_MOUSEBUTTONDOWN;
  touchMouse.button.which = SDL_TOUCH_MOUSEID;
  touchMouse.button.button = SDL_BUTTON_LEFT;
  touchMouse.button.x = 100;
  touchMouse.button.y = 150;
  ASSERT_EQ(SDL_PushEvent(&touchMouse), 1);
  Finger(SDL_FINGERUP, 77, 0.25f, 0.5f);
  Pump();
  MouseEventRecord click;
  ASSERT_TRUE(client.mouse.clickRing.Read(click));
  EXPECT_EQ(click.button, 0);
  EXPECT_FLOAT_EQ(click.windowX, 100.0f);
  EXPECT_FLOAT_EQ(click.windowY, 150.0f);
  EXPECT_FALSE(client.mouse.clickRing.Read(click)) << "one click for one tap";
  EXPECT_EQ(client.mouse.held[0], 0) << "released at the lift";
}

TEST_F(ClientObjectTouchTest, FourFingersSwipingDownOpenTheConsoleAndTwoFingersReachTheInterfaces) {
  ClientObject client(host, containers, hub, sink, "Tamberlot");
  // The fingers start at x from 0.2 to 0.5 and all move from y 0.1 to 0.8, which is 30 to 240
  // pixels in this window. The host keeps its default environment and state 0.
  for (int64_t f = 0; f < 4; ++f) Finger(SDL_FINGERDOWN, 10 + f, 0.2f + 0.1f * static_cast<float>(f), 0.1f);
  for (int64_t f = 0; f < 4; ++f) Finger(SDL_FINGERMOTION, 10 + f, 0.2f + 0.1f * static_cast<float>(f), 0.8f);
  for (int64_t f = 0; f < 4; ++f) Finger(SDL_FINGERUP, 10 + f, 0.2f + 0.1f * static_cast<float>(f), 0.8f);
  Pump();
  EXPECT_EQ(host.log, "console;") << "a four-finger swipe down";
  // Drops any two-finger records made while the four fingers came and went, so the count below
  // starts from zero.
  host.twoFingers.clear();

  Finger(SDL_FINGERDOWN, 30, 0.1f, 0.1f);
  Finger(SDL_FINGERDOWN, 31, 0.5f, 0.5f);
  Finger(SDL_FINGERMOTION, 31, 0.6f, 0.5f);
  Finger(SDL_FINGERUP, 31, 0.6f, 0.5f);
  Pump();
  ASSERT_EQ(host.twoFingers.size(), 3u) << "start, move and end";
  EXPECT_NE(host.twoFingers[0].firstStart.fingerId, kNoFinger);
  // The second finger starts at 0.5 of 400, which is 200 pixels. Its move to 0.6 is reported as
  // the difference, 0.1 of 400 or 40, and not as the new position 240.
  EXPECT_FLOAT_EQ(host.twoFingers[0].secondStart.x, 200.0f);
  EXPECT_FLOAT_EQ(host.twoFingers[1].secondMoved.x, 40.0f) << "the offset from the start, in window pixels";
  EXPECT_EQ(host.twoFingers[2].firstStart.fingerId, kNoFinger) << "a lift ends the gesture";
  Finger(SDL_FINGERUP, 30, 0.1f, 0.1f);
  Pump();
}

}  // namespace
}  // namespace hlx
