#include "core/memory/Allocator.h"

#include <malloc.h>
#include <cstdlib>

namespace hlx {

// Until the allocator stack exists these go straight to the C library; every
// caller already uses the final entry points, so nothing changes for them later.
void* Allocate(uint64_t size) { return memalign(16, size); }
void* Allocate8(uint64_t size) { return memalign(8, size); }
void* AllocateAligned(uint64_t size, uint64_t alignment) { return memalign(alignment, size); }
void Free(void* address) { free(address); }

}  // namespace hlx
