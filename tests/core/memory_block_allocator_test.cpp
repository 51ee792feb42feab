/*
 * Checks how a request's size picks a pool, and how a bare address finds its way back to that
 * pool. Allocation goes to the smallest fitting pool of the thread's or the shared registry and
 * falls back to the general allocator, while BlockFree gets only an address and must work out the
 * owner. Tests of thread registries run inside OnFreshThread; the last two fill the process-wide
 * shared registry from the main thread, and what they add stays there for later tests.
 */
#include "core/memory/BlockAllocator.h"

#include "core/memory/ThreadState.h"
#include "tests/core/RecordingAllocator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace hlx {
namespace {

// Thread registries are per thread: each test builds its pools on a thread of
// its own, so tests do not see each other's pools.
template <typename F>
void OnFreshThread(F body) {
  // Joining before returning lets bodies capture the test's locals by reference, and means the
  // thread's exit cleanups have run by then. A failed ASSERT inside a body leaves only that body,
  // not the test.
  std::thread thread(body);
  thread.join();
}

TEST(BlockAllocator, ThreadWithoutPoolsUsesTheGeneralAllocator) {
  ScopedRecorder scope;
  BlockHandle handle;
  OnFreshThread([&] {
    handle = BlockAllocate(100);
    EXPECT_EQ(handle.kind, BlockHandle::kHeap);
    EXPECT_EQ(handle.pool, nullptr);
    ASSERT_NE(handle.address, nullptr);
    BlockFree(handle.address);
    BlockFree(nullptr);
  });
  // Only the first two operations are compared, because a freed address may be handed out again
  // before the recorder is read.
  EXPECT_EQ(scope.recorder.OpsOn(handle.address).substr(0, 2), "AF");
}

TEST(BlockAllocator, RequestSizesPickTheirPools) {
  OnFreshThread([] {
    InitThreadBlockPools(4, 0);  // 256-byte pool, index 0
    const uint64_t sizes[] = {4, 8, 48, 192, 512, 664};
    std::vector<uint64_t> indexOf(1024, kNoPool);
    indexOf[256] = 0;
    // The 256-byte pool was registered first, so registry order is not size order: a request of 5
    // must reach the 8-byte pool although index 0 would fit it too.
    for (uint64_t size : sizes) indexOf[size] = AddThreadBlockPool(size, 4);

    struct Case {
      uint64_t request;
      uint64_t blockSize;  // 0: no pool, the general allocator
    };
    // Requests sit on both sides of the size limits: 48 still fits the 48-byte pool, 49 moves on
    // to 192. Zero is served like the smallest size, and 665 is one byte past the largest pool.
    const Case cases[] = {
        {0, 4},     {1, 4},     {4, 4},     {5, 8},     {9, 48},    {48, 48},   {49, 192},
        {193, 256}, {256, 256}, {257, 512}, {600, 664}, {664, 664}, {665, 0},   {100000, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.request);
      BlockHandle handle = BlockAllocate(c.request);
      ASSERT_NE(handle.address, nullptr);
      if (c.blockSize == 0) {
        EXPECT_EQ(handle.kind, BlockHandle::kHeap);
        // The kind alone does not tell the two heap cases apart: a full pool's overflow block is
        // kHeap as well, but its handle names the pool.
        EXPECT_EQ(handle.pool, nullptr);
      } else {
        EXPECT_EQ(handle.kind, BlockHandle::kRegion);
        EXPECT_EQ(handle.pool, &ThreadBlockPoolEntry(indexOf[c.blockSize])->pool);
      }
      BlockFree(handle.address);
    }
    for (uint64_t i = 0; i < ThreadBlockPoolCount(); ++i) EXPECT_EQ(ThreadBlockPoolEntry(i)->pool.inUse(), 0u);
  });
}

// Sizes above 256 find their pool by 16-byte buckets: a pool holding only
// part of a bucket must not serve the bucket's larger sizes. Both entry
// points answer the same pool's blocks, and a freed block comes back first.
TEST(BlockAllocator, BothEntryPointsPickLargePoolsAcrossPartlyHeldBuckets) {
  OnFreshThread([] {
    InitThreadBlockPools(4, 0);
    const uint64_t small = AddThreadBlockPool(600, 4);  // bucket 593-608 holds it in part
    const uint64_t large = AddThreadBlockPool(1000, 4);
    struct Case {
      uint64_t request;
      uint64_t entry;  // kNoPool: the general allocator
    };
    // 600 and 601 share a bucket but part ways: 601 no longer fits the 600-byte pool and goes to
    // the 1000-byte one. 1001 lies in the partly held bucket 993-1008 with no larger pool behind
    // it, so it leaves the pools.
    const Case cases[] = {{593, small}, {600, small},  {601, large},  {608, large},
                          {609, large}, {1000, large}, {1001, kNoPool}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.request);
      const BlockHandle handle = BlockAllocate(c.request);
      void* const address = AllocateBlock(c.request);
      ASSERT_NE(handle.address, nullptr);
      ASSERT_NE(address, nullptr);
      if (c.entry == kNoPool) {
        EXPECT_EQ(handle.pool, nullptr);
      } else {
        const BlockPoolEntry* entry = ThreadBlockPoolEntry(c.entry);
        EXPECT_EQ(handle.pool, &entry->pool);
        const auto* p = static_cast<const uint8_t*>(address);
        // AllocateBlock returns no handle, so the pool is recognised by its half-open address
        // range. Being inside it also shows that the block is not an overflow block.
        EXPECT_TRUE(p >= entry->rangeStart && p < entry->rangeEnd);
        EXPECT_NE(address, handle.address);
        BlockFree(address);
        EXPECT_EQ(AllocateBlock(c.request), address);  // the freed block first
      }
      BlockFree(address);
      BlockFree(handle.address);
    }
    for (uint64_t i = 0; i < ThreadBlockPoolCount(); ++i) EXPECT_EQ(ThreadBlockPoolEntry(i)->pool.inUse(), 0u);
  });
}

