#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "net/Connection.h"
#include "protocol/InputStateReporter.h"
#include "protocol/PacketTables.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx {
namespace {

class TestCamera final : public CameraReportSource {
 public:
  bool Changed() override { return changed; }
  void ClearChanged() override { changed = false; }
  bool ActiveControllerReady() override { return ready; }
  void Orientation(int32_t& pitch, int32_t& yaw) override {
    pitch = pitch14;
    yaw = yaw14;
  }
  bool changed = false;
  bool ready = true;
  int32_t pitch14 = 1024;
  int32_t yaw14 = 0;
};

class Host final : public InputReportHost {
 public:
  int32_t CurrentClientState() override { return state; }
  Connection* GameConnection() override { return &connection; }
  uint64_t FrameTime() override { return now; }
  bool HasWindow() override { return window; }
  int32_t WindowMode() override { return mode; }
  bool WindowHasFocus() override { return focus; }
  int32_t RenderWidth() override { return 1280; }
  int32_t RenderHeight() override { return 720; }
  uint8_t AntialiasingMode() override { return 2; }
  const std::vector<ReportedKeyEvent>& KeyEvents() override { return keys; }
  CameraReportSource* Camera() override { return &camera; }
  bool GraphicsSettingsBlock(std::vector<uint8_t>& block) override {
    block.assign(58, 0);
    block[0] = 38;
    return true;
  }
  PointerRecord& Pointer() override { return pointer; }

