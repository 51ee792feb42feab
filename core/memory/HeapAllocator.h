// HeapAllocator: a standard-library allocator over Allocate/Free, for the
// standard containers that the memory layer itself uses (their nodes then go
// through the allocator stack like every other allocation, also in builds
// without the replaced operator new). Stateless; any instance frees what any
// other allocated.
#pragma once

#include "core/memory/Allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace hlx {

template <typename T>
struct HeapAllocator {
  using value_type = T;

  HeapAllocator() = default;
  template <typename U>
  HeapAllocator(const HeapAllocator<U>&) {}

  T* allocate(std::size_t n) {
    void* p = AllocateAligned(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    // The standard containers cannot take a null node; running out of memory
    // here is the end of the process either way.
    if (p == nullptr) std::abort();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { Free(p); }

  template <typename U>
  bool operator==(const HeapAllocator<U>&) const { return true; }
};

}  // namespace hlx