TEST(BlockAllocator, NewerPoolOfEqualSizeTakesOverItsClass) {
  OnFreshThread([] {
    InitThreadBlockPools(4, 0);
    const uint64_t older = AddThreadBlockPool(16, 4);
    const uint64_t newer = AddThreadBlockPool(16, 4);
    ASSERT_NE(older, newer);
    // The older pool still has all four blocks free, so these requests show that the class itself
    // changed hands, not that the older pool ran out.
    for (uint64_t size : {1, 9, 16}) {
      BlockHandle handle = BlockAllocate(size);
      EXPECT_EQ(handle.pool, &ThreadBlockPoolEntry(newer)->pool);
      BlockFree(handle.address);
    }
  });
}

TEST(BlockAllocator, BlockFreeFindsOverflowBlocksThroughTheirPool) {
  OnFreshThread([] {
    InitThreadBlockPools(1, 0);
    BlockHandle region = BlockAllocate(200);
    BlockHandle overflow = BlockAllocate(200);
    ASSERT_EQ(region.kind, BlockHandle::kRegion);
    ASSERT_EQ(overflow.kind, BlockHandle::kHeap);
    BlockPoolEntry* entry = ThreadBlockPoolEntry(0);
    EXPECT_EQ(overflow.pool, &entry->pool);
    // An overflow block lies outside the pool's region, so an address range check alone would miss
    // it; the lookup has to consult the pool's overflow blocks too.
    EXPECT_EQ(FindBlockPool(entry, 1, overflow.address), entry);
    BlockFree(overflow.address);
    EXPECT_EQ(entry->pool.overflowCount(), 0u);
    BlockFree(region.address);
    EXPECT_EQ(entry->pool.inUse(), 0u);
    // A region address still resolves after its release, so a match says which pool owns the
    // address, not that the block is out.
    EXPECT_EQ(FindBlockPool(entry, 1, region.address), entry);
  });
}

// Per-thread objects kept as thread-exit values may hold blocks of their
// thread's pools: the pools outlive every thread-exit cleanup, whichever was
// set up first.
void FreeBlockAtExit(void* block) { BlockFree(block); }

TEST(BlockAllocator, ThreadExitCleanupsMayFreePoolBlocks) {
  int key = 0;
  OnFreshThread([&] {
    // Touches other per-thread state before the pools exist; the second thread leaves this out to
    // get the opposite order.
    SetThreadName("state first");
    InitThreadBlockPools(2, 0);
    BlockHandle block = BlockAllocate(100);
    ASSERT_EQ(block.kind, BlockHandle::kRegion);
    AddThreadExitHook(&key, block.address, FreeBlockAtExit);
  });
  OnFreshThread([&] {
    InitThreadBlockPools(2, 0);
    BlockHandle block = BlockAllocate(100);
    ASSERT_EQ(block.kind, BlockHandle::kRegion);
    AddThreadExitHook(&key, block.address, FreeBlockAtExit);
  });
}

