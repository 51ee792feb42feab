// A login whose server never answers: every time-out and failed connect is
// told as it happens, with its stage and what comes next; the sign-in does
// not start the same wait again and stops at its limit; reply codes the
// login does not know are told as unexpected answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/login/ClientSignIn.h"
#include "app/login/LoginReport.h"
#include "app/tick/LoadingOverlay.h"
#include "tests/app/LoginFixture.h"
#include "tests/app/ManualClock.h"
#include "tests/app/SignInSupport.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

using namespace login_test;

// Stage time-outs of one and two seconds' worth of ticks.
constexpr LoginTimeOuts kShort{LoginController::kTicksPerSecond, 2 * LoginController::kTicksPerSecond,
                               6 * LoginController::kTicksPerSecond};

// A loopback port bound but not listening: every connect to it is refused.
class RefusingPort {
 public:
  RefusingPort() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(socket_); }
  uint16_t port = 0;

 private:
  int socket_ = -1;
};

TEST(LoginStallReport, EachTimeOutIsToldWithItsStageAsItHappens) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "silent", "--b", "silent"})));
  Fixture f(peer, kShort);
  const uint16_t a = f.lobbyAddress.port;
  const uint16_t b = f.lobbyAddress.alternatePort;
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.RunAttempt();
  ASSERT_EQ(f.host.stalls.size(), 4u);
  const std::string host = "lobby login to 127.0.0.1:";
  const std::vector<std::string> expected = {
      host + std::to_string(a) + ": no answer to the handshake within 1 s (stage 30); trying again on port " +
          std::to_string(b) + " (attempt 2 of 4)",
      host + std::to_string(b) + ": no answer to the handshake within 2 s (stage 30); trying again on port " +
          std::to_string(a) + " (attempt 3 of 4)",
      host + std::to_string(a) + ": no answer to the handshake within 2 s (stage 30); trying again on port " +
          std::to_string(b) + " (attempt 4 of 4)",
      host + std::to_string(b) + ": no answer to the handshake within 2 s (stage 30); giving up after 4 attempts",
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(f.host.stalls[i].stage, LoginController::kHandshakeReply);
    EXPECT_EQ(DescribeLoginStall(f.host.stalls[i]), expected[i]);
  }
  EXPECT_EQ(f.controller.lobbyResult, -5);
  EXPECT_TRUE(f.controller.timedOut);
  EXPECT_EQ(f.host.state, ClientState::kLoginScreen);
  // The peer saw four handshakes and answered none.
  size_t handshakes = 0;
  for (const Json::Value& record : peer.Records()) handshakes += record["event"] == "handshake" ? 1 : 0;
  EXPECT_EQ(handshakes, 4u);
}

class StatusApp final : public ClientApplication {
 public:
  explicit StatusApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(LoginStallReport, TheClientSaysEachTimeOutOnTheConsoleAndAsTheLoginScreensStatus) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "silent", "--b", "silent"})));
  ManualClock clock;
  StatusApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  LoadingOverlay* overlay = ClientLoadingOverlay(app);
  ASSERT_NE(overlay, nullptr);
  app.SetClientState(ClientState::kLoginScreen);
  Inside(app).signInSession.lobbyAddress = {"127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")),
                                            static_cast<uint16_t>(peer.Port("port_b")), false};
  LoginController& controller = *Inside(app).signInSession.loginController;
  controller.timeOuts = kShort;
  controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  testing::internal::CaptureStdout();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string firstStatus;
  while (controller.stage != 0 && std::chrono::steady_clock::now() < deadline) {
    controller.UpdateStage();
    if (firstStatus.empty()) firstStatus = overlay->Message();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string a = std::to_string(Inside(app).signInSession.lobbyAddress.port);
  const std::string b = std::to_string(Inside(app).signInSession.lobbyAddress.alternatePort);
  EXPECT_EQ(firstStatus, "sign-in: lobby login to 127.0.0.1:" + a +
                             ": no answer to the handshake within 1 s (stage 30); trying again on port " + b +
                             " (attempt 2 of 4)")
      << "told after the first time-out, not after the last";
  EXPECT_NE(console.find("hlxclient: " + firstStatus + "\n"), std::string::npos) << console;
  const std::string last = "sign-in: lobby login to 127.0.0.1:" + b +
                           ": no answer to the handshake within 2 s (stage 30); giving up after 4 attempts";
  EXPECT_NE(console.find("hlxclient: " + last + "\n"), std::string::npos) << console;
  EXPECT_EQ(overlay->MessageCode(), LoadingOverlay::kCodeSignIn);
  EXPECT_EQ(overlay->Message(), last);
  app.ReleaseClientMembers();
}

TEST(LoginStallReport, AConnectThatIsRefusedIsToldAsSuch) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "silent"})));
  RefusingPort closed;
  Fixture f(peer, kShort);
  f.lobbyAddress.port = closed.port;
  f.lobbyAddress.alternatePort = closed.port;
  f.controller.StartLogin(LoginController::kLobbyLogin, "player", "secret", "", false, false);
  f.controller.UpdateStage();  // connects, refused
  f.controller.UpdateStage();
  ASSERT_EQ(f.host.stalls.size(), 1u);
  EXPECT_TRUE(f.host.stalls[0].refused);
  EXPECT_EQ(DescribeLoginStall(f.host.stalls[0]),
            "lobby login to 127.0.0.1:" + std::to_string(closed.port) +
                ": could not connect (stage 15); trying again on port " + std::to_string(closed.port) +
                " (attempt 2 of 4)");
  f.controller.Cancel();
}

