#include "protocol/IncomingPacket.h"

#include <new>

#include "core/memory/SharedSlotPool.h"

namespace hlx {

namespace {

using RecordPool = SharedSlotPool<IncomingPacketPool::kSlotCount, IncomingPacketPool::kSlotBytes>;

// Never destroyed: a record may outlive every static destructor.
RecordPool& Pool() {
  static RecordPool* pool = new RecordPool;
  return *pool;
}

}  // namespace

IncomingPacket::IncomingPacket(const PacketDescriptor& packetDescriptor, int32_t payloadLength)
    : OutgoingPacket(ClientPacketDescriptor{packetDescriptor.opcode, packetDescriptor.size}, nullptr),
      length(payloadLength),
      descriptor(&packetDescriptor) {}

IncomingPacketHandle IncomingPacketPool::Acquire(const PacketDescriptor& descriptor, int32_t length) {
  try {
    return Pool().MakeShared<IncomingPacket>(descriptor, length);
  } catch (const std::bad_alloc&) {
    // A slot's storage never fails; a failing record frees its slot itself.
    return nullptr;
  }
}

int32_t IncomingPacketPool::SlotsInUse() { return Pool().InUse(); }

bool IncomingPacketPool::IsPooled(const IncomingPacket* packet) { return Pool().Holds(packet); }

}  // namespace hlx
