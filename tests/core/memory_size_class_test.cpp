// The size-class heap behind Allocate/Free: classes, alignment, thread lists
// that stay bounded, blocks freed on other threads and by ended threads.
// Sanitizer builds keep the heap off for the rest of the client; each test
// turns it on for itself.
#include "core/memory/Allocator.h"
#include "core/memory/AllocatorStack.h"
#include "core/memory/SizeClassHeap.h"
#include "tests/core/RecordingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace hlx {
namespace {

class SizeClassHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wasEnabled_ = SizeClassHeapEnabled();
    SetSizeClassHeapEnabled(true);
  }
  void TearDown() override { SetSizeClassHeapEnabled(wasEnabled_); }

 private:
  bool wasEnabled_ = false;
};

TEST_F(SizeClassHeapTest, ClassesCoverEverySmallSizeWithAlignedBlocks) {
  uint64_t previous = 0;
  for (uint32_t c = 0; c < kSizeClassCount; ++c) {
    EXPECT_GT(SizeClassBytes(c), previous);
    EXPECT_EQ(SizeClassBytes(c) % 16, 0u);
    previous = SizeClassBytes(c);
  }
  EXPECT_EQ(previous, kMaxSmallSize);
  for (uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{16}, uint64_t{17}, uint64_t{129}, uint64_t{257},
                        uint64_t{600}, uint64_t{4096}, uint64_t{4097}, kMaxSmallSize}) {
    SCOPED_TRACE(size);
    const uint32_t c = SizeClassOf(size);
    EXPECT_GE(SizeClassBytes(c), size);
    if (c > 0) {
      EXPECT_LT(SizeClassBytes(c - 1), size);
    }
    void* p = Allocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(SizeClassOwns(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(SizeClassBlockBytes(p), SizeClassBytes(c));
    std::memset(p, 0xAB, size);  // the whole request is usable
    Free(p);
  }
  // Larger requests and stricter alignments go to the C library.
  void* large = Allocate(kMaxSmallSize + 1);
  void* aligned = AllocateAligned(64, 64);
  EXPECT_FALSE(SizeClassOwns(large));
  EXPECT_FALSE(SizeClassOwns(aligned));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  Free(large);
  Free(aligned);
}

TEST_F(SizeClassHeapTest, BlocksAreDistinctAndReusedAfterFree) {
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 1000; ++i) {
    auto* p = static_cast<uint8_t*>(Allocate(48));
    ASSERT_NE(p, nullptr);
    std::memset(p, i & 0xFF, 48);
    blocks.push_back(p);
  }
  for (int i = 0; i < 1000; ++i) {
    for (int b = 0; b < 48; ++b) ASSERT_EQ(blocks[i][b], static_cast<uint8_t>(i & 0xFF)) << i;
  }
  for (uint8_t* p : blocks) Free(p);
  // The thread keeps a bounded list; the rest went back to the central lists.
  const uint32_t c = SizeClassOf(48);
  EXPECT_LE(SizeClassThreadListLength(c), 1000u);
  EXPECT_LT(SizeClassThreadListLength(c), 1000u - 1u);
  void* again = Allocate(48);
  EXPECT_TRUE(SizeClassOwns(again));
  Free(again);
}

TEST_F(SizeClassHeapTest, BlocksCrossThreadsAndOutliveTheirThread) {
  constexpr int kCount = 500;
  std::vector<void*> fromWorker(kCount);
  std::thread worker([&] {
    for (void*& p : fromWorker) {
      p = Allocate(200);
      std::memset(p, 0x5A, 200);
    }
  });
  worker.join();  // its lists went back to the central ones when it ended
  for (void* p : fromWorker) {
    ASSERT_TRUE(SizeClassOwns(p));
    EXPECT_EQ(static_cast<uint8_t*>(p)[199], 0x5A);
    Free(p);  // freed here, on another thread
  }
  std::vector<void*> mine(kCount);
  for (void*& p : mine) p = Allocate(200);
  std::thread freer([&] {
    for (void* p : mine) Free(p);
  });
  freer.join();
  // The ended thread's blocks serve new requests without overlapping.
  std::vector<uint8_t*> again(2 * kCount);
  for (size_t i = 0; i < again.size(); ++i) {
    again[i] = static_cast<uint8_t*>(Allocate(200));
    std::memset(again[i], static_cast<int>(i & 0x7F), 200);
  }
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i][0], static_cast<uint8_t>(i & 0x7F));
    Free(again[i]);
  }
}

