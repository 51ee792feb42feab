/*
 * Exercises a single pool directly, without a registry: a region cut into equal blocks, with heap
 * blocks as overflow once the region is used up. Allocation takes released blocks first, then
 * blocks never given out, then overflow. Blocks go back by handle, by address or by region offset,
 * and each path has to leave the same counts and, in sanitizer builds, the same poisoning. Tests
 * that watch the allocator keep the recorder alive longer than the pool.
 */
#include "core/memory/BlockPool.h"

#include "tests/core/RecordingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {
namespace {

TEST(BlockPool, RegionBlocksThenOverflowBlocks) {
  BlockPool pool;
  pool.Init(3, 32, BlockPool::kRegistered, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.base()) % 16, 0u);
  std::vector<BlockHandle> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(pool.Allocate());
  for (uint64_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Overflow numbers carry on after the region's: with three region blocks, the first two
    // overflow blocks are 3 and 4.
    EXPECT_EQ(handles[i].index, i);
    EXPECT_EQ(handles[i].kind, i < 3 ? BlockHandle::kRegion : BlockHandle::kHeap);
    if (i < 3) {
      EXPECT_EQ(handles[i].address, pool.base() + i * 32);
    }
    // The pool itself leaves this field null; handles obtained through the registries' entry
    // points do name their pool.
    EXPECT_EQ(handles[i].pool, nullptr);
  }
  // inUse counts region blocks only, so releasing overflow blocks below leaves it at 3.
  EXPECT_EQ(pool.inUse(), 3u);
  EXPECT_EQ(pool.overflowCount(), 2u);
  pool.Release(handles[3]);
  pool.Release(handles[4]);
  EXPECT_EQ(pool.overflowCount(), 0u);
  EXPECT_EQ(pool.inUse(), 3u);
}

TEST(BlockPool, ReleasedBlocksComeBackFirstLastMovedToFront) {
  BlockPool pool;
  pool.Init(8, 16, 0, 16);
  BlockHandle a = pool.Allocate();
  BlockHandle b = pool.Allocate();
  BlockHandle c = pool.Allocate();
  pool.Release(a);
  pool.Release(b);
  pool.Release(c);
  EXPECT_EQ(pool.inUse(), 0u);
  // The list is a, b, c. Taking the front moves the last entry into its place: a leaves c, b; then
  // c leaves b.
  EXPECT_EQ(pool.Allocate().address, a.address);
  EXPECT_EQ(pool.Allocate().address, c.address);
  EXPECT_EQ(pool.Allocate().address, b.address);
  EXPECT_EQ(pool.inUse(), 3u);
  EXPECT_EQ(pool.Allocate().index, 3u);  // release list empty: the bitmap scan resumes
}

// Giving a block back by address finds its number for every block of pools
// of odd, even and page-like sizes, from any byte inside the block.
TEST(BlockPool, ReleaseByAddressFindsEveryBlockNumber) {
  for (uint64_t blockSize : {uint64_t{1}, uint64_t{3}, uint64_t{48}, uint64_t{664}, uint64_t{4128}}) {
    SCOPED_TRACE(blockSize);
    BlockPool pool;
    constexpr uint64_t kCount = 70;
    pool.Init(kCount, blockSize, BlockPool::kRegistered, 16);
    std::vector<BlockHandle> handles;
    for (uint64_t i = 0; i < kCount; ++i) handles.push_back(pool.Allocate());
    for (uint64_t i = 0; i < kCount; ++i) {
      // The offset varies with the block but stays inside it: with 48-byte blocks, block 7 is
      // released through its byte 1 (49 % 48).
      uint8_t* inside = static_cast<uint8_t*>(handles[i].address) + (i * 7) % blockSize;
      pool.ReleaseLocked(inside);
      EXPECT_EQ(pool.inUse(), kCount - 1 - i);
    }
    // Each number came back once: the region serves all of them again, and no more.
    std::vector<bool> seen(kCount, false);
    // The order of return does not matter here, only that no number is missing or doubled, hence
    // the seen flags.
    for (uint64_t i = 0; i < kCount; ++i) {
      BlockHandle again = pool.Allocate();
      ASSERT_EQ(again.kind, BlockHandle::kRegion);
      ASSERT_LT(again.index, kCount);
      EXPECT_FALSE(seen[again.index]);
      seen[again.index] = true;
      EXPECT_EQ(again.address, pool.base() + again.index * blockSize);
    }
    // A number put back twice would let the region serve a 71st block; this one must come from the
    // heap.
    BlockHandle extra = pool.Allocate();
    EXPECT_EQ(extra.kind, BlockHandle::kHeap);
    pool.Release(extra);
  }
}

TEST(BlockPool, PartialBitmapWordIsScanned) {
  BlockPool pool;
  // One block more than 32 bits can track, so the last block's bit stands alone in a word that is
  // mostly past the end of the pool.
  pool.Init(33, 8, 0, 16);
  for (uint64_t i = 0; i < 32; ++i) ASSERT_EQ(pool.Allocate().index, i);
  BlockHandle last = pool.Allocate();
  EXPECT_EQ(last.kind, BlockHandle::kRegion);
  EXPECT_EQ(last.index, 32u);
  BlockHandle overflow = pool.Allocate();
  EXPECT_EQ(overflow.kind, BlockHandle::kHeap);
  EXPECT_EQ(overflow.index, 33u);
  pool.Release(overflow);
}