TEST(LoginReplyWords, CodesOutsideTheTableAreUnexpectedAnswers) {
  struct Case {
    int32_t code;
    std::string text;
  };
  const Case cases[] = {
      {2, "reply 2: logged in"},
      {-5, "reply -5: no answer in time, or the token request failed"},
      {22, "reply 22: the connection was lost or could not send"},
      {1401, "reply 1401: no usable sign-in token"},
      {0, "an unexpected answer (0)"},
      {7, "an unexpected answer (7)"},
      {142, "an unexpected answer (142)"},
      {255, "an unexpected answer (255)"},
      {-4, "an unexpected answer (-4)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeLoginReply(c.code), c.text);
    EXPECT_EQ(IsKnownLoginReply(c.code), c.text.rfind("reply", 0) == 0) << c.code;
  }
  EXPECT_EQ(DescribeLoginStage(30), "answer to the handshake");
  EXPECT_EQ(DescribeLoginStage(999), "stage 999");
}

struct SignInUnderTest {
  SignInUnderTest(Fixture& f, int64_t limitMs) {
    ClientSignIn::Options options;
    options.print = [this](const std::string& line) { lines.push_back(line); };
    options.limitMs = limitMs;
    signIn = std::make_unique<ClientSignIn>(f.controller, f.host, std::move(options));
  }
  std::vector<std::string> lines;
  std::unique_ptr<ClientSignIn> signIn;
};

size_t Accepted(const TestPeer& peer) {
  size_t n = 0;
  for (const Json::Value& record : peer.Records()) n += record["event"] == "accept" ? 1 : 0;
  return n;
}

TEST(ClientSignInBound, AServerThatNeverAnswersIsNotWaitedForAgain) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "silent", "--b", "silent"})));
  PrepareTokens(web);
  Fixture f(peer, kShort);
  SignInUnderTest s(f, ClientSignIn::kSignInLimitMs);
  s.signIn->UpdateLoginScreen(0);
  Tick(f);
  ASSERT_EQ(f.controller.stage, 0);
  for (int64_t now = 100; now < 60000; now += 1000) s.signIn->UpdateLoginScreen(now);
  EXPECT_EQ(s.signIn->phase(), ClientSignIn::Phase::kStopped);
  const std::vector<std::string> expected = {
      "sign-in: signing in with the launcher's token",
      "sign-in: failed (reply -5: no answer in time, or the token request failed); giving up: the server did not "
      "answer"};
  EXPECT_EQ(s.lines, expected);
  EXPECT_EQ(Accepted(peer), 4u) << "the four connections of the one attempt";
}

TEST(ClientSignInBound, TheWholeSignInStopsAtItsLimit) {
  TestPeer web;
  ASSERT_TRUE(web.Start("webhost/webhost.py", {}));
  TestPeer peer;
  // The lobby answers the handshake with bytes that are no status and key.
  ASSERT_TRUE(peer.Start("loginpeer/loginpeer.py", PeerArgs({"--a", "silent", "--b", "noise:8e5a17c3d2e90b4471"})));
  PrepareTokens(web);
  Fixture f(peer);  // the login's own time-outs, far longer than the limit
  f.lobbyAddress.alternatePort = f.lobbyAddress.port;
  SignInUnderTest s(f, 20000);
  s.signIn->UpdateLoginScreen(0);
  for (int i = 0; i < 20; ++i) f.controller.UpdateStage();
  ASSERT_EQ(f.controller.stage, LoginController::kHandshakeReply) << "the silent server holds the attempt";
  s.signIn->UpdateLoginScreen(19999);
  EXPECT_EQ(s.signIn->phase(), ClientSignIn::Phase::kLobby);
  s.signIn->UpdateLoginScreen(20000);
  EXPECT_EQ(s.signIn->phase(), ClientSignIn::Phase::kStopped);
  EXPECT_EQ(f.controller.stage, 0);
  EXPECT_FALSE(f.lobby.IsConnected());
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[1], "sign-in: no game world after 20 s; giving up");

  // A lobby that answers noise: its first byte is taken for a status the
  // login does not know, and told as such.
  f.lobbyAddress.port = static_cast<uint16_t>(peer.Port("port_b"));
  f.lobbyAddress.alternatePort = f.lobbyAddress.port;
  SignInUnderTest noise(f, 20000);
  noise.signIn->UpdateLoginScreen(30000);
  Tick(f);
  EXPECT_EQ(f.controller.lobbyResult, 0x8e);
  noise.signIn->UpdateLoginScreen(30100);
  ASSERT_EQ(noise.lines.size(), 2u);
  EXPECT_EQ(noise.lines[1], "sign-in: failed (an unexpected answer (142)); trying again in 5 s");
}

}  // namespace
}  // namespace hlx
