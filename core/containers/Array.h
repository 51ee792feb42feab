// Array: a fixed-size owned array (a count and a pointer, no spare capacity)
// over one of three storage policies, sized as a whole by Resize.
//
// The array owns its elements and their storage; storage comes from and goes
// back to the array's policy only. Constructed, or resized to 0, it holds
// count 0 and data null. An array is used by one thread at a time; an array on
// the thread block pools is resized, cleared and destroyed on the thread whose
// pools gave its storage (arrays that cross threads use the heap or the shared
// block pools).
//
// Resize(n, flags), in order: the same count resets every element to its
// default and keeps the storage; count 0 frees the storage; any other count
// obtains new storage (default elements unless kNoZeroFill), copies the first
// min(n, old count) elements with kKeepContents and frees the old storage.
// A change of count always gives storage of the new count, with or without
// kReallocate: an array that answered a resize with its old count would have
// its callers write past its end.
#pragma once

#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocate.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace hlx {

// Storage policies: stateless pairs of obtain and return.
struct HeapStorage {
  static void* Obtain(uint64_t bytes) { return Allocate(bytes); }
  static void Return(void* p) { Free(p); }
};
struct ThreadBlockStorage {
  static void* Obtain(uint64_t bytes) { return AllocateBlock(bytes); }
  static void Return(void* p) { BlockFree(p); }
};
struct SharedBlockStorage {
  static void* Obtain(uint64_t bytes) { return GlobalBlockAllocate(bytes).address; }
  static void Return(void* p) { BlockFree(p); }
};

enum ArrayResizeFlags : uint32_t {
  kReallocate = 1,
  kKeepContents = 2,
  kNoZeroFill = 4,
};

template <typename T, typename Storage = HeapStorage>
class Array {
 public:
  using value_type = T;

  Array() = default;
  explicit Array(uint64_t n) { Allocate(n); }
  Array(const Array& other) { Assign(other); }
  Array(Array&& other) noexcept { MoveAssign(other); }
  ~Array() { Release(data_, count_); }

  Array& operator=(const Array& other) { return Assign(other); }
  Array& operator=(Array&& other) noexcept { return MoveAssign(other); }

  void Resize(uint64_t n, uint32_t flags);

  // Zeroed (default) storage of n elements.
  void Allocate(uint64_t n) { Resize(n, 0); }
  // The same, leaving new storage uninitialised when `uninitialised` is non-zero.
  void Allocate(uint64_t n, uint32_t uninitialised) { Resize(n, uninitialised != 0 ? uint32_t{kNoZeroFill} : 0u); }
  // New, uninitialised storage on a change of count; cleared on the same count.
  void Resize(uint64_t n) { Resize(n, kReallocate | kNoZeroFill); }
  void ResizeKeep(uint64_t n) { Resize(n, kReallocate | kKeepContents); }
  void AllocateUninitialised(uint64_t n) { Resize(n, kNoZeroFill); }
  // New storage of n uninitialised elements whatever the current count.
  void Replace(uint64_t n);
  // New default storage when n is non-zero; nothing when it is 0.
  void InitZeroed(uint64_t n);
  void Clear() { Resize(0, 0); }

  // Copy: on a different count new default storage first, then element-wise.
  Array& Assign(const Array& other) {
    if (this != &other) AssignElements(other.count_, other.data_);
    return *this;
  }
  template <typename OtherStorage>
  Array& AssignFrom(const Array<T, OtherStorage>& other) {
    AssignElements(other.count(), other.data());
    return *this;
  }
  Array& MoveAssign(Array& other) {
    if (this == &other) return *this;
    const uint64_t oldCount = count_;
    T* oldData = data_;
    count_ = other.count_;
    data_ = other.data_;
    other.count_ = 0;
    other.data_ = nullptr;
    Release(oldData, oldCount);
    return *this;
  }

  uint64_t count() const { return count_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](uint64_t i) { return data_[i]; }
  const T& operator[](uint64_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

  // Storage for n elements, constructed as defaults (or left raw for plain
  // elements with noFill). Null when the policy fails.
  static T* Make(uint64_t n, bool noFill) {
    T* data = static_cast<T*>(Storage::Obtain(n * sizeof(T)));
    if (data == nullptr) return nullptr;
    if constexpr (std::is_arithmetic_v<T>) {
      if (!noFill) std::memset(static_cast<void*>(data), 0, n * sizeof(T));
    } else if constexpr (kPlain) {
      if (!noFill) {
        for (uint64_t i = 0; i < n; ++i) new (&data[i]) T();
      }
    } else {
      for (uint64_t i = 0; i < n; ++i) new (&data[i]) T();
    }
    return data;
  }
  static void Release(T* data, uint64_t n) {
    if (data == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint64_t i = 0; i < n; ++i) data[i].~T();
    }
    Storage::Return(data);
  }
  void AssignElements(uint64_t n, const T* source) {
    if (n != count_) {
      T* fresh = n != 0 ? Make(n, false) : nullptr;
      Release(data_, count_);
      data_ = fresh;
      count_ = fresh != nullptr ? n : 0;
    }
    for (uint64_t i = 0; i < count_; ++i) data_[i] = source[i];
  }

  uint64_t count_ = 0;
  T* data_ = nullptr;
};

template <typename T, typename Storage>
void Array<T, Storage>::Resize(uint64_t n, uint32_t flags) {
  if (n == 0) {
    Release(data_, count_);
    data_ = nullptr;
    count_ = 0;
    return;
  }
  if (n == count_) {
    if constexpr (std::is_arithmetic_v<T>) {
      std::memset(static_cast<void*>(data_), 0, n * sizeof(T));
    } else {
      for (uint64_t i = 0; i < count_; ++i) data_[i] = T();
    }
    return;
  }
  T* fresh = Make(n, (flags & kNoZeroFill) != 0);
  if (fresh == nullptr) {
    // The policy could not serve the request: the array ends empty, which
    // callers that must know test through data().
    Release(data_, count_);
    data_ = nullptr;
    count_ = 0;
    return;
  }
  if ((flags & kKeepContents) && data_ != nullptr) {
    const uint64_t kept = n < count_ ? n : count_;
    if constexpr (kPlain) {
      std::memcpy(static_cast<void*>(fresh), data_, kept * sizeof(T));
    } else {
      for (uint64_t i = 0; i < kept; ++i) fresh[i] = std::move(data_[i]);
    }
  }
  Release(data_, count_);
  data_ = fresh;
  count_ = n;
}

template <typename T, typename Storage>
void Array<T, Storage>::Replace(uint64_t n) {
  T* fresh = Make(n, true);
  Release(data_, count_);
  data_ = fresh;
  count_ = fresh != nullptr ? n : 0;
}

template <typename T, typename Storage>
void Array<T, Storage>::InitZeroed(uint64_t n) {
  if (n == 0) return;
  T* fresh = Make(n, false);
  Release(data_, count_);
  data_ = fresh;
  count_ = fresh != nullptr ? n : 0;
}

}  // namespace hlx
