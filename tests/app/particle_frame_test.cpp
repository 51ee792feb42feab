// The frame's particle pass: its batch count and the split it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "anim/ParticleSystem.h"
#include "app/tick/ParticleFrame.h"
#include "core/threads/ThreadPool.h"

namespace hlx {
namespace {

TEST(ParticleFrame, BatchCountIsAtLeastFourAndOnePerHardwareThread) {
  EXPECT_EQ(ParticleBatchCount(), std::max<uint32_t>(4, std::thread::hardware_concurrency()));
  // Ten systems over four batches: three posted ranges of two, the main
  // thread's last range takes the remaining four.
  const std::vector<BatchRange> ranges = SplitBatchRanges(10, 4);
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].end - ranges[0].first, 2u);
  EXPECT_EQ(ranges[2].end, 6u);
  EXPECT_EQ(ranges[3].first, 6u);
  EXPECT_EQ(ranges[3].end, 10u);
  EXPECT_TRUE(SplitBatchRanges(0, 4).empty());
  EXPECT_EQ(SplitBatchRanges(1, 4).size(), 1u);
}

TEST(ParticleFrame, ThePassUsesTheFixedBatchCount) {
  ThreadPool pool;
  pool.Start(1);
  RunParticleBatchPass(pool, 0.02f);  // no systems: nothing posted, nothing waited for
  EXPECT_EQ(ClientParticleSystem().workerCount, ParticleBatchCount());
  pool.Stop();
}

}  // namespace
}  // namespace hlx
