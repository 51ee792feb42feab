// SizeClassHeap: the fast path under Allocate and Free for small requests.
//
// Requests of up to kMaxSmallSize bytes (alignment up to 16) are rounded up to
// one of kSizeClassCount size classes and served from the calling thread's
// stack of free blocks of that class: a pop on allocation and a push on free,
// with no lock and no indirect call. The stacks hold the blocks' addresses,
// not the blocks: neither an allocation nor a free reads or writes a free
// block's memory, so a block that another thread last wrote costs no cache
// miss until its new owner writes it (an allocation asks for the first line
// of the block its class hands out a few allocations later). An empty stack
// takes a whole batch of blocks from the class's central lists, which carve
// new blocks from one region of address space reserved at the first use; a
// full stack gives its newest batch back whole. Batches travel as records of addresses, copied in
// one piece. A block may be freed on any thread: it joins that thread's
// stack. So blocks that one thread frees for others (the main thread
// releasing what the asset workers built) flow back to the allocating
// threads a batch at a time.
//
// Ownership: the heap owns its reserved region for the life of the process
// (blocks are reused by their class, never returned to the system), and the
// memory of its batch records likewise. A thread's stacks are one mapping,
// made at the thread's first use of the heap and released when it ends.
// Owns() tells by address alone whether a block is the heap's, so Free can
// route any address, from any phase of the process, to the right place.
//
// Threads: thread stacks belong to their thread. Each class's central lists
// have a lock of their own (a SpinMutex on its own cache line) held for a few
// stores: a batch's record is pushed or popped whole and its addresses are
// copied outside the lock, and new blocks are counted out of the class's run
// under it and listed after it. The reserve's bookkeeping and the store of
// batch records have one more mutex each, taken under a class's lock or
// under none. When a thread ends its stacks go back to the central lists; a
// block freed or taken after that (by a later thread-exit cleanup) goes
// straight through the central lists.
//
// In AddressSanitizer builds free blocks are poisoned whole, and the global
// entry points leave the heap off unless a test turns it on, so the
// sanitizer's own heap checks keep covering the rest of the client.
#pragma once

#include <cstdint>

namespace hlx {

inline constexpr uint64_t kMaxSmallSize = 32768;
inline constexpr uint32_t kSizeClassCount = 40;

// Byte size of class `sizeClass`; the class of a request of `size` bytes
// (size <= kMaxSmallSize; 0 counts as 1).
uint64_t SizeClassBytes(uint32_t sizeClass);
uint32_t SizeClassOf(uint64_t size);

// A block of at least `size` bytes (<= kMaxSmallSize), 16-byte aligned, or
// null when the reserved region is used up or could not be reserved.
void* SizeClassAllocate(uint64_t size);
// Gives back a block for which SizeClassOwns answered true.
void SizeClassFree(void* address);
// Usable bytes of a block the heap owns.
uint64_t SizeClassBlockBytes(const void* address);

bool SizeClassOwns(const void* address);

// Whether Allocate serves small requests from the heap (Free routes by
// address either way, so this may change at any time).
bool SizeClassHeapEnabled();
void SetSizeClassHeapEnabled(bool enabled);

// Blocks on the calling thread's stack of `sizeClass`, for tests.
uint64_t SizeClassThreadListLength(uint32_t sizeClass);

}  // namespace hlx
