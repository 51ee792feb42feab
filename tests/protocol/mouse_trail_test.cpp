/*
 * Feeds fixed lists of mouse samples through MouseTrail::Send and compares the queued bytes with
 * values worked out by hand. ListTrail answers the base class's hooks from its list and counts the
 * calls, and Wire then joins what Send left in the connection's queue. The connection is never
 * opened or flushed here, so the packets are still queued when Wire reads them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/Connection.h"
#include "protocol/MouseTrail.h"
#include "protocol/PacketTables.h"

namespace hlx {
namespace {

class ListTrail final : public MouseTrail {
 public:
  ListTrail(Connection* connection, std::vector<TrailSample> samples)
      : MouseTrail(connection), samples(std::move(samples)) {}
  int finished = 0;
  int written = 0;

 protected:
  bool Begin() override { return !samples.empty(); }
  void Finish() override { ++finished; }
  const ClientPacketDescriptor& Descriptor() const override { return ClientPacket(23); }
  int32_t HeaderSize() const override { return 0; }
  // The index is never rewound, so one ListTrail has samples for a single Send.
  bool NextSample(TrailSample& sample) override {
    if (next >= samples.size()) return false;
    sample = samples[next++];
    return true;
  }
  void SampleWritten(OutgoingPacket&, const TrailSample&) override { ++written; }

 private:
  std::vector<TrailSample> samples;
  size_t next = 0;
};

// Copies sendLength bytes of each packet, not its capacity, since a buffer can be larger than what
// was written.
std::vector<uint8_t> Wire(const Connection& connection) {
  std::vector<uint8_t> out;
  for (const PacketHandle& packet : connection.Queue()) {
    out.insert(out.end(), packet->buffer.Data(), packet->buffer.Data() + packet->sendLength);
  }
  return out;
}

TEST(MouseTrail, EncodesEachSampleInItsShortestForm) {
  Connection connection;
  ListTrail trail(&connection, {{10.5f, 20.0f, 1000},     // first: 65535, absolute position
                                {12.0f, 18.0f, 1045},     // 45 ms: short form, h 2, remainder 5
                                {90.0f, 18.0f, 1100},     // dx 78: medium form, h 2, remainder 15
                                {-3.0f, 18.0f, 1120},     // outside (x' -1), dx -91: medium, h 1
                                {-3.0f, 18.0f, 1130},     // the same position: skipped
                                {100.0f, 100.0f, 1830}}); // 710 ms: 0xE000 + 35, remainder 10
  // The skipped sample does not move the clock: the last one counts from 1120, so 1830 - 1120 =
  // 710 = 35 * 20 + 10. The remainders 5, 15, 0 and 10 add up to 30, sent as 30 / 5 = 6 and 30 % 5
  // = 0.
  trail.Send();
  const std::vector<uint8_t> wire = Wire(connection);
  const std::vector<uint8_t> expected = {
      23, 22, 6, 0,                        // opcode, length, remainders 30 over 5 samples
      0xFF, 0xFF, 0x00, 0x14, 0x00, 0x0A,  // 65535, then y << 16 | x
      0x28, 0x9E,                          // (2 << 12) + ((2 + 32) << 6) + (-2 + 32)
      0x82, 0xCE, 0x80,                    // h + 128, ((78 + 128) << 8) + (0 + 128)
      0x81, 0x25, 0x80,                    // h + 128, ((-91 + 128) << 8) + 128
      0xE0, 0x23, 0x00, 0x64, 0x00, 0x64,  // 0xE000 + 35, then the position
  };
  EXPECT_EQ(wire, expected);
  EXPECT_EQ(trail.written, 5);
  EXPECT_EQ(trail.finished, 1);
}

TEST(MouseTrail, RepeatedPositionsBuildNoPacket) {
  Connection connection;
  ListTrail trail(&connection, {{5.0f, 5.0f, 100}, {5.0f, 5.0f, 200}});
  // Presetting the last position makes even the first sample a repeat.
  trail.lastX = 5;
  trail.lastY = 5;
  trail.lastTime = 50;
  trail.Send();
  EXPECT_TRUE(connection.Queue().empty());
  EXPECT_EQ(trail.finished, 1);
}

}  // namespace
}  // namespace hlx