TEST(BlockPool, ZeroBlockPoolServesOnlyOverflow) {
  BlockPool pool;
  pool.Init(0, 24, 0, 16);
  BlockHandle a = pool.Allocate();
  BlockHandle b = pool.Allocate();
  EXPECT_EQ(a.kind, BlockHandle::kHeap);
  EXPECT_EQ(a.index, 0u);
  EXPECT_EQ(b.index, 1u);
  // With no region to compare against, the address can only be matched among the overflow blocks.
  pool.ReleaseLocked(a.address);
  pool.ReleaseLocked(b.address);
  EXPECT_EQ(pool.overflowCount(), 0u);
}

TEST(BlockPool, SmallBlocksAreAlignedOnlyToTheirSize) {
  BlockPool pool;
  pool.Init(4, 4, 0, 16);
  pool.Allocate();
  BlockHandle second = pool.Allocate();
  // The region starts on a multiple of 16 and blocks are packed without padding, so block 1 sits 4
  // bytes past it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second.address) % 16, 4u);
}

TEST(BlockPool, OverflowGoesThroughTheAllocatorPairItsSettingsName) {
  struct Case {
    const char* name;
    uint64_t alignment;
    uint32_t flags;
    // Capital letters stand for the aligned allocate and free, small ones for the unaligned pair.
    // A block must be freed through the same pair that made it.
    const char* ops;  // allocator operations seen for the overflow block
  };
  const Case cases[] = {
      {"no overflow alignment: unaligned pair", 0, 0, "af"},
      {"unaligned flag: unaligned pair", 64, BlockPool::kUnalignedOverflow, "af"},
      {"aligned pair with the overflow alignment", 64, 0, "AF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRecorder scope;
    {
      BlockPool pool;
      // A pool of zero blocks makes the very first allocation an overflow block.
      pool.Init(0, 40, c.flags, c.alignment);
      BlockHandle block = pool.Allocate();
      ASSERT_EQ(block.kind, BlockHandle::kHeap);
      // Also keeps the modulo below away from the first case, whose alignment is 0.
      if (std::string(c.ops) == "AF") {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.address) % c.alignment, 0u);
        for (const auto& call : scope.recorder.calls) {
          if (call.address == block.address && call.op == 'A') {
            EXPECT_EQ(call.alignment, c.alignment);
          }
        }
      }
      pool.Release(block);
      EXPECT_EQ(scope.recorder.OpsOn(block.address), c.ops);
    }
  }
}

TEST(BlockPool, DestroyReturnsOverflowBlocks) {
  ScopedRecorder scope;
  void* block = nullptr;
  {
    BlockPool pool;
    pool.Init(1, 16, 0, 16);
    // Takes the only region block, so that the next allocation overflows.
    pool.Allocate();
    block = pool.Allocate().address;
  }  // Destroy frees the overflow block still out
  EXPECT_EQ(scope.recorder.OpsOn(block), "AF");
}

TEST(BlockPool, SharedPoolLocksAroundEachOperation) {
  BlockPool pool;
  pool.Init(2, 64, BlockPool::kRegistered | BlockPool::kShared, 16);
  BlockHandle a = pool.AllocateLocked();
  BlockHandle b = pool.AllocateLocked();
  BlockHandle c = pool.AllocateLocked();
  EXPECT_EQ(c.kind, BlockHandle::kHeap);
  EXPECT_TRUE(pool.ContainsOverflow(c.address));
  // Covers release by handle, then by address for a region block and for an overflow block.
  pool.FreeBlock(a);
  pool.ReleaseLocked(b.address);
  pool.ReleaseLocked(c.address);
  EXPECT_EQ(pool.inUse(), 0u);
  EXPECT_FALSE(pool.ContainsOverflow(c.address));
}

#if HLX_ASAN
// In sanitizer builds a region block is usable only while it is out: free
// blocks (never given, or given back by any release path) are poisoned.
TEST(BlockPool, FreeRegionBlocksArePoisonedInSanitizerBuilds) {
  BlockPool pool;
  pool.Init(4, 32, 0, 16);
  // The sanitizer call returns the first poisoned address in the range, or null if there is none;
  // getting the base back means that poisoning starts at the first byte.
  EXPECT_TRUE(__asan_region_is_poisoned(pool.base(), 4 * 32) == pool.base()) << "a new region is all free";
  const BlockHandle a = pool.Allocate();
  const BlockHandle b = pool.Allocate();
  EXPECT_EQ(__asan_region_is_poisoned(a.address, 32), nullptr) << "a block that is out";
  EXPECT_NE(__asan_address_is_poisoned(static_cast<uint8_t*>(b.address) + 32), 0) << "its free neighbour";
  pool.Release(a);
  EXPECT_NE(__asan_address_is_poisoned(a.address), 0) << "released by handle";
  // Released through byte 5, yet the check is on byte 0: the whole block must be poisoned, not
  // just the part from the given address on.
  pool.ReleaseLocked(static_cast<uint8_t*>(b.address) + 5);
  EXPECT_NE(__asan_address_is_poisoned(b.address), 0) << "released by an address inside it";
  const BlockHandle c = pool.Allocate();
  EXPECT_EQ(__asan_region_is_poisoned(c.address, 32), nullptr) << "out again";
  // The offset is in bytes from the region's base, not a block number.
  pool.ReleaseRegionOffset(static_cast<uint64_t>(static_cast<uint8_t*>(c.address) - pool.base()));
  EXPECT_NE(__asan_address_is_poisoned(c.address), 0) << "released by region offset";
  uint8_t* again = pool.TakeReleasedBlock();  // the release list's fast path
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(again, 32), nullptr) << "out again from the release list";
  pool.Init(2, 64, 0, 16);  // the old region goes back to the allocator readable
  // The replacement region starts out poisoned like the first one, since none of its blocks has
  // been given out.
  EXPECT_NE(__asan_address_is_poisoned(pool.base()), 0);
}
#endif

}  // namespace
}  // namespace hlx
