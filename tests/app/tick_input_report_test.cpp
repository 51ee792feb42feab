// The running client's input report: the pointer listeners of the
// application's hub feed the listener batches, the tick reports them on the
// game connection in the game, and entering the game reports the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/input/InputListeners.h"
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

TEST(ClientInputReport, PointerListenersFeedTheTicksReportInTheGame) {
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
  InputListeners hub;
  int othersSeen = 0;
  InputListeners::PointerList::Listener other = [&](float&, float&) {
    ++othersSeen;
    return false;
  };
  hub.leftPressed.Add(&other);
  {
    ClientInputReport report(sources, hub);
    EXPECT_EQ(hub.pointerMoved.Size(), 1u);
    EXPECT_EQ(hub.leftPressed.Size(), 2u);

    // Entering the game reports the window status (packet 9).
    report.OnStateChange(ClientState::kLobby, ClientState::kInGame);
    state = ClientState::kInGame;
    EXPECT_EQ(QueuedOpcodes(connection), (std::vector<int>{9}));

    float x = 10.0f;
    float y = 20.0f;
    hub.pointerMoved.Dispatch(x, y);
    now += 20;
    x = 14.0f;
    hub.pointerMoved.Dispatch(x, y);
    hub.leftPressed.Dispatch(x, y);
    EXPECT_EQ(othersSeen, 1) << "the report only watches";
    report.Tick();
    const std::vector<int> opcodes = QueuedOpcodes(connection);
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 73), opcodes.end()) << "the movement batch";
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 36), opcodes.end()) << "the click";

    // Outside the game nothing goes out.
    state = ClientState::kLobby;
    hub.leftPressed.Dispatch(x, y);
    report.Tick();
    EXPECT_TRUE(QueuedOpcodes(connection).empty());
  }
  EXPECT_EQ(hub.pointerMoved.Size(), 0u) << "the report removes its listeners";
  EXPECT_EQ(hub.leftPressed.Size(), 1u);
}

}  // namespace
}  // namespace hlx
