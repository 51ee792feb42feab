#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/login/PingReport.h"
#include "net/Connection.h"
#include "net/PingService.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

using test::TestPeer;

TEST(PingReport, ReportsTheGameServersTimeAndTheFrameRate) {
  TestPeer peer;
  ASSERT_TRUE(peer.Start("lobbypeer/lobbypeer.py", {"--a", "stall"}));
  Connection game;
  game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(game.IsConnected());
  // The measurement is the service's own; 127.0.0.1 answers in 300 ms here.
  auto service = PingService::Create(1000, [](const IpAddress&, int32_t) { return 300; });

  PingReport report;
  int64_t now = 5000;
  report.Update(now, service.get(), &game, 61);
  EXPECT_TRUE(report.pending);
  EXPECT_EQ(report.nextReportMs, now + 30000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (report.pending && std::chrono::steady_clock::now() < deadline) {
    now += 20;
    report.Update(now, service.get(), &game, 300);
    if (report.pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(report.pending);
  ASSERT_EQ(game.Queue().size(), 1u);
  ASSERT_TRUE(game.Flush());
  const Json::Value received =
      peer.WaitForRecord([](const Json::Value& r) { return r["event"] == "recv"; });
  // Opcode 59, 300 low byte first, a zero, the frame rate capped at 255.
  EXPECT_EQ(received["bytes"].asString(), "3b2c0100ff");

  // Nothing more until the next 30 s have passed.
  report.Update(now + 20, service.get(), &game, 60);
  EXPECT_TRUE(game.Queue().empty());
  EXPECT_FALSE(report.pending);
  service->Stop();
}

}  // namespace
}  // namespace hlx