  int32_t state = 30;
  Connection connection;
  uint64_t now = 100000;
  bool window = true;
  int32_t mode = 2;
  bool focus = true;
  std::vector<ReportedKeyEvent> keys;
  TestCamera camera;
  PointerRecord pointer;
};

// The queued packets as (opcode, payload) pairs; the opcodes go out plain
// before a login keys the connection.
std::vector<std::pair<int, std::vector<uint8_t>>> Packets(Connection& connection) {
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  for (const PacketHandle& packet : connection.Queue()) {
    const uint8_t* bytes = packet->buffer.Data();
    out.push_back({bytes[0], std::vector<uint8_t>(bytes + 1, bytes + packet->sendLength)});
  }
  connection.DiscardQueue();
  return out;
}

struct Fixture {
  Fixture() { EXPECT_TRUE(server.Connect(host.connection)); }
  test::LoopbackServer server;
  Host host;
  InputStateReporter reporter{host};
};

TEST(InputStateReporter, KeysFocusWindowAndSettingsGoOutAsSpecifiedBytes) {
  Fixture f;
  f.reporter.lastKeyTime = 1000;
  f.host.keys = {{65, 0, 71000}, {66, 1, 80000}, {67, 0, 20071000}};
  f.host.focus = false;
  f.host.mode = 3;
  f.reporter.settingsSent = false;
  f.reporter.Tick();
  const auto packets = Packets(f.host.connection);
  std::vector<int> opcodes;
  for (const auto& p : packets) opcodes.push_back(p.first);
  // The idle pointer batch is due, but without samples no packet is made.
  ASSERT_EQ(opcodes, (std::vector<int>{24, 40, 9, 79}));
  // Key events: length 4 × 2, then code and 24-bit delta; the skipped one writes nothing.
  EXPECT_EQ(packets[0].second, (std::vector<uint8_t>{0, 8, 65, 0x01, 0x11, 0x70, 67, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(f.reporter.lastKeyTime, 20071000u);
  EXPECT_EQ(packets[1].second, std::vector<uint8_t>{0});
  EXPECT_EQ(packets[2].second, (std::vector<uint8_t>{3, 0x05, 0x00, 0x02, 0xD0, 2}));
  ASSERT_EQ(packets[3].second.size(), 59u);
  EXPECT_EQ(packets[3].second[0], 58);
  EXPECT_EQ(packets[3].second[1], 38);
  // Nothing changed: nothing goes out.
  f.host.keys.clear();
  f.reporter.Tick();
  EXPECT_TRUE(Packets(f.host.connection).empty());
  // Outside the game nothing is reported.
  f.host.state = 20;
  f.host.focus = true;
  f.reporter.Tick();
  EXPECT_TRUE(Packets(f.host.connection).empty());
  // Entering the game reports the window status.
  f.reporter.OnStateChange(20, 30);
  EXPECT_EQ(Packets(f.host.connection).size(), 1u);
}

TEST(InputStateReporter, CameraAnglesAtMostOncePerTwentyTicks) {
  EXPECT_EQ(InputStateReporter::CameraPayload(1024, 0), (std::array<uint8_t, 4>{0x04, 0x00, 0x80, 0x00}));
  EXPECT_EQ(InputStateReporter::CameraPayload(0, 8192), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  Fixture f;
  f.host.camera.ready = false;
  f.host.camera.changed = true;
  f.reporter.Tick();
  EXPECT_TRUE(Packets(f.host.connection).empty()) << "a camera that is not ready waits";
  EXPECT_TRUE(f.host.camera.changed);
  f.host.camera.ready = true;
  std::vector<int> reported;
  for (int tick = 0; tick < 45; ++tick) {
    f.host.camera.changed = true;
    f.reporter.Tick();
    for (const auto& p : Packets(f.host.connection)) {
      if (p.first == 2) reported.push_back(tick);
    }
  }
  EXPECT_EQ(reported, (std::vector<int>{0, 20, 40}));
}

TEST(InputStateReporter, ClicksCarryTheirSpacingAndClampedPositions) {
  // First click: 0x7FFF plus the top bit of a non-zero code; x -5 → 0, y 70000 → 65535.
  PointerSample click{1, -5.0f, 70000.0f, 5000, 0, 0};
  EXPECT_EQ(ClientPointerSender::ClickPayload(click, 0), (std::array<uint8_t, 6>{0xFF, 0xFF, 0, 0, 0x7F, 0xFF}));
  click = {0, 300.0f, 2.0f, 5100, 0, 0};
  EXPECT_EQ(ClientPointerSender::ClickPayload(click, 5000), (std::array<uint8_t, 6>{2, 0, 0x2C, 1, 100 + 128, 0}));
  click.time = 4000;  // a clock that went back
  EXPECT_EQ(ClientPointerSender::ClickPayload(click, 5000)[5], 0x7F);

  Fixture f;
  f.host.pointer.clicks.Add({0, 10.0f, 20.0f, 100000, 0, 0});
  f.host.pointer.movement.Add({-1, 10.0f, 20.0f, 99990, 0, 0});
  ASSERT_TRUE(f.reporter.listenerSender.OnClick(7, 8, 1, 1));
  ASSERT_TRUE(f.reporter.listenerSender.OnMovement(7, 8, 0, 9));
  f.reporter.Tick();
  const auto packets = Packets(f.host.connection);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0].first, 23);
  EXPECT_EQ(packets[1].first, 98);
  EXPECT_EQ(packets[1].second, (std::vector<uint8_t>{20, 0, 10, 0, 0x7F, 0x7F}));
  EXPECT_FALSE(f.host.pointer.clicks.Empty()) << "the tick consumes the click after handling it";
  EXPECT_EQ(packets[2].first, 73);
  EXPECT_EQ(packets[2].second.back(), 9) << "each sample carries its fourth value";
  EXPECT_EQ(packets[3].first, 36);
  EXPECT_EQ(packets[3].second, (std::vector<uint8_t>{3 + 128, 0xFF, 0xFF, 0, 8, 0, 7}));
  EXPECT_TRUE(f.reporter.listenerSender.clicks.Empty());

  // Without a connected socket the listeners record nothing.
  f.host.connection.Reset();
  EXPECT_FALSE(f.reporter.listenerSender.OnClick(1, 1, 0, 0));
  EXPECT_TRUE(f.reporter.listenerSender.clicks.Empty());
}

TEST(InputStateReporter, ListenerClickBytesCarryButtonDelayAndClampedPosition) {
  struct Case {
    PointerSample click;
    uint64_t lastClickTime;  // 0: the first click
    std::array<uint8_t, 7> bytes;
  };
  const std::vector<Case> cases = {
      // The first click: the longest delay; button 1 with the low bit of its state.
      {{0, 10.0f, 20.0f, 1000000, 1, 1}, 0, {131, 0xFF, 0xFF, 0x00, 20, 0x00, 10}},
      // 300 ms later; x below zero and y past 16 bits are clamped.
      {{0, -5.0f, 70000.0f, 1000300, 0, 0}, 1000000, {128, 0x01, 0x2C, 0xFF, 0xFF, 0x00, 0x00}},
      // 70 s later: the delay saturates; only the state's lowest bit counts; fractions go toward zero.
      {{0, 65535.9f, 1.9f, 1070300, 2, 3}, 1000300, {133, 0xFF, 0xFF, 0x00, 0x01, 0xFF, 0xFF}},
      // A clock that went back also gives the longest delay.
      {{0, 1.0f, 1.0f, 500, 0, 0}, 1000, {128, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListenerPointerSender::ClickPayload(c.click, c.lastClickTime), c.bytes) << c.click.time;
  }
}

TEST(InputStateReporter, FullRingsDropTheirOldestSample) {
  PointerRing<10> ring;
  for (int i = 0; i < 12; ++i) ring.Add({0, static_cast<float>(i), 0.0f, 0, 0, 0});
  PointerSample sample;
  ASSERT_TRUE(ring.Take(sample));
  EXPECT_EQ(sample.x, 3.0f) << "nine kept: 3 to 11";
  int left = 0;
  while (ring.Take(sample)) ++left;
  EXPECT_EQ(left, 8);
}

}  // namespace
}  // namespace hlx
