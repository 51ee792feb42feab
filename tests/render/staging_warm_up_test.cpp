// The staging-buffer warm-up on a real Mesa context: the series lands in the
// pixel-buffer pool by size, nothing is taken while the switch is off, and a
// switch turned off during the first group stops the warm-up after it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "GlTestSupport.h"
#include "render/resources/BufferPool.h"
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

}  // namespace
}  // namespace hlx::test
