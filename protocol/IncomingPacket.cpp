#include "protocol/IncomingPacket.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace hlx {

namespace {

struct RecordPool {
  RecordPool() {
    for (int32_t i = 0; i < IncomingPacketPool::kSlotCount; ++i) {
      items[i] = i;
      positions[i] = i;
    }
  }

  std::mutex mutex;  // guards items, positions and count
  alignas(16) unsigned char storage[IncomingPacketPool::kSlotCount][IncomingPacketPool::kSlotBytes];
  int32_t items[IncomingPacketPool::kSlotCount];      // the first count entries are in use
  int32_t positions[IncomingPacketPool::kSlotCount];  // place of each slot in items
  int32_t count = 0;
};

// Never destroyed: a record may outlive every static destructor.
RecordPool& Pool() {
  static RecordPool* pool = new RecordPool;
  return *pool;
}

void ReleaseSlot(int32_t slot) {
  RecordPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  const int32_t place = pool.positions[slot];
  const int32_t last = pool.items[pool.count - 1];
  pool.items[place] = last;
  pool.positions[last] = place;
  pool.items[pool.count - 1] = slot;
  pool.positions[slot] = pool.count - 1;
  --pool.count;
}

// Places the shared reference's control block and the record in one slot.
template <class T>
struct SlotAllocator {
  using value_type = T;
  explicit SlotAllocator(int32_t slotIndex) : slot(slotIndex) {}
  template <class U>
  SlotAllocator(const SlotAllocator<U>& other) : slot(other.slot) {}

  T* allocate(size_t n) {
    static_assert(sizeof(T) <= IncomingPacketPool::kSlotBytes, "a record slot is too small");
    static_assert(alignof(T) <= 16, "a record slot is not aligned enough");
    if (n != 1) std::abort();
    return reinterpret_cast<T*>(Pool().storage[slot]);
  }
  void deallocate(T*, size_t) { ReleaseSlot(slot); }
  template <class U>
  bool operator==(const SlotAllocator<U>& other) const { return slot == other.slot; }
  template <class U>
  bool operator!=(const SlotAllocator<U>& other) const { return !(*this == other); }

  int32_t slot;
};

}  // namespace

IncomingPacket::IncomingPacket(const PacketDescriptor& packetDescriptor, int32_t payloadLength)
    : OutgoingPacket(ClientPacketDescriptor{packetDescriptor.opcode, packetDescriptor.size}, nullptr),
      length(payloadLength),
      descriptor(&packetDescriptor) {}

IncomingPacketHandle IncomingPacketPool::Acquire(const PacketDescriptor& descriptor, int32_t length) {
  RecordPool& pool = Pool();
  int32_t slot = -1;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.count < kSlotCount) {
      slot = pool.items[pool.count];
      pool.positions[slot] = pool.count;
      ++pool.count;
    }
  }
  try {
    if (slot < 0) return std::make_shared<IncomingPacket>(descriptor, length);
    return std::allocate_shared<IncomingPacket>(SlotAllocator<IncomingPacket>(slot), descriptor, length);
  } catch (const std::bad_alloc&) {
    // A slot's storage never fails; a failing record frees its slot itself.
    return nullptr;
  }
}

int32_t IncomingPacketPool::SlotsInUse() {
  RecordPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.count;
}

bool IncomingPacketPool::IsPooled(const IncomingPacket* packet) {
  const auto* address = reinterpret_cast<const unsigned char*>(packet);
  const unsigned char* begin = &Pool().storage[0][0];
  return address >= begin && address < begin + sizeof(RecordPool::storage);
}

}  // namespace hlx
