// SparseIndexSet: the slot bookkeeping of a fixed object pool.
//
// `dense` lists every slot number: the first `count` are in use, the rest are
// free in the order they will be handed out; `sparse` gives each slot in use
// its position in `dense`. A released slot is moved to just past the used
// region, so the last released slot is the first reused. The set owns its two
// lists (operator new[]); `storage` is the owner's slot memory, only carried.
// Not locked: the owning pool holds its mutex around every call.
#pragma once

#include <cstdint>

namespace hlx {

class SparseIndexSet {
 public:
  SparseIndexSet() = default;
  SparseIndexSet(const SparseIndexSet&) = delete;
  SparseIndexSet& operator=(const SparseIndexSet&) = delete;
  ~SparseIndexSet() { Destroy(); }

  // Makes the lists for `capacity` slots, all free in order 0, 1, 2, ...
  void Init(int32_t capacity);
  // Frees every slot (dense back to 0, 1, 2, ...), keeping the lists.
  void Reset();
  void Destroy();

  // The next free slot, or -1 when every slot is in use.
  int32_t Acquire() {
    if (count_ >= capacity_) return -1;
    const int32_t slot = dense_[count_];
    sparse_[slot] = count_;
    ++count_;
    return slot;
  }
  // Releases the slot at `position` of the dense list (normally sparse[slot]).
  void Remove(int32_t position);
  void Release(int32_t slot) { Remove(sparse_[slot]); }

  void* storage = nullptr;

  const int32_t* dense() const { return dense_; }
  const int32_t* sparse() const { return sparse_; }
  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

 private:
  int32_t* dense_ = nullptr;
  int32_t* sparse_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace hlx
