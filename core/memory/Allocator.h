// Global allocation entry points.
//
// Every dynamic allocation of the client goes through these functions (and the
// replaced global operator new/delete, which forward to them) so that one place
// decides where memory comes from: the current allocator of the AllocatorStack
// while it exists, the C library before and after. While the stack's
// DefaultAllocator is current, requests of up to 32 KiB with alignment up to
// 16 come from the calling thread's size-class stacks instead (SizeClassHeap.h:
// no lock, no indirect call); Free finds such blocks by address, whatever
// allocator is current when they come back. Memory from Allocate,
// Allocate8, AllocateAligned and operator new is given back with Free; nothing
// here throws, a failed request answers null.
#pragma once

#include <cstdint>

namespace hlx {

void* Allocate(uint64_t size);                           // 16-byte aligned
void* Allocate8(uint64_t size);                          // 8-byte aligned
void* AllocateAligned(uint64_t size, uint64_t alignment); // alignment is a power of two
void Free(void* address);                                // null is ignored

}  // namespace hlx
