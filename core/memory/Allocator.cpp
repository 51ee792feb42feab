#include "core/memory/Allocator.h"

#include "core/memory/AllocatorStack.h"

#include <malloc.h>
#include <cstdlib>

namespace hlx {

// With no context (before the first static initialiser, after the exit
// handler) every path ends in the C library, so memory from any phase of the
// process can be freed in any other.

void* Allocate(uint64_t size) { return AllocateAligned(size, 16); }

void* Allocate8(uint64_t size) { return AllocateAligned(size, 8); }

void* AllocateAligned(uint64_t size, uint64_t alignment) {
  AllocatorStack* context = AllocatorStack::Current();
  if (context == nullptr) return memalign(alignment, size);
  return context->Allocate(size, alignment);
}

void Free(void* address) {
  if (address == nullptr) return;
  AllocatorStack* context = AllocatorStack::Current();
  if (context == nullptr) {
    std::free(address);
    return;
  }
  context->Free(address);
}

}  // namespace hlx
