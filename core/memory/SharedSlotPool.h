// SharedSlotPool: a fixed number of equal slots, each holding one object
// made as a shared reference together with its control block. A request
// while every slot is taken is served from the heap, so the pool bounds
// what it keeps, never what callers may have.
//
// Owns its slots; the objects belong to their shared references, and a slot
// is free again when the last reference goes. Bounds: a type that does not
// fit a slot fails to compile. Threads: any; one mutex guards the slot
// lists. A pool that may outlive static destructors is made with new and
// never deleted (a reference may be released during exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace hlx {

template <int32_t kCount, size_t kBytes>
class SharedSlotPool {
 public:
  SharedSlotPool() {
    for (int32_t i = 0; i < kCount; ++i) {
      items_[i] = i;
      positions_[i] = i;
    }
  }
  SharedSlotPool(const SharedSlotPool&) = delete;
  SharedSlotPool& operator=(const SharedSlotPool&) = delete;

  // A T made in a free slot, or on the heap when every slot is taken.
  template <class T, class... Args>
  std::shared_ptr<T> MakeShared(Args&&... args) {
    const int32_t slot = Take();
    if (slot < 0) return std::make_shared<T>(std::forward<Args>(args)...);
    return std::allocate_shared<T>(Allocator<T>(*this, slot), std::forward<Args>(args)...);
  }

  int32_t InUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

  // Whether the object lives in one of this pool's slots.
  bool Holds(const void* object) const {
    const auto* address = static_cast<const unsigned char*>(object);
    const unsigned char* begin = &storage_[0][0];
    return address >= begin && address < begin + sizeof(storage_);
  }

 private:
  // Places the shared reference's control block and the object in one slot.
  template <class T>
  struct Allocator {
    using value_type = T;
    Allocator(SharedSlotPool& owner, int32_t slotIndex) : pool(&owner), slot(slotIndex) {}
    template <class U>
    Allocator(const Allocator<U>& other) : pool(other.pool), slot(other.slot) {}

    T* allocate(size_t n) {
      static_assert(sizeof(T) <= kBytes, "a slot is too small");
      static_assert(alignof(T) <= 16, "a slot is not aligned enough");
      if (n != 1) std::abort();
      return reinterpret_cast<T*>(pool->storage_[slot]);
    }
    void deallocate(T*, size_t) { pool->Release(slot); }
    template <class U>
    bool operator==(const Allocator<U>& other) const { return pool == other.pool && slot == other.slot; }
    template <class U>
    bool operator!=(const Allocator<U>& other) const { return !(*this == other); }

    SharedSlotPool* pool;
    int32_t slot;
  };

  int32_t Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ >= kCount) return -1;
    const int32_t slot = items_[count_];
    positions_[slot] = count_;
    ++count_;
    return slot;
  }

  void Release(int32_t slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t place = positions_[slot];
    const int32_t last = items_[count_ - 1];
    items_[place] = last;
    positions_[last] = place;
    items_[count_ - 1] = slot;
    positions_[slot] = count_ - 1;
    --count_;
  }

  std::mutex mutex_;  // guards items_, positions_ and count_
  alignas(16) unsigned char storage_[kCount][kBytes];
  int32_t items_[kCount];      // the first count_ entries are in use
  int32_t positions_[kCount];  // place of each slot in items_
  int32_t count_ = 0;
};

}  // namespace hlx
