// CountingAllocator: an allocator for the allocator stack that counts every
// allocation, so that benchmarks can report heap allocations per operation
// in their steady state. Allocations that bypass the allocator stack
// (operator new in a build without the process hooks, e.g. a sanitizer
// build) are not seen. The count is atomic: any thread may allocate; with
// `onlyThread` set, only that thread's allocations are counted (the stack is
// the process's, and a running client's workers allocate too).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "bench/common/AllocationStacks.h"
#include "core/memory/AllocatorStack.h"

namespace hlx {

class CountingAllocator final : public MemoryAllocator {
 public:
  void* AllocateBytes(uint64_t size, uint32_t, uint32_t) override {
    Count();
    return std::malloc(size);
  }
  void* AllocateBytesAligned(uint64_t size, uint32_t, uint64_t alignment, uint32_t) override {
    Count();
    return memalign(alignment, size);
  }
  void FreeBytes(void* address, uint32_t) override { std::free(address); }
  void FreeBytesAligned(void* address, uint32_t) override { std::free(address); }
  std::atomic<uint64_t> count{0};
  std::thread::id onlyThread;  // default: every thread
  AllocationStacks* stacks = nullptr;  // when set, each counted allocation's call stack is kept

 private:
  void Count() {
    if (onlyThread == std::thread::id() || onlyThread == std::this_thread::get_id()) {
      count.fetch_add(1, std::memory_order_relaxed);
      if (stacks != nullptr) stacks->Record();
    }
  }
};

}  // namespace hlx
