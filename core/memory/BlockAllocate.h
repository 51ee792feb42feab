// The block allocation entry points and the handle they answer, apart from
// the pools behind them, so that containers can name them cheaply. Blocks
// come from the calling thread's block pools (BlockAllocate, AllocateBlock) or
// the shared ones (GlobalBlockAllocate) and go back with BlockFree, which also
// takes any address from the general allocation entry points; see
// BlockAllocator.h for the registries.
#pragma once

#include <cstdint>

namespace hlx {

class BlockPool;

struct BlockHandle {
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kRegion = 1;  // a block of the pool's region
  static constexpr uint32_t kHeap = 2;    // from the general allocator (overflow, or no pool)

  uint32_t kind = kNone;
  void* address = nullptr;
  // Region blocks: the block's number. Overflow blocks: block count plus the
  // number of overflow blocks the pool held before this one.
  uint64_t index = 0;
  BlockPool* pool = nullptr;  // set by the registries only
};

BlockHandle BlockAllocate(uint64_t size);
void* AllocateBlock(uint64_t size);
BlockHandle GlobalBlockAllocate(uint64_t size);
void BlockFree(void* address);

}  // namespace hlx
