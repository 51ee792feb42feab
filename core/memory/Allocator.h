// Global allocation entry points.
//
// Every dynamic allocation of the client goes through these functions (and the
// replaced global operator new/delete, which forward to them) so that one place
// decides where memory comes from: the current allocator of the AllocatorStack
// while it exists, the C library before and after. While the stack's
// DefaultAllocator is current, requests of up to 32 KiB with alignment up to
// 16 come from the calling thread's size-class lists instead (SizeClassHeap.h:
// no lock, no indirect call); Free finds such blocks by address, whatever
// allocator is current when they come back. Memory from Allocate,
// Allocate8, AllocateAligned and operator new is given back with Free; nothing
// here throws, a failed request answers null.
#pragma once

#include <cstdint>

namespace hlx {

// Large blocks (update containers, decoded groups, store rows) come and go
// by the hundred per second while the cache downloads. The C library's
// defaults give each one back to the kernel (its own mapping, or a trim of
// the heap's top), so the next is faulted in and cleared anew; this keeps
// them for reuse while warm: blocks up to kLargeMapThreshold come from the
// heap, and free memory at its top is returned only beyond kTrimThreshold.
// Called once by the first static initialiser.
inline constexpr int kLargeMapThreshold = 32 << 20;  // the C library's own ceiling for its moving threshold
inline constexpr int kTrimThreshold = 64 << 20;
void KeepLargeBlocksForReuse();

void* Allocate(uint64_t size);                           // 16-byte aligned
void* Allocate8(uint64_t size);                          // 8-byte aligned
void* AllocateAligned(uint64_t size, uint64_t alignment); // alignment is a power of two
void Free(void* address);                                // null is ignored

}  // namespace hlx
