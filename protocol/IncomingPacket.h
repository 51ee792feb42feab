// IncomingPacket and IncomingPacketPool: the short-lived record the read
// loop builds for every server packet it dispatches, and its pool.
//
// The record is made like a client packet without a cipher (its buffer,
// from the spare list by the size class of its size code, holds the plain
// opcode byte and nothing else), plus the payload length and the packet's
// descriptor. The handler reads the payload from its own bounded buffer,
// not from the record. The handle is a shared reference whose control
// block and record live in one of the pool's 16 slots; when all 16 are in
// use the record comes from the heap.
//
// Threads: the slot index is guarded by the pool's own mutex (the read loop
// runs on the main thread; a record may die on any).
#pragma once

#include <cstdint>
#include <memory>

#include "net/OutgoingPacketPool.h"
#include "protocol/PacketTables.h"

namespace hlx {

class IncomingPacket final : public OutgoingPacket {
 public:
  IncomingPacket(const PacketDescriptor& descriptor, int32_t length);

  int32_t length = 0;
  const PacketDescriptor* descriptor = nullptr;
};

using IncomingPacketHandle = std::shared_ptr<IncomingPacket>;

class IncomingPacketPool {
 public:
  static constexpr int32_t kSlotCount = 16;
  static constexpr uint64_t kSlotBytes = 256;  // control block and record

  // A record from a free slot, or from the heap when all 16 are busy; null
  // only when the heap allocation fails.
  static IncomingPacketHandle Acquire(const PacketDescriptor& descriptor, int32_t length);
  static int32_t SlotsInUse();
  static bool IsPooled(const IncomingPacket* packet);
};

}  // namespace hlx
