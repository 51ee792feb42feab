// Global allocation entry points.
//
// Every dynamic allocation of the client goes through these functions so that
// one place decides where memory comes from. Memory from Allocate, Allocate8
// and AllocateAligned is given back with Free; nothing here throws, a failed
// request answers null.
#pragma once

#include <cstdint>

namespace hlx {

void* Allocate(uint64_t size);                           // 16-byte aligned
void* Allocate8(uint64_t size);                          // 8-byte aligned
void* AllocateAligned(uint64_t size, uint64_t alignment); // alignment is a power of two
void Free(void* address);

}  // namespace hlx
