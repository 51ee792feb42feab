/*
 * Hands out batch and model draw items from two fixed pools, and from the heap once a pool has no
 * free slot. Acquire constructs the item in place in a slot's raw storage. Release goes by the
 * item's address, not by fromHeap: inside the pool's storage the item is destroyed and its slot
 * freed, otherwise it is deleted.
 */
#include "model/draw/DrawItem.h"

#include <new>
#include <vector>

namespace hlx {

namespace {

// A fixed array of items with a stack of free slots; no lock (one thread).
template <typename Item, int32_t Slots>
class DrawItemPool {
 public:
  static DrawItemPool& Get() {
    static DrawItemPool* pool = new DrawItemPool();  // kept to the end of the process
    return *pool;
  }
  Item* Take() {
    if (free_.empty()) return nullptr;
    const int32_t slot = free_.back();
    free_.pop_back();
    return new (&storage_[static_cast<size_t>(slot)]) Item();
  }
  bool Owns(const Item* item) const {
    const auto* p = reinterpret_cast<const Storage*>(item);
    return p >= storage_.data() && p < storage_.data() + storage_.size();
  }
  void GiveBack(Item* item) {
    item->~Item();
    free_.push_back(static_cast<int32_t>(reinterpret_cast<Storage*>(item) - storage_.data()));
  }

 private:
  struct alignas(Item) Storage {
    unsigned char bytes[sizeof(Item)];
  };
  DrawItemPool() : storage_(Slots) {
    free_.reserve(Slots);
    // Pushed in descending order so that slot 0 lies on top and is taken first.
    for (int32_t i = Slots - 1; i >= 0; --i) free_.push_back(i);
  }
  // Must not be resized after construction: live items sit inside it, and GiveBack computes slot
  // numbers from their addresses.
  std::vector<Storage> storage_;
  std::vector<int32_t> free_;
};

using BatchPool = DrawItemPool<BatchDrawItem, BatchDrawItem::kPoolSlots>;
using ModelPool = DrawItemPool<ModelDrawItem, ModelDrawItem::kPoolSlots>;

}  // namespace

BatchDrawItem* BatchDrawItem::Acquire() {
  if (BatchDrawItem* item = BatchPool::Get().Take()) return item;
  auto* item = new BatchDrawItem();
  item->fromHeap = 1;
  return item;
}

void BatchDrawItem::Release() {
  if (BatchPool::Get().Owns(this)) {
    BatchPool::Get().GiveBack(this);
  } else {
    delete this;
  }
}

ModelDrawItem* ModelDrawItem::Acquire() {
  if (ModelDrawItem* item = ModelPool::Get().Take()) return item;
  auto* item = new ModelDrawItem();
  item->fromHeap = 1;
  return item;
}

void ModelDrawItem::Release() {
  if (ModelPool::Get().Owns(this)) {
    ModelPool::Get().GiveBack(this);
  } else {
    delete this;
  }
}

}  // namespace hlx
