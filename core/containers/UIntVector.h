// PresetVector: a growable vector that may start in a buffer its owner
// provides (the preset buffer), which is never given back to the heap.
// Storage beyond the preset comes from Allocate. UIntVector holds 32-bit
// values; SharedPtrVector holds shared references. The vector owns its heap
// storage and its elements; the preset buffer stays the owner's.
#pragma once

#include "core/containers/SharedRef.h"
#include "core/memory/Allocator.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace hlx {

template <typename T>
class PresetVector {
 public:
  PresetVector() = default;
  // Starts empty in `preset`, raw storage with room for `capacity` elements
  // (no objects live there until the vector puts them there).
  PresetVector(T* preset, uint64_t capacity) : begin_(preset), end_(preset), capacityEnd_(preset + capacity), preset_(preset) {}
  PresetVector(const PresetVector&) = delete;
  PresetVector& operator=(const PresetVector&) = delete;
  ~PresetVector() { Clear(); }

  // Replaces the contents with [first, last). Storage is replaced only when
  // the values do not fit; the range may overlap the vector's own values.
  void Assign(const T* first, const T* last) {
    static_assert(std::is_trivially_copyable_v<T>, "Assign copies values as bytes");
    const auto n = static_cast<uint64_t>(last - first);
    if (n > capacity()) {
      T* fresh = n != 0 ? static_cast<T*>(Allocate(n * sizeof(T))) : nullptr;
      if (fresh == nullptr) return;
      std::memcpy(static_cast<void*>(fresh), first, n * sizeof(T));
      ReturnStorage();
      begin_ = fresh;
      end_ = fresh + n;
      capacityEnd_ = fresh + n;
      return;
    }
    if (n != 0) std::memmove(static_cast<void*>(begin_), first, n * sizeof(T));
    end_ = begin_ + n;
  }

  // Appends, doubling heap storage when full; false when out of memory.
  bool PushBack(T value) {
    if (end_ == capacityEnd_) {
      const uint64_t size = this->size();
      const uint64_t grown = size == 0 ? 4 : 2 * size;
      auto* fresh = static_cast<T*>(Allocate(grown * sizeof(T)));
      if (fresh == nullptr) return false;
      for (uint64_t i = 0; i < size; ++i) {
        new (&fresh[i]) T(std::move(begin_[i]));
        begin_[i].~T();
      }
      ReturnStorage();
      begin_ = fresh;
      end_ = fresh + size;
      capacityEnd_ = fresh + grown;
    }
    new (end_) T(std::move(value));
    ++end_;
    return true;
  }

  // Destroys the elements from the first on, then gives back heap storage.
  void Clear() {
    for (T* p = begin_; p != end_; ++p) p->~T();
    ReturnStorage();
    begin_ = end_ = capacityEnd_ = nullptr;
  }

  uint64_t size() const { return static_cast<uint64_t>(end_ - begin_); }
  uint64_t capacity() const { return static_cast<uint64_t>(capacityEnd_ - begin_); }
  bool UsesPreset() const { return begin_ != nullptr && begin_ == preset_; }
  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }
  T& operator[](uint64_t i) { return begin_[i]; }
  const T& operator[](uint64_t i) const { return begin_[i]; }

 private:
  void ReturnStorage() {
    if (begin_ != nullptr && begin_ != preset_) Free(begin_);
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capacityEnd_ = nullptr;
  T* preset_ = nullptr;
};

using UIntVector = PresetVector<uint32_t>;
template <typename T>
using SharedPtrVector = PresetVector<SharedRef<T>>;

}  // namespace hlx
