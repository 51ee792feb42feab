// The display probe against listeners on 127.0.0.1 standing in for X servers
// (one silent, one that answers) and against the real X server of the test
// run; then the built client started on a display that never answers, and
// quit requests sent to the client early in its start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/DisplayProbe.h"
#include "tests/app/ClientProcess.h"
#include "tests/app/LauncherTestApp.h"
#include "tests/support/ScopedVariable.h"

namespace hlx {
namespace {

// A listening socket on 127.0.0.1 at 6000 + number, the TCP port of display
// `number`; the kernel completes connections to it whether or not anyone
// accepts them, so without Serve it is a server that never answers.
class FakeDisplay {
 public:
  FakeDisplay() {
    for (int n = 140; n < 240 && fd_ < 0; ++n) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
        fd_ = fd;
        number_ = n;
      } else {
        close(fd);
      }
    }
  }
  ~FakeDisplay() {
    if (server_.joinable()) server_.join();
    if (held_ >= 0) close(held_);
    if (fd_ >= 0) close(fd_);
  }
  bool Ready() const { return fd_ >= 0; }
  // True once a client has connected (the connection is accepted and kept
  // open, still unanswered); bounded so a broken build cannot hang the test.
  bool WaitForClient(int seconds) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, seconds * 1000) <= 0) return false;
    held_ = accept(fd_, nullptr, nullptr);
    return held_ >= 0;
  }
  std::string Name() const { return "127.0.0.1:" + std::to_string(number_) + ".0"; }
  int Number() const { return number_; }

  // Accepts one connection, reads the 12-byte set-up and answers with a
  // refusal (status 0), as a server that wants credentials would.
  void Serve() {
    server_ = std::thread([this] {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      uint8_t request[12];
      size_t got = 0;
      while (got < sizeof request) {
        const ssize_t n = recv(client, request + got, sizeof request - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      const uint8_t refusal[8] = {0, 0, 11, 0, 0, 0, 0, 0};
      send(client, refusal, sizeof refusal, MSG_NOSIGNAL);
      close(client);
    });
  }

 private:
  int fd_ = -1;
  int held_ = -1;
  int number_ = 0;
  std::thread server_;
};

TEST(DisplayProbe, AnswersSilenceQuitsAndNamesItDoesNotRead) {
  FakeDisplay silent;
  ASSERT_TRUE(silent.Ready());
  EXPECT_EQ(ProbeDisplay(silent.Name(), 300, nullptr), DisplayProbeResult::kNoAnswer);
  EXPECT_EQ(ProbeDisplay("tcp/" + silent.Name(), 300, [] { return true; }), DisplayProbeResult::kQuit);

  FakeDisplay answering;
  ASSERT_TRUE(answering.Ready());
  answering.Serve();
  EXPECT_EQ(ProbeDisplay(answering.Name(), 30000, nullptr), DisplayProbeResult::kAnswered);

  // Nothing listens on the port of a display number beyond the fakes.
  EXPECT_EQ(ProbeDisplay("127.0.0.1:59000", 300, nullptr), DisplayProbeResult::kNoServer);
  for (const char* name : {"display.example:0", ":x", "", "127.0.0.1", "127.0.0.1:0x", "decnet/h::0"}) {
    EXPECT_EQ(ProbeDisplay(name, 300, nullptr), DisplayProbeResult::kSkipped) << name;
  }
  // The X server this test runs under answers.
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display == ':') {
    EXPECT_EQ(ProbeDisplay(display, 30000, nullptr), DisplayProbeResult::kAnswered) << display;
  }
}

