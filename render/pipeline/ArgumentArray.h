// ArgumentArray: one array argument of a render command. A command that runs
// at once borrows its caller's array; a command recorded for another thread
// owns a copy of the elements (taken from the shared block pools, since the
// command is destroyed on another thread than the recording one),
// so the caller may overwrite its array as soon as the call returns. Copying
// a capture copies an owned array into storage of its own and shares a
// borrowed pointer; destroying it frees the owned storage.
//
// Threads: built by the recording thread, read by the thread that runs the
// command after the hand-over; never shared between two live commands.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory/BlockAllocate.h"

namespace hlx {

template <class T>
class ArgumentArray {
  static_assert(std::is_trivially_copyable_v<T>, "argument arrays hold plain values");

 public:
  ArgumentArray() = default;
  ArgumentArray(const T* source, uint64_t count, bool owned) { Take(source, count, owned); }
  ArgumentArray(const ArgumentArray& other) { Take(other.data_, other.count_, other.owned_); }
  ArgumentArray& operator=(const ArgumentArray& other) {
    if (this != &other) {
      Free();
      Take(other.data_, other.count_, other.owned_);
    }
    return *this;
  }
  ~ArgumentArray() { Free(); }

  const T* data() const { return data_; }
  uint64_t size() const { return count_; }
  bool owned() const { return owned_; }

 private:
  void Take(const T* source, uint64_t count, bool owned) {
    count_ = count;
    owned_ = owned;
    data_ = source;
    storage_ = nullptr;
    if (!owned || count == 0) return;
    // The shared pools: the command is destroyed on another thread than the
    // one that recorded it.
    storage_ = static_cast<T*>(GlobalBlockAllocate(count * sizeof(T)).address);
    if (storage_ == nullptr) {
      // No storage: the command draws nothing rather than read a stale array.
      count_ = 0;
      data_ = nullptr;
      return;
    }
    std::memcpy(storage_, source, count * sizeof(T));
    data_ = storage_;
  }
  void Free() {
    if (storage_ != nullptr) BlockFree(storage_);
    storage_ = nullptr;
    data_ = nullptr;
    count_ = 0;
  }

  uint64_t count_ = 0;
  const T* data_ = nullptr;
  T* storage_ = nullptr;  // owned elements, or null
  bool owned_ = false;
};

}  // namespace hlx