// The asset workers' pattern: several threads allocate while one other
// thread frees what they made, so blocks travel from the freeing thread's
// stacks back to the allocating threads in batches. Every block stays the
// allocator's alone until it is freed (its contents survive), and the
// freeing thread's stack stays bounded however much passes through it.
TEST_F(SizeClassHeapTest, BlocksFreedOnOneThreadServeOtherThreadsAgain) {
  constexpr int kMakers = 4;
  constexpr int kRounds = 40;
  constexpr int kPerRound = 300;
  const uint64_t sizes[] = {24, 64, 200, 1000, 4096};
  std::mutex handOffLock;
  std::vector<std::pair<uint8_t*, uint64_t>> handOff;  // guarded by handOffLock
  std::atomic<int> makersLeft{kMakers};
  std::atomic<bool> corrupt{false};
  std::vector<std::thread> makers;
  for (int m = 0; m < kMakers; ++m) {
    makers.emplace_back([&, m] {
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::pair<uint8_t*, uint64_t>> made;
        for (int i = 0; i < kPerRound; ++i) {
          const uint64_t size = sizes[(i + m) % 5];
          auto* p = static_cast<uint8_t*>(Allocate(size));
          if (p == nullptr || !SizeClassOwns(p)) {
            corrupt = true;
            continue;
          }
          std::memset(p, m * 16 + (i & 15), size);
          made.emplace_back(p, size);
        }
        std::lock_guard<std::mutex> guard(handOffLock);
        handOff.insert(handOff.end(), made.begin(), made.end());
      }
      --makersLeft;
    });
  }
  uint64_t freed = 0;
  uint64_t longestList = 0;
  for (;;) {
    const bool last = makersLeft.load() == 0;
    std::vector<std::pair<uint8_t*, uint64_t>> taken;
    {
      std::lock_guard<std::mutex> guard(handOffLock);
      taken.swap(handOff);
    }
    for (const auto& [p, size] : taken) {
      // First and last byte still hold what the maker wrote.
      if (p[0] != p[size - 1]) corrupt = true;
      Free(p);
      ++freed;
    }
    for (uint64_t size : sizes) longestList = std::max(longestList, SizeClassThreadListLength(SizeClassOf(size)));
    if (last && taken.empty()) break;
    std::this_thread::yield();
  }
  for (std::thread& t : makers) t.join();
  EXPECT_FALSE(corrupt.load());
  EXPECT_EQ(freed, uint64_t{kMakers} * kRounds * kPerRound);
  // A thread keeps at most 512 KiB, or 256 blocks, of a class (two batches at the least).
  EXPECT_LE(longestList, 256u);
  // What went back is handed out again, without overlaps.
  std::vector<uint8_t*> again;
  for (int i = 0; i < 2000; ++i) {
    auto* p = static_cast<uint8_t*>(Allocate(64));
    ASSERT_NE(p, nullptr);
    std::memset(p, i & 0xFF, 64);
    again.push_back(p);
  }
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(again[i][63], static_cast<uint8_t>(i & 0xFF));
    Free(again[i]);
  }
}

// Free blocks are known by their addresses only: what their last owner wrote
// is still there when they are handed out again. Each block carries its index
// in its first eight bytes.
void MarkBlock(void* block, uint64_t index) { std::memcpy(block, &index, sizeof index); }
uint64_t MarkOf(const void* block) {
  uint64_t index = 0;
  std::memcpy(&index, block, sizeof index);
  return index;
}

// Blocks freed on one thread reach another thread in whole batches: a fresh
// thread's first refill is one batch, and a batch that a thread gave back
// as its frees went past its bound is a run of its consecutive frees.
// Each size is of a class no other test of this program uses.
TEST_F(SizeClassHeapTest, BatchFreedOnOneThreadArrivesWholeOnAnother) {
  constexpr uint64_t kBlocks = 600;  // past any thread's bound, so batches go back
  for (uint64_t size : {uint64_t{2500}, uint64_t{5000}, uint64_t{10000}}) {
    SCOPED_TRACE(size);
    const uint32_t sizeClass = SizeClassOf(size);
    std::vector<void*> blocks(kBlocks);
    std::thread maker([&] {
      for (uint64_t i = 0; i < kBlocks; ++i) {
        blocks[i] = Allocate(size);
        MarkBlock(blocks[i], i);
      }
    });
    maker.join();
    // The freer lives on until the taker is done, so the batch on top of
    // the centre is the last one it gathered, not its exit hand-back.
    std::atomic<bool> freed{false};
    std::atomic<bool> takerDone{false};
    std::thread freer([&] {
      for (void* p : blocks) Free(p);
      freed = true;
      while (!takerDone) std::this_thread::yield();
    });
    while (!freed) std::this_thread::yield();
    std::vector<void*> taken;
    uint64_t batch = 0;
    std::thread taker([&] {
      taken.push_back(Allocate(size));
      batch = SizeClassThreadListLength(sizeClass) + 1;
      while (taken.size() < batch) taken.push_back(Allocate(size));
    });
    taker.join();
    takerDone = true;
    freer.join();
    ASSERT_GE(batch, 4u);
    std::vector<uint64_t> indices;
    for (void* p : taken) {
      ASSERT_TRUE(SizeClassOwns(p));
      const uint64_t index = MarkOf(p);
      ASSERT_LT(index, kBlocks);
      EXPECT_EQ(blocks[index], p);
      indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end());
    for (size_t i = 1; i < indices.size(); ++i) EXPECT_EQ(indices[i], indices[0] + i);
    for (void* p : taken) Free(p);
  }
}

