// DrawItemPool: a fixed array of draw items of one class with a stack of
// free slots, made on first use and kept to the end of the process.
//
// Take answers null when every slot is taken; Acquire then makes a heap item,
// which Recycle deletes instead of giving it back. No lock: items are made,
// drawn and released on the recording thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace hlx {

template <typename Record, int32_t Slots>
class DrawItemPool {
 public:
  static DrawItemPool& Get() {
    static DrawItemPool* pool = new DrawItemPool();  // kept to the end of the process
    return *pool;
  }
  Record* Take() {
    if (free_.empty()) return nullptr;
    const int32_t slot = free_.back();
    free_.pop_back();
    return new (&storage_[static_cast<size_t>(slot)]) Record();
  }
  bool Owns(const Record* record) const {
    const auto* p = reinterpret_cast<const Storage*>(record);
    return p >= storage_.data() && p < storage_.data() + storage_.size();
  }
  void GiveBack(Record* record) {
    record->~Record();
    free_.push_back(static_cast<int32_t>(reinterpret_cast<Storage*>(record) - storage_.data()));
  }
  size_t FreeSlots() const { return free_.size(); }

  // A pooled record, or a heap one when the pool is exhausted.
  static Record* Acquire() {
    if (Record* record = Get().Take()) return record;
    return new Record();
  }
  // Back to the pool, or deleted when it came from the heap.
  static void Recycle(Record* record) {
    if (Get().Owns(record)) {
      Get().GiveBack(record);
    } else {
      delete record;
    }
  }

 private:
  struct alignas(Record) Storage {
    unsigned char bytes[sizeof(Record)];
  };
  DrawItemPool() : storage_(Slots) {
    free_.reserve(Slots);
    for (int32_t i = Slots - 1; i >= 0; --i) free_.push_back(i);
  }
  std::vector<Storage> storage_;
  std::vector<int32_t> free_;
};

}  // namespace hlx
