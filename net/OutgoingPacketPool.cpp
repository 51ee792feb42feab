#include "net/OutgoingPacketPool.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "net/IsaacRandom.h"

namespace hlx {

namespace {

struct SlotPool {
  SlotPool() {
    for (int32_t i = 0; i < OutgoingPacketPool::kSlotCount; ++i) {
      items[i] = i;
      positions[i] = i;
    }
  }

  std::mutex mutex;  // guards items, positions and count
  alignas(16) unsigned char storage[OutgoingPacketPool::kSlotCount][OutgoingPacketPool::kSlotBytes];
  int32_t items[OutgoingPacketPool::kSlotCount];      // the first count entries are in use
  int32_t positions[OutgoingPacketPool::kSlotCount];  // place of each slot in items
  int32_t count = 0;
};

// Never destroyed: handles may outlive every static destructor.
SlotPool& GamePool() {
  static SlotPool* pool = new SlotPool;
  return *pool;
}

SlotPool& LoginPool() {
  static SlotPool* pool = new SlotPool;
  return *pool;
}

void ReleaseSlot(SlotPool& pool, int32_t slot) {
  std::lock_guard<std::mutex> lock(pool.mutex);
  const int32_t place = pool.positions[slot];
  const int32_t last = pool.items[pool.count - 1];
  pool.items[place] = last;
  pool.positions[last] = place;
  pool.items[pool.count - 1] = slot;
  pool.positions[slot] = pool.count - 1;
  --pool.count;
}

// Places the shared reference's control block and the packet in one slot.
template <class T>
struct SlotAllocator {
  using value_type = T;
  SlotAllocator(SlotPool& owner, int32_t slotIndex) : pool(&owner), slot(slotIndex) {}
  template <class U>
  SlotAllocator(const SlotAllocator<U>& other) : pool(other.pool), slot(other.slot) {}

  T* allocate(size_t n) {
    static_assert(sizeof(T) <= OutgoingPacketPool::kSlotBytes, "a packet slot is too small");
    static_assert(alignof(T) <= 16, "a packet slot is not aligned enough");
    if (n != 1) std::abort();
    return reinterpret_cast<T*>(pool->storage[slot]);
  }
  void deallocate(T*, size_t) { ReleaseSlot(*pool, slot); }
  template <class U>
  bool operator==(const SlotAllocator<U>& other) const { return pool == other.pool && slot == other.slot; }
  template <class U>
  bool operator!=(const SlotAllocator<U>& other) const { return !(*this == other); }

  SlotPool* pool;
  int32_t slot;
};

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
  int32_t slot = -1;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.count < OutgoingPacketPool::kSlotCount) {
      slot = pool.items[pool.count];
      pool.positions[slot] = pool.count;
      ++pool.count;
    }
  }
  if (slot < 0) {
    return std::make_shared<OutgoingPacket>(descriptor, cipher);
  }
  return std::allocate_shared<OutgoingPacket>(SlotAllocator<OutgoingPacket>(pool, slot), descriptor, cipher);
}

int32_t CountInUse(SlotPool& pool) {
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.count;
}

bool InPool(const SlotPool& pool, const OutgoingPacket* packet) {
  const auto* address = reinterpret_cast<const unsigned char*>(packet);
  const unsigned char* begin = &pool.storage[0][0];
  return address >= begin && address < begin + sizeof(SlotPool::storage);
}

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
