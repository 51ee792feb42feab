#include "net/OutgoingPacketPool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "core/memory/SharedSlotPool.h"
#include "net/IsaacRandom.h"

namespace hlx {

namespace {

using SlotPool = SharedSlotPool<OutgoingPacketPool::kSlotCount, OutgoingPacketPool::kSlotBytes>;

// Never destroyed: handles may outlive every static destructor.
SlotPool& GamePool() {
  static SlotPool* pool = new SlotPool;
  return *pool;
}

SlotPool& LoginPool() {
  static SlotPool* pool = new SlotPool;
  return *pool;
}

struct SpareList {
  std::mutex mutex;  // guards buffers
  std::vector<ByteBuffer> buffers;
};

SpareList& Spares() {
  static SpareList* list = new SpareList;
  return *list;
}

}  // namespace

OutgoingPacket::OutgoingPacket(const ClientPacketDescriptor& descriptor, IsaacRandom* cipher)
    : opcode(descriptor.opcode), sizeCode(descriptor.size) {
  const uint64_t capacity = CapacityFor(sizeCode);
  if (!SpareBufferList::Take(capacity, buffer)) {
    buffer.Resize(capacity);
    buffer.Resize(capacity);  // the same size again zeroes the new storage
  }
  buffer.SetPosition(0);
  buffer.ClearFailure();
  buffer.WriteUInt8(static_cast<uint32_t>(opcode));
  encipher = cipher != nullptr;
}

void OutgoingPacket::Encipher(IsaacRandom& cipher) {
  if (!encipher || buffer.Capacity() == 0) return;
  buffer.Data()[0] = static_cast<uint8_t>(static_cast<uint32_t>(opcode) + cipher.Next());
  encipher = false;
}

OutgoingPacket::~OutgoingPacket() { SpareBufferList::Release(buffer); }

uint64_t OutgoingPacket::CapacityFor(int32_t sizeCode) {
  if (sizeCode == -1) return 260;
  if (sizeCode == -2) return 10000;
  if (sizeCode < 19) return 20;
  if (sizeCode < 99) return 98;
  return 260;
}

namespace {

PacketHandle AcquireFrom(SlotPool& pool, const ClientPacketDescriptor& descriptor, IsaacRandom* cipher) {
  return pool.MakeShared<OutgoingPacket>(descriptor, cipher);
}

int32_t CountInUse(SlotPool& pool) { return pool.InUse(); }

bool InPool(const SlotPool& pool, const OutgoingPacket* packet) { return pool.Holds(packet); }

}  // namespace

PacketHandle OutgoingPacketPool::Acquire(const ClientPacketDescriptor& descriptor, IsaacRandom* cipher) {
  return AcquireFrom(GamePool(), descriptor, cipher);
}

int32_t OutgoingPacketPool::SlotsInUse() { return CountInUse(GamePool()); }

bool OutgoingPacketPool::IsPooled(const OutgoingPacket* packet) { return InPool(GamePool(), packet); }

PacketHandle LoginPacketPool::Acquire(const ClientPacketDescriptor& descriptor, IsaacRandom* cipher) {
  return AcquireFrom(LoginPool(), descriptor, cipher);
}

int32_t LoginPacketPool::SlotsInUse() { return CountInUse(LoginPool()); }

bool LoginPacketPool::IsPooled(const OutgoingPacket* packet) { return InPool(LoginPool(), packet); }

void SpareBufferList::Release(ByteBuffer& buffer) {
  if (buffer.Capacity() == 0) return;
  SpareList& list = Spares();
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    if (list.buffers.size() < static_cast<size_t>(kMaxEntries)) {
      list.buffers.push_back(std::move(buffer));
      return;
    }
  }
  buffer.Reset();
}

bool SpareBufferList::Take(uint64_t capacity, ByteBuffer& out) {
  SpareList& list = Spares();
  std::lock_guard<std::mutex> lock(list.mutex);
  for (size_t i = 0; i < list.buffers.size(); ++i) {
    if (list.buffers[i].Capacity() == capacity) {
      out = std::move(list.buffers[i]);
      if (i + 1 != list.buffers.size()) list.buffers[i] = std::move(list.buffers.back());
      list.buffers.pop_back();
      return true;
    }
  }
  return false;
}

int32_t SpareBufferList::Count() {
  SpareList& list = Spares();
  std::lock_guard<std::mutex> lock(list.mutex);
  return static_cast<int32_t>(list.buffers.size());
}

void SpareBufferList::Clear() {
  SpareList& list = Spares();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.buffers.clear();
}

}  // namespace hlx
