// The read-back ring: its indices and countdowns, and the same pixels
// through its modes: pixel-pack buffers with fences, without sync objects
// (on a context whose sync extension is hidden from a child process), and
// without pixel buffer objects.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "GlTestSupport.h"
#include "render/staging/ReadbackRing.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

constexpr const char* kChildVariable = "HLX_READBACK_CHILD";

TEST_F(GlTest, ReadbackRingIndicesAdvanceAndCountdownsFollowTheFence) {
  RenderContext& context = ReadyMainContext();
  const bool sync = device->capabilities.hasSyncObjects;
  struct Case {
    int32_t slots;
    int32_t read;
    int32_t write;
    int32_t readAfter;
    int32_t writeAfter;
  };
  for (const Case& c : {Case{3, 1, 0, 2, 1}, Case{1, 0, 0, 0, 0}, Case{2, 1, 0, 0, 1}}) {
    ReadbackRing ring(c.slots, 4, 4, 7);
    EXPECT_EQ(ring.byteSize, 64);
    EXPECT_EQ(ring.readSlot, c.read) << c.slots;
    EXPECT_EQ(ring.writeSlot, c.write) << c.slots;
    ASSERT_NE(ring.GetRenderSlot(), nullptr);
    context.Clear(ring.GetRenderSlot(), 1.0f, 0.0f, 0.0f, 1.0f);
    ring.ReadImage();
    EXPECT_EQ(ring.readSlot, c.readAfter) << c.slots;
    EXPECT_EQ(ring.writeSlot, c.writeAfter) << c.slots;
    EXPECT_EQ(ring.countdowns[0], sync ? 60 : 4) << c.slots;
  }
  ReadbackRing bad(2, 4, 4, 40);
  EXPECT_EQ(bad.byteSize, 0) << "an id outside 1 .. 32 reserves nothing";
  EXPECT_TRUE(bad.packBuffers.records.empty());
  EXPECT_EQ(bad.GetRenderSlot(), nullptr);
}

// Without pixel buffer objects every slot has its own framebuffer and the
// read is a synchronous read of it (GL 2.1 and later always have pixel
// buffer objects, so the device's flag selects the path here).
TEST_F(GlTest, ReadbackRingWithoutPixelBufferObjectsReadsTheSlotsOwnFramebuffer) {
  RenderContext& context = ReadyMainContext();
  device->capabilities.hasPixelBufferObjects = false;
  device->capabilities.usePixelBufferObjects = false;
  ReadbackRing ring(3, 4, 4, 7);
  EXPECT_EQ(ring.framebuffers.size(), 3u);
  EXPECT_TRUE(ring.packBuffers.records.empty());
  EXPECT_EQ(ring.cpuBuffer.size(), 64u);
  // Slots 0, 1, 2 get three colours; the read index trails the write index.
  const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& colour : colours) {
    context.Clear(ring.GetRenderSlot(), colour[0], colour[1], colour[2], 1.0f);
    ring.ReadImage();
  }
  EXPECT_EQ(ring.readSlot, 1);
  ReadbackImage image;
  ring.Read(image);
  ASSERT_NE(image.data, nullptr);
  EXPECT_EQ(image.data[0], 0);
  EXPECT_EQ(image.data[1], 255) << "slot 1 holds the second colour";
  EXPECT_EQ(image.data[2], 0);
}

// Run as a child with hidden extensions: prints what the ring did.
TEST_F(GlTest, ReadbackRingChild) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the mode test";
  RenderContext& context = NewMainContext();
  ASSERT_TRUE(context.DetectGpuCapabilities());
  const GpuCapabilities& caps = device->capabilities;
  ReadbackRing ring(1, 4, 4, 7);
  context.Clear(ring.GetRenderSlot(), 0.0f, 1.0f, 0.0f, 1.0f);
  ring.ReadImage();
  const int32_t countdown = ring.countdowns[0];
  context.Finish();
  for (int frame = 0; frame < 100 && ring.countdowns[0] >= 1; ++frame) ring.Tick();
  ReadbackImage image;
  ring.Read(image);
  const uint8_t* pixel = image.data;
  std::printf("sync=%d\npbo=%d\npackBuffers=%zu\ncountdown=%d\npixel=%d,%d,%d,%d\n", caps.hasSyncObjects ? 1 : 0,
              caps.hasPixelBufferObjects ? 1 : 0, ring.packBuffers.records.size(), countdown,
              pixel != nullptr ? pixel[0] : -1, pixel != nullptr ? pixel[1] : -1, pixel != nullptr ? pixel[2] : -1,
              pixel != nullptr ? pixel[3] : -1);
  std::fflush(stdout);
  ring.UnmapRead();
}

std::map<std::string, std::string> RunChild(const std::string& environment) {
  return RunChildTest(environment, kChildVariable, "GlTest.ReadbackRingChild");
}

TEST(ReadbackRingModes, EveryModeReadsTheSamePixels) {
  struct Case {
    const char* environment;
    const char* sync;
    const char* pbo;
    const char* packBuffers;
    const char* countdown;
  };
  const Case cases[] = {
      {"HLX_UNUSED=1", "1", "1", "1", "60"},
      {"MESA_GL_VERSION_OVERRIDE=3.1 MESA_EXTENSION_OVERRIDE=-GL_ARB_sync", "0", "1", "1", "4"},
  };
  for (const Case& c : cases) {
    const auto fields = RunChild(c.environment);
    ASSERT_FALSE(fields.empty()) << c.environment << ": the child reported nothing";
    EXPECT_EQ(fields.at("sync"), c.sync) << c.environment;
    EXPECT_EQ(fields.at("pbo"), c.pbo) << c.environment;
    EXPECT_EQ(fields.at("packBuffers"), c.packBuffers) << c.environment;
    EXPECT_EQ(fields.at("countdown"), c.countdown) << c.environment;
    EXPECT_EQ(fields.at("pixel"), "0,255,0,255") << c.environment;
  }
}

}  // namespace
}  // namespace hlx::test
