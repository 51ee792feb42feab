// MouseTrail: a sampler of recorded pointer positions and the encoder that
// turns its pending samples into one client packet.
//
// A concrete sampler supplies the samples, the packet type and the header
// size through the virtual operations; Send encodes: per sample the ticks
// since the previous sample and the movement in the shortest form that holds
// them. The sampler does not own the connection it sends on. Bounds: a
// packet stops taking samples when its block reaches 246 minus the header
// size, which keeps it inside the 260-byte buffer of its size class; the
// rest is left to Finish. Main thread only.
#pragma once

#include <cstdint>

#include "net/OutgoingPacketPool.h"

namespace hlx {

class Connection;

struct TrailSample {
  float x = 0.0f;
  float y = 0.0f;
  uint64_t time = 0;  // milliseconds
};

class MouseTrail {
 public:
  static constexpr int32_t kBlockLimit = 246;
  static constexpr uint32_t kFirstSampleMark = 65535;
  static constexpr uint32_t kOutsidePosition = 0x80000000u;

  explicit MouseTrail(Connection* connection) : connection(connection) {}
  virtual ~MouseTrail() = default;

  // Encodes the pending samples into one packet queued on the connection.
  void Send();

  int32_t lastX = -1;
  int32_t lastY = -1;
  uint64_t lastTime = 0;

 protected:
  void SetConnection(Connection* target) { connection = target; }
  Connection* TrailConnection() const { return connection; }
  virtual bool Begin() = 0;
  virtual void Finish() = 0;
  virtual const ClientPacketDescriptor& Descriptor() const = 0;
  virtual int32_t HeaderSize() const = 0;
  virtual bool NextSample(TrailSample& sample) = 0;
  virtual void SampleWritten(OutgoingPacket& packet, const TrailSample& sample) = 0;

 private:
  Connection* connection;
};

}  // namespace hlx
