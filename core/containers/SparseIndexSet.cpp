/*
 * Keeps indices as a permutation in dense_, the first count_ places being the live ones, so a
 * removal swaps instead of shifting.
 */
#include "core/containers/SparseIndexSet.h"

namespace hlx {

void SparseIndexSet::Init(int32_t capacity) {
  Destroy();
  capacity_ = capacity < 0 ? 0 : capacity;
  dense_ = new int32_t[capacity_];
  sparse_ = new int32_t[capacity_];
  Reset();
}

void SparseIndexSet::Reset() {
  for (int32_t i = 0; i < capacity_; ++i) {
    dense_[i] = i;
    sparse_[i] = 0;
  }
  count_ = 0;
}

void SparseIndexSet::Destroy() {
  delete[] dense_;
  delete[] sparse_;
  dense_ = nullptr;
  sparse_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

// Needs 0 <= position < count_. With dense_ starting 4, 7, 2 and count_ 3, Remove(0) leaves 2, 7,
// 4 and count_ 2.
void SparseIndexSet::Remove(int32_t position) {
  const int32_t last = count_ - 1;
  const int32_t released = dense_[position];
  const int32_t moved = dense_[last];
  dense_[position] = moved;
  dense_[last] = released;
  sparse_[moved] = position;
  sparse_[released] = last;
  count_ = last;
}

}  // namespace hlx
