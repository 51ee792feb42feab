// The running client's input report: the pointer moves and left clicks the
// application hands it from the client's mouse record feed the listener batches, the tick reports them on the
// game connection in the game, and entering the game reports the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/tick/ClientState.h"
#include "app/tick/InputReport.h"
#include "net/Connection.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

std::vector<int> QueuedOpcodes(Connection& connection) {
  std::vector<int> opcodes;
  for (const PacketHandle& packet : connection.Queue()) opcodes.push_back(packet->buffer.Data()[0]);
  connection.DiscardQueue();
  return opcodes;
}

TEST(ClientInputReport, PointerMovesAndClicksFeedTheTicksReportInTheGame) {
  test::LoopbackServer server;
  Connection connection;
  ASSERT_TRUE(server.Connect(connection));
  int32_t state = ClientState::kLobby;
  uint64_t now = 100000;
  InputReportSources sources;
  sources.clientState = [&] { return state; };
  sources.gameConnection = [&] { return &connection; };
  sources.frameTime = [&] { return now; };
  sources.windowMode = [] { return 2; };
  sources.windowFocused = [] { return true; };
  sources.renderWidth = [] { return 1280; };
  sources.renderHeight = [] { return 720; };
  {
    ClientInputReport report(sources);
    // Entering the game reports the window status (packet 9).
    report.OnStateChange(ClientState::kLobby, ClientState::kInGame);
    state = ClientState::kInGame;
    EXPECT_EQ(QueuedOpcodes(connection), (std::vector<int>{9}));

    report.OnPointerMoved(10.0f, 20.0f);
    now += 20;
    report.OnPointerMoved(14.0f, 20.0f);
    report.OnLeftClick(14.0f, 20.0f);
    report.Tick();
    const std::vector<int> opcodes = QueuedOpcodes(connection);
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 73), opcodes.end()) << "the movement batch";
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 36), opcodes.end()) << "the click";

    // Outside the game nothing goes out.
    state = ClientState::kLobby;
    report.OnLeftClick(14.0f, 20.0f);
    report.Tick();
    EXPECT_TRUE(QueuedOpcodes(connection).empty());
  }
}

}  // namespace
}  // namespace hlx
