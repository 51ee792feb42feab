// A MemoryAllocator for tests: pushed on the AllocatorStack, it records every
// call it receives (operation, size, flags, tag, alignment) and serves it
// from the C library.
#pragma once

#include "core/memory/AllocatorStack.h"

#include <malloc.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace hlx {

class RecordingAllocator : public MemoryAllocator {
 public:
  struct Call {
    char op;  // 'a' AllocateBytes, 'A' AllocateBytesAligned, 'f' FreeBytes, 'F' FreeBytesAligned
    uint64_t size;
    uint32_t flags;
    uint32_t tag;
    uint64_t alignment;
    void* address;
  };

  // Room is reserved up front: the record must not grow through the allocator
  // that it records.
  RecordingAllocator() { calls.reserve(256); }

  void* AllocateBytes(uint64_t size, uint32_t flags, uint32_t tag) override {
    void* p = std::malloc(size);
    Record({'a', size, flags, tag, 0, p});
    return p;
  }
  void* AllocateBytesAligned(uint64_t size, uint32_t flags, uint64_t alignment, uint32_t tag) override {
    void* p = memalign(alignment, size);
    Record({'A', size, flags, tag, alignment, p});
    return p;
  }
  void FreeBytes(void* address, uint32_t tag) override {
    Record({'f', 0, 0, tag, 0, address});
    std::free(address);
  }
  void FreeBytesAligned(void* address, uint32_t tag) override {
    Record({'F', 0, 0, tag, 0, address});
    std::free(address);
  }

  // The operations on one address, in order, as a string such as "aF".
  std::string OpsOn(void* address) const {
    std::string ops;
    for (const Call& call : calls) {
      if (call.address == address) ops += call.op;
    }
    return ops;
  }

  std::vector<Call> calls;

 private:
  void Record(const Call& call) {
    if (calls.size() < calls.capacity()) calls.push_back(call);
  }
};

// Pushes a recorder for the scope of one test step.
class ScopedRecorder {
 public:
  ScopedRecorder() { AllocatorStack::Current()->PushAllocator(&recorder); }
  ~ScopedRecorder() { AllocatorStack::Current()->PopAllocator(); }
  RecordingAllocator recorder;
};

}  // namespace hlx
