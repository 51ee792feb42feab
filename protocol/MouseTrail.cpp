/*
 * Encodes pending samples into a single packet and queues it. The last position and time persist
 * between calls, so the first sample of a later packet is still written relative to the last one
 * encoded. The length and time remainders are filled in once the samples are known.
 */
#include "protocol/MouseTrail.h"

#include "net/Connection.h"
#include "protocol/ProtocolReaders.h"

namespace hlx {
namespace {

int32_t PixelPosition(float value) {
  if (value < 0.0f) return -1;
  if (value > 65534.0f) return 65534;
  return static_cast<int32_t>(value);
}

void WritePosition(ByteBuffer& out, int32_t x, int32_t y) {
  if (x == -1 || y == -1) {
    out.WriteUInt32(MouseTrail::kOutsidePosition);
  } else {
    out.WriteUInt32(static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16));
  }
}

}  // namespace

void MouseTrail::Send() {
  if (!Begin()) {
    Finish();
    return;
  }
  PacketHandle packet;
  uint64_t blockStart = 0;
  uint32_t samples = 0;
  uint64_t remainderSum = 0;
  TrailSample sample;
  while (NextSample(sample)) {
    const int32_t x = PixelPosition(sample.x);
    const int32_t y = PixelPosition(sample.y);
    // An unmoved pointer writes nothing and leaves lastTime alone, so the waiting time counts
    // towards the next sample that moved.
    if (x == lastX && y == lastY) continue;
    if (!packet) {
      if (connection == nullptr) break;
      packet = OutgoingPacketPool::Acquire(Descriptor(), connection->CipherOut());
      if (!packet) break;
      packet->buffer.WriteUInt8(0);  // the length, filled in at the end
      blockStart = packet->buffer.Position();
      WriteZero16(packet->buffer);  // the time remainders, filled in at the end
      samples = 1;
    } else {
      if (static_cast<int64_t>(packet->buffer.Position() - blockStart) >= kBlockLimit - HeaderSize()) break;
      ++samples;
    }
    ByteBuffer& out = packet->buffer;
    const uint64_t t0 = lastTime;
    const int32_t previousX = lastX;
    const int32_t previousY = lastY;
    lastX = x;
    lastY = y;
    lastTime = sample.time;
    if (t0 == 0) {
      out.WriteUInt16(kFirstSampleMark);
      WritePosition(out, x, y);
    } else {
      // Time is sent in 20 ms ticks; a clock that went backwards counts as zero.
      const uint64_t elapsed = sample.time >= t0 ? sample.time - t0 : 0;
      const uint64_t h = elapsed / 20;
      remainderSum += elapsed % 20;
      const int32_t dx = x - previousX;
      const int32_t dy = y - previousY;
      if (h <= 7 && dx >= -32 && dx <= 31 && dy >= -32 && dy <= 31) {
        // Three bits of ticks and two 6-bit offsets stay below 0x8000: 2 ticks, dx 5 and dy -3
        // give 8192 + 2368 + 29 = 10589.
        out.WriteUInt16(static_cast<uint32_t>((h << 12) + ((dx + 32) << 6) + (dy + 32)));
      } else if (h <= 31 && dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127) {
        out.WriteUInt8(static_cast<uint32_t>(h + 128));
        out.WriteUInt16(static_cast<uint32_t>(((dx + 128) << 8) + (dy + 128)));
      } else if (h <= 31) {
        out.WriteUInt8(static_cast<uint32_t>(h + 192));
        WritePosition(out, x, y);
      } else {
        out.WriteUInt16(static_cast<uint32_t>(0xE000 + (h & 0x1FFF)));
        WritePosition(out, x, y);
      }
    }
    SampleWritten(*packet, sample);
  }
  if (packet) {
    uint8_t* bytes = packet->buffer.Data();
    // The length leaves out its own byte, which sits just before blockStart.
    bytes[blockStart - 1] = static_cast<uint8_t>(packet->buffer.Position() - blockStart);
    // Quotient and rest let the sum be rebuilt: remainders 7 and 13 over three samples send 6 and
    // 2, as 6 * 3 + 2 = 20. An acquired packet has at least one sample, so the divisor is never
    // zero.
    bytes[blockStart] = static_cast<uint8_t>(remainderSum / samples);
    bytes[blockStart + 1] = static_cast<uint8_t>(remainderSum % samples);
    connection->QueuePacket(packet);
  }
  Finish();
}

}  // namespace hlx