// An ending thread gives back everything on its stacks, whole batches and
// the remainder: a fresh thread taking as many blocks of the class gets back
// exactly the blocks the ended thread freed, nothing carved anew. The counts
// leave a remainder short of a batch at the thread's end.
TEST_F(SizeClassHeapTest, EndingThreadGivesBackItsBatchesAndRemainder) {
  struct Case {
    uint64_t size;
    uint64_t blocks;
  };
  for (const Case& c : {Case{3000, 300}, Case{7000, 100}, Case{14000, 41}}) {
    SCOPED_TRACE(c.size);
    std::vector<void*> blocks(c.blocks);
    for (uint64_t i = 0; i < c.blocks; ++i) {
      blocks[i] = Allocate(c.size);
      MarkBlock(blocks[i], i);
    }
    std::thread freer([&] {
      for (void* p : blocks) Free(p);
    });
    freer.join();
    std::vector<void*> taken(c.blocks);
    std::thread taker([&] {
      for (void*& p : taken) p = Allocate(c.size);
    });
    taker.join();
    std::vector<bool> seen(c.blocks, false);
    for (void* p : taken) {
      ASSERT_TRUE(SizeClassOwns(p));
      const uint64_t index = MarkOf(p);
      ASSERT_LT(index, c.blocks);
      EXPECT_EQ(blocks[index], p);
      EXPECT_FALSE(seen[index]) << index;
      seen[index] = true;
    }
    for (void* p : taken) Free(p);
  }
}

// After its exit hand-back a thread may still free and allocate (a later
// thread-exit cleanup): both go through the centre, and the block freed is
// the next one handed out.
struct AfterHandBackProbe {
  bool armed = false;
  bool owned = false;
  bool sameBlockBack = false;
  bool markKept = false;
  uint64_t listAfterFree = ~uint64_t{0};
  AfterHandBackProbe* report = nullptr;  // where the results go when the thread ends
  ~AfterHandBackProbe() {
    if (!armed) return;
    constexpr uint64_t kSize = 20000;
    void* first = Allocate(kSize);
    owned = first != nullptr && SizeClassOwns(first);
    if (owned) {
      MarkBlock(first, 77);
      Free(first);
      listAfterFree = SizeClassThreadListLength(SizeClassOf(kSize));
      void* again = Allocate(kSize);
      sameBlockBack = again == first;
      markKept = again != nullptr && MarkOf(again) == 77;
      Free(again);
    }
    *report = *this;
  }
};

TEST_F(SizeClassHeapTest, ThreadWhoseStacksAreGoneWorksThroughTheCentre) {
  AfterHandBackProbe result;
  std::thread ending([&result] {
    // Made before the thread's first use of the heap, so it ends after the
    // hand-back that first use registers.
    thread_local AfterHandBackProbe probe;
    probe.report = &result;
    probe.armed = true;
    Free(Allocate(20000));
  });
  ending.join();
  EXPECT_TRUE(result.armed);
  EXPECT_TRUE(result.owned);
  EXPECT_EQ(result.listAfterFree, 0u);
  EXPECT_TRUE(result.sameBlockBack);
  EXPECT_TRUE(result.markKept);
}

// A pushed allocator receives the requests; blocks from the heap still come
// back to the heap, whoever is current when they are freed.
TEST_F(SizeClassHeapTest, PushedAllocatorGetsRequestsAndHeapBlocksStillReturn) {
  void* before = Allocate(32);
  ASSERT_TRUE(SizeClassOwns(before));
  AllocatorStack* context = AllocatorStack::Current();
  ASSERT_NE(context, nullptr);
  RecordingAllocator recorder;
  ASSERT_TRUE(context->PushAllocator(&recorder));
  EXPECT_FALSE(AllocatorStack::DefaultIsCurrent());
  void* during = Allocate(32);
  Free(before);
  Free(during);
  ASSERT_TRUE(context->PopAllocator());
  EXPECT_TRUE(AllocatorStack::DefaultIsCurrent());
  EXPECT_FALSE(SizeClassOwns(during));
  EXPECT_EQ(recorder.OpsOn(during), "AF");
  EXPECT_EQ(recorder.OpsOn(before), "");
}

}  // namespace
}  // namespace hlx