TEST(BlockAllocator, RegistryRefusesPoolsPastItsCapacity) {
  OnFreshThread([] {
    InitThreadBlockPools(1, 0);
    // Starts at 1 because InitThreadBlockPools already took index 0.
    for (uint64_t i = 1; i < kMaxPools; ++i) ASSERT_EQ(AddThreadBlockPool(8, 1), i);
    EXPECT_EQ(AddThreadBlockPool(8, 1), kNoPool);
    EXPECT_EQ(ThreadBlockPoolCount(), kMaxPools);
  });
}

TEST(BlockAllocator, PagePoolIsOnePerThread) {
  OnFreshThread([] {
    BlockPool* first = GetThreadPagePool();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetThreadPagePool(), first);
    EXPECT_EQ(first->blockSize(), kPageBlockSize);
    EXPECT_EQ(first->blockCount(), kPageBlockCount);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first->base()) % 64, 0u);
    BlockPool* other = nullptr;
    // Both pools must be alive together, or the second could reuse the first one's address.
    // Afterwards the pointer is only compared, never read through.
    OnFreshThread([&] { other = GetThreadPagePool(); });  // while this thread's pool lives
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);
  });
}

// The shared registry is filled by the main thread once; blocks from it may be
// freed on any thread.
TEST(BlockAllocator, SharedPoolsServeAndTakeBackFromEveryThread) {
  ASSERT_TRUE(IsMainThread());
  InitThreadBlockPools(8, 2);
  // Holds only if nothing filled the shared registry earlier in the process, so this test has to
  // come before any other that does.
  ASSERT_EQ(GlobalBlockPoolCount(), 1u);
  const uint64_t small = AddGlobalBlockPool(64, 2);
  EXPECT_EQ(GlobalBlockPoolEntry(small)->pool.flags(), BlockPool::kRegistered | BlockPool::kShared);

  BlockHandle fromMain = GlobalBlockAllocate(40);
  EXPECT_EQ(fromMain.pool, &GlobalBlockPoolEntry(small)->pool);
  BlockHandle fromWorker;
  BlockHandle overflowFromWorker;
  OnFreshThread([&] {
    fromWorker = GlobalBlockAllocate(64);
    // The pool has two blocks, held by fromMain and fromWorker, so this third one overflows.
    // Freeing fromMain before it would give it a region block instead.
    overflowFromWorker = GlobalBlockAllocate(64);
    BlockFree(fromMain.address);  // crosses threads: found in the shared registry
  });
  EXPECT_EQ(fromWorker.kind, BlockHandle::kRegion);
  EXPECT_EQ(overflowFromWorker.kind, BlockHandle::kHeap);
  BlockFree(fromWorker.address);
  BlockFree(overflowFromWorker.address);
  EXPECT_EQ(GlobalBlockPoolEntry(small)->pool.inUse(), 0u);
  EXPECT_EQ(GlobalBlockPoolEntry(small)->pool.overflowCount(), 0u);

  BlockHandle big = GlobalBlockAllocate(300);  // above every shared pool
  EXPECT_EQ(big.kind, BlockHandle::kHeap);
  EXPECT_EQ(big.pool, nullptr);
  BlockFree(big.address);
  ReportBlockPools();
}

TEST(BlockAllocator, ManyThreadsAllocateFromSharedPoolsAtOnce) {
  ASSERT_TRUE(IsMainThread());
  // The registry may already be filled by the test above; initialising only when it is empty lets
  // this test run alone or after it.
  if (GlobalBlockPoolCount() == 0) InitThreadBlockPools(8, 4);
  const uint64_t index = AddGlobalBlockPool(32, 16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      InitThreadBlockPools(4, 0);
      for (int i = 0; i < 200; ++i) {
        // Each thread holds at most one shared block at a time, so four of the 16 are out at most.
        // The second block comes from the thread's own pool, and BlockFree has to tell the two
        // apart by address.
        void* a = GlobalBlockAllocate(32).address;
        void* b = BlockAllocate(32).address;
        BlockFree(a);
        BlockFree(b);
      }
      ReportBlockPools();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(GlobalBlockPoolEntry(index)->pool.inUse(), 0u);
  EXPECT_EQ(GlobalBlockPoolEntry(index)->pool.overflowCount(), 0u);
}

}  // namespace
}  // namespace hlx
