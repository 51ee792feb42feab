// The staging-buffer warm-up on a real Mesa context: the series lands in the
// pixel-buffer pool by size, nothing is taken while the switch is off, and a
// switch turned off during the first group stops the warm-up after it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "GlTestSupport.h"
#include "render/resources/BufferPool.h"
#include "render/staging/StagedTexture.h"
#include "render/staging/StagingWarmUp.h"

namespace hlx::test {
namespace {

class StagingWarmUpTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ReadyMainContext();
    PixelBufferPool().ReleaseGpuObjects();
  }
  void TearDown() override {
    PixelBufferPool().ReleaseGpuObjects();
    GlTest::TearDown();
  }
  // Pooled buffers per capacity.
  static std::map<uint32_t, size_t> PooledBySize() {
    std::map<uint32_t, size_t> out;
    for (const auto& [capacity, entries] : PixelBufferPool().Entries()) out[capacity] = entries.size();
    return out;
  }
};

TEST_F(StagingWarmUpTest, TheSeriesLandsInThePoolBySize) {
  const int32_t taken = WarmUpStagingBuffers([] { return true; });
  EXPECT_EQ(taken, 118);
  uint64_t bytes = 0;
  for (const StagingWarmUpGroup& g : kStagingWarmUpSeries) bytes += uint64_t{g.size} * static_cast<uint64_t>(g.count);
  EXPECT_EQ(bytes, 44523520u);  // about 42.5 MiB
  // Every buffer was back in the pool before the next was asked for, so the
  // pool hands none out again within the series: one entry per buffer.
  const std::map<uint32_t, size_t> expected = {{0x40000, 70}, {0x51000, 40}, {0x100000, 3},
                                               {0x121000, 2}, {0x144000, 2}, {0x484000, 1}};
  EXPECT_EQ(PooledBySize(), expected);
  GLint bound = -1;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(StagingWarmUpTest, TheSwitchIsReadBeforeEveryGroup) {
  EXPECT_EQ(WarmUpStagingBuffers([] { return false; }), 0);
  EXPECT_EQ(PixelBufferPool().EntryCount(), 0u);
  // Off during the 256 x 256 group: that group finishes, the 288 x 288 one never starts.
  int32_t asked = 0;
  EXPECT_EQ(WarmUpStagingBuffers([&asked] { return ++asked == 1; }), 70);
  EXPECT_EQ(asked, 2);
  const std::map<uint32_t, size_t> expected = {{0x40000, 70}};
  EXPECT_EQ(PooledBySize(), expected);
}

TEST_F(StagingWarmUpTest, AJobTakesTheSameSeriesOneBufferPerStep) {
  StagingWarmUpJob job([] { return true; });
  int32_t steps = 0;
  uint64_t bytes = 0;
  while (!job.Done()) {
    const uint32_t next = job.NextSize();
    ASSERT_NE(next, 0u);
    ASSERT_TRUE(job.Step());
    bytes += next;
    ++steps;
    // One more buffer in the pool per step, none bound between them.
    ASSERT_EQ(PixelBufferPool().EntryCount(), static_cast<size_t>(steps));
  }
  EXPECT_EQ(steps, 118);
  EXPECT_EQ(job.Taken(), 118);
  EXPECT_EQ(bytes, 44523520u);
  EXPECT_FALSE(job.Step());
  EXPECT_EQ(job.NextSize(), 0u);
  // The switch read between steps: off after the 256 x 256 group ends it there.
  PixelBufferPool().ReleaseGpuObjects();
  bool on = true;
  StagingWarmUpJob stopped([&on] { return on; });
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(stopped.Step());
  on = false;
  EXPECT_FALSE(stopped.Step());
  EXPECT_TRUE(stopped.Done());
  EXPECT_EQ(stopped.Taken(), 70);
}

TEST_F(StagingWarmUpTest, TheProcessJobIsFinishedByTheFirstStagedUpload) {
  StartStagingWarmUp();
  ASSERT_TRUE(StagingWarmUpPending());
  EXPECT_EQ(StagingWarmUpTaken(), 0);
  EXPECT_EQ(NextStagingWarmUpSize(), 0x40000u);
  ASSERT_TRUE(StepStagingWarmUp());
  EXPECT_EQ(StagingWarmUpTaken(), 1);
  EXPECT_EQ(PixelBufferPool().EntryCount(), 1u);
  // A staged upload finds every buffer of the series in the pool.
  StagedTexture texture;
  ASSERT_TRUE(texture.Allocate(16, 16, 1, 0, false, 0x20, 0));
  const std::vector<uint32_t> pixels(16 * 16, 0xFF00FF00u);
  texture.UpdateRegion(0, 0, 0, 16, 16, 7, pixels.data(), false);
  EXPECT_EQ(texture.Staging().size(), 1u) << "the region went through a staging buffer";
  EXPECT_FALSE(StagingWarmUpPending());
  EXPECT_EQ(NextStagingWarmUpSize(), 0u);
  EXPECT_FALSE(StepStagingWarmUp());
  EXPECT_EQ(StagingWarmUpTaken(), 118) << "the whole series, kept after it ended";
  texture.Release();
}

// A client that shut down with its warm-up unfinished leaves the job behind;
// the device made next (another client's, in the same process) neither steps
// it nor reports it pending.
TEST_F(StagingWarmUpTest, AJobOfADeviceThatWentIsNotTakenUpByTheNextDevice) {
  StartStagingWarmUp();
  ASSERT_TRUE(StepStagingWarmUp());
  ASSERT_TRUE(StagingWarmUpPending());
  PixelBufferPool().ReleaseGpuObjects();
  RenderDevice::Destroy();
  device = &RenderDevice::Create();
  ReadyMainContext();
  EXPECT_FALSE(StagingWarmUpPending());
  EXPECT_EQ(NextStagingWarmUpSize(), 0u);
  EXPECT_FALSE(StepStagingWarmUp());
  EXPECT_EQ(PixelBufferPool().EntryCount(), 0u);
  // A start for the new device runs a series of its own.
  StartStagingWarmUp();
  EXPECT_TRUE(StagingWarmUpPending());
  EXPECT_EQ(StagingWarmUpTaken(), 0);
  FinishStagingWarmUp();
  EXPECT_EQ(StagingWarmUpTaken(), 118);
}

}  // namespace
}  // namespace hlx::test
