// RingQueue: a first-in first-out list in one ring of slots that only ever
// grows. Elements go in at the back and mostly leave at the front; a queue
// that elements pass through keeps its storage, so once it has grown to the
// most it ever holds it takes nothing more from the heap (a std::deque frees
// and takes a block every few elements that pass through it).
//
// Growing moves the elements into a ring twice the size: pointers and
// references to elements do not survive a push_back that grows the ring.
// An owner that hands out addresses keeps its elements elsewhere and queues
// pointers to them. Slots whose element left hold a moved-from value until
// they are used again. Not locked.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace hlx {

template <class T>
class RingQueue {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t capacity() const { return slots_.size(); }

  // Element i counted from the front.
  T& operator[](size_t i) { return slots_[(head_ + i) % slots_.size()]; }
  const T& operator[](size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[count_ - 1]; }

  void push_back(T value) {
    if (count_ == slots_.size()) Grow();
    (*this)[count_] = std::move(value);
    count_ += 1;
  }
  T pop_front() {
    T value = std::move(front());
    head_ = (head_ + 1) % slots_.size();
    count_ -= 1;
    return value;
  }
  T pop_back() {
    T value = std::move(back());
    count_ -= 1;
    return value;
  }
  // Takes out element i; the ones behind it move up by one.
  T take(size_t i) {
    T value = std::move((*this)[i]);
    for (size_t k = i; k + 1 < count_; ++k) (*this)[k] = std::move((*this)[k + 1]);
    count_ -= 1;
    return value;
  }
  // Empties the queue; the storage (and the moved-from values) stay.
  void clear() {
    for (size_t i = 0; i < count_; ++i) (*this)[i] = T();
    head_ = 0;
    count_ = 0;
  }

 private:
  void Grow() {
    std::vector<T> grown(slots_.empty() ? 8 : slots_.size() * 2);
    for (size_t i = 0; i < count_; ++i) grown[i] = std::move((*this)[i]);
    slots_.swap(grown);
    head_ = 0;
  }

  std::vector<T> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace hlx