// The answered connection handed back stays open for the caller to close
// (and out of the programs the client starts); every other outcome leaves
// nothing open.
TEST(DisplayProbe, AHeldAnswerStaysOpenForTheCaller) {
  FakeDisplay silent;
  ASSERT_TRUE(silent.Ready());
  int held = 99;
  EXPECT_EQ(ProbeDisplay(silent.Name(), 300, nullptr, &held), DisplayProbeResult::kNoAnswer);
  EXPECT_EQ(held, -1);
  held = 99;
  EXPECT_EQ(ProbeDisplay("127.0.0.1:59000", 300, nullptr, &held), DisplayProbeResult::kNoServer);
  EXPECT_EQ(held, -1);
  held = 99;
  EXPECT_EQ(ProbeDisplay("display.example:0", 300, nullptr, &held), DisplayProbeResult::kSkipped);
  EXPECT_EQ(held, -1);

  FakeDisplay answering;
  ASSERT_TRUE(answering.Ready());
  answering.Serve();
  ASSERT_EQ(ProbeDisplay(answering.Name(), 30000, nullptr, &held), DisplayProbeResult::kAnswered);
  ASSERT_GE(held, 0);
  const int flags = fcntl(held, F_GETFD);
  EXPECT_NE(flags, -1) << "the connection is open";
  EXPECT_NE(flags & FD_CLOEXEC, 0);
  // The rest of the server's answer waits there: the refusal's 8 bytes, one read.
  uint8_t rest[8];
  EXPECT_EQ(recv(held, rest, sizeof rest, MSG_DONTWAIT), 7);
  close(held);
}

TEST(ClientStart, ADisplayThatNeverAnswersDoesNotHoldTheClient) {
  const std::string home = test::MakeTempDir("silent-display");
  ASSERT_FALSE(home.empty());
  FakeDisplay silent;
  ASSERT_TRUE(silent.Ready());
  {
    // A quit request while the client waits for the display ends it normally.
    test::ScopedVariable guard("DISPLAY", silent.Name());
    test::ClientProcess client;
    ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", {}, home));
    ASSERT_TRUE(silent.WaitForClient(60)) << client.Output();
    EXPECT_TRUE(client.Stop(60)) << "status " << client.ExitStatus() << "\n" << client.Output();
  }
  {
    // Left alone, it gives up on the display and says so.
    test::ScopedVariable guard("DISPLAY", silent.Name());
    test::ClientProcess client;
    ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", {}, home));
    EXPECT_TRUE(client.WaitForLine("did not answer", 60)) << client.Output();
    EXPECT_FALSE(client.Wait(60));
    EXPECT_EQ(client.ExitStatus(), 1);
  }
  std::filesystem::remove_all(home);
}

// A display where nothing listens: the client ends with a failed status and
// a line that names the display, never silently.
TEST(ClientStart, ADisplayWithoutAServerEndsTheClientWithALineThatSaysSo) {
  const std::string home = test::MakeTempDir("no-display");
  ASSERT_FALSE(home.empty());
  test::ScopedVariable guard("DISPLAY", "127.0.0.1:59000");
  test::ClientProcess client;
  ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", {}, home));
  EXPECT_TRUE(client.WaitForLine("on the display 127.0.0.1:59000", 60)) << client.Output();
  client.Wait(60);
  EXPECT_EQ(client.Pid(), -1) << "the client runs on";
  EXPECT_EQ(client.ExitStatus(), 1) << client.Output();
  std::filesystem::remove_all(home);
}

// A quit request at any moment of the start ends the client: early ones are
// taken by the first game tick.
TEST(ClientStart, AQuitRequestEarlyInTheStartEndsTheClient) {
  const std::string home = test::MakeTempDir("early-quit");
  ASSERT_FALSE(home.empty());
  // The configuration download goes nowhere: nothing listens on port 1.
  test::ScopedVariable host("HLX_CONFIG_HOST", "127.0.0.1:1");
  for (int delayMs : {150, 300, 500, 800}) {
    test::ClientProcess client;
    ASSERT_TRUE(client.Start(std::string(HLX_BINARY_DIR) + "/hlxclient", {}, home));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const bool clean = client.Stop(60);
    // Before the handlers exist (the first moments of the process) the signal
    // ends the process as unhandled; from then on it is a normal close.
    EXPECT_TRUE(clean || client.ExitStatus() == -SIGTERM)
        << delayMs << " ms: status " << client.ExitStatus() << "\n" << client.Output();
    EXPECT_EQ(client.Pid(), -1) << delayMs << " ms: the client runs on";
  }
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace hlx
