// InlineVector: a growable array with room for N elements inside the owner,
// moving to heap storage (doubling) only past N.
//
// Owns its elements; elements must be default-constructible and movable.
// Not locked; it follows its owner's thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace hlx {

template <typename T, size_t N>
class InlineVector {
 public:
  InlineVector() = default;
  InlineVector(const InlineVector&) = delete;
  InlineVector& operator=(const InlineVector&) = delete;

  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T* data() { return heap_ ? heap_.get() : inline_; }
  const T* data() const { return heap_ ? heap_.get() : inline_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return heap_ ? heapCapacity_ : N; }
  bool OnHeap() const { return heap_ != nullptr; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }

  T& push_back(T value) {
    if (size_ == capacity()) Grow(capacity() * 2);
    data()[size_] = std::move(value);
    return data()[size_++];
  }
  // Empties and gives heap storage back.
  void clear() {
    for (size_t i = 0; i < size_; ++i) data()[i] = T{};
    heap_.reset();
    heapCapacity_ = 0;
    size_ = 0;
  }

 private:
  void Grow(size_t capacity) {
    auto storage = std::make_unique<T[]>(capacity);
    std::move(data(), data() + size_, storage.get());
    heap_ = std::move(storage);
    heapCapacity_ = capacity;
  }

  T inline_[N] = {};
  std::unique_ptr<T[]> heap_;
  size_t heapCapacity_ = 0;
  size_t size_ = 0;
};

}  // namespace hlx
