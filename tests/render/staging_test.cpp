// Staged region uploads, the pixel-unpack buffer pool and pixel read-back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GlTestSupport.h"
#include "render/staging/ReadbackRing.h"
#include "render/staging/StagedTexture.h"
#include "render/resources/BufferPool.h"
#include "render/staging/StagingBuffer.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

class StagingTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    context = &ReadyMainContext();
    const GpuCapabilities& caps = device->capabilities;
    // The frame counts in these tests hold only on the path with mapped buffers and fences. A
    // failed assertion here keeps the test body from running on another path.
    ASSERT_TRUE(caps.usePixelBufferObjects && caps.hasMapBufferRange && caps.useSyncObjects && caps.hasSyncObjects)
        << "llvmpipe stages through mapped pixel buffers with fences";
  }

  // One presented frame: the frame listeners run after it.
  void Frame() {
    // The driver finishes the previous frame's work first, so a staging
    // buffer's fence has signalled when the frame polls it, however busy
    // the machine is: the frames then count as the staging rules say.
    glFinish();
    context->BeginFrame();
    context->EndFrame();
    device->NotifyFrameListeners();
  }

  static std::vector<uint8_t> Texels(uint32_t name, int32_t width, int32_t height) {
    // Sized for the whole first level, since glGetTexImage cannot read just a part. Callers pass
    // the texture's size, not that of the region they look at.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }

  static uint32_t TexelAt(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    // Red goes into the lowest byte and alpha into the highest, so opaque red reads 0xFF0000FF and
    // opaque blue 0xFFFF0000, the same notation the tests use for their source colours.
    return uint32_t{pixels[at]} | uint32_t{pixels[at + 1]} << 8 | uint32_t{pixels[at + 2]} << 16 |
           uint32_t{pixels[at + 3]} << 24;
  }

  static std::vector<uint32_t> Solid(int32_t width, int32_t height, uint32_t colour) {
    return std::vector<uint32_t>(static_cast<size_t>(width) * height, colour);
  }

  RenderContext* context = nullptr;
};

// A global because the replacement GL entry is a plain function pointer and can carry no state of
// its own. The test clears it before use.
std::vector<uintptr_t> gUploadData;
void GLAPIENTRY RecordTexSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                  GLenum type, const void* data) {
  // While a pixel-unpack buffer is bound, GL takes this pointer as a byte offset into that buffer,
  // so the recorded values show where each staged region lies. The call is then passed on so that
  // the texels still arrive.
  gUploadData.push_back(reinterpret_cast<uintptr_t>(data));
  RealGlFunctions().TexSubImage2D(target, level, x, y, w, h, format, type, data);
}

// Both ways of mapping are refused, so a fallback from one to the other cannot succeed either.
void* GLAPIENTRY RefuseMapRange(GLenum, GLintptr, GLsizeiptr, GLbitfield) { return nullptr; }
void* GLAPIENTRY RefuseMap(GLenum, GLenum) { return nullptr; }

TEST_F(StagingTest, WideRegionsUploadDirectlyAndStagedOnesArriveFourFramesLater) {
  StagedTexture texture;
  ASSERT_TRUE(texture.Allocate(2048, 32, 1, 0, false, 0x20, 0));
  // Flags 0x20 gave format 7, which is also the format the regions below are passed in.
  EXPECT_EQ(texture.desc.format, 7);
  EXPECT_TRUE(device->IsRegistered(&texture));

  // 2048 x 16 is wider than a staged region may be: it is uploaded at once.
  const auto wide = Solid(2048, 16, 0xFF0000FFu);
  texture.UpdateRegion(0, 0, 0, 2048, 16, 7, wide.data());
  EXPECT_TRUE(texture.Staging().empty());
  // The last texel of the region, column 2047 of row 15, shows that its full extent arrived
  // without a frame having passed.
  EXPECT_EQ(TexelAt(Texels(texture.name, 2048, 32), 2048, 2047, 15), 0xFF0000FFu);

  // A 16 x 16 region waits in a buffer for four frames.
  const auto green = Solid(16, 16, 0xFF00FF00u);
  // Row 16 is the first one below the wide region, so its texels still read 0 until the staged
  // upload lands.
  texture.UpdateRegion(0, 0, 16, 16, 16, 7, green.data());
  ASSERT_EQ(texture.Staging().size(), 1u);
  EXPECT_EQ(texture.Staging().front().capacity, 1048576u) << "small 32-bit regions share 1 MiB";
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    EXPECT_EQ(TexelAt(Texels(texture.name, 2048, 32), 2048, 0, 16), 0u) << "not yet after frame " << frame;
  }
  Frame();
  EXPECT_EQ(TexelAt(Texels(texture.name, 2048, 32), 2048, 0, 16), 0xFF00FF00u);
  EXPECT_TRUE(texture.Staging().empty());

  // A buffer takes regions only in the frame it was made in.
  texture.UpdateRegion(0, 0, 16, 4, 4, 7, green.data());
  Frame();
  // One frame has passed, so the first buffer is closed to new regions but its upload is still
  // due. The second region therefore opens another buffer and both are listed. Each region reads
  // 16 of the 256 green texels.
  texture.UpdateRegion(0, 4, 16, 4, 4, 7, green.data());
  EXPECT_EQ(texture.Staging().size(), 2u);
}

TEST_F(StagingTest, StagedRegionsUploadFromTheirOffsetsAndSupersededOnesAreSkipped) {
  StagedTexture texture;
  ASSERT_TRUE(texture.Allocate(64, 64, 1, 0, false, 0x20, 0));
  const auto first = Solid(16, 16, 0xFF0000FFu);
  const auto stale = Solid(8, 8, 0xFF00FF00u);
  const auto third = Solid(4, 4, 0xFFFF0000u);
  const auto direct = Solid(8, 8, 0xFFFFFFFFu);
  // The three staged regions lie one after another in a single buffer: 16 x 16 x 4 = 1024 bytes
  // from offset 0, 8 x 8 x 4 = 256 bytes from 1024, and the 4 x 4 region from 1280.
  texture.UpdateRegion(0, 0, 0, 16, 16, 7, first.data());
  texture.UpdateRegion(0, 32, 0, 8, 8, 7, stale.data());
  texture.UpdateRegion(0, 48, 0, 4, 4, 7, third.data());
  // A direct region goes up at once and supersedes the equal staged one.
  texture.UpdateRegion(0, 32, 0, 8, 8, 7, direct.data(), true);
  ASSERT_EQ(texture.Staging().size(), 1u);
  // The superseded entry keeps its place in the list and is only marked as no longer pending, so
  // the offsets of its neighbours do not move.
  EXPECT_FALSE(texture.Staging().front().uploads[1].pending);

  GlCallCounter::Install();
  gUploadData.clear();
  // Hooked in after the direct upload, whose client memory address would otherwise be recorded
  // along with the offsets.
  GlCallCounter::Table().TexSubImage2D = &RecordTexSubImage;
  for (int frame = 0; frame < 4; ++frame) Frame();
  // Offset 1024 is missing because the region staged there was superseded. The other two go up in
  // the order they were staged.
  EXPECT_EQ(gUploadData, (std::vector<uintptr_t>{0, 1280}));
  GlCallCounter::Uninstall();
  const auto pixels = Texels(texture.name, 64, 64);
  EXPECT_EQ(TexelAt(pixels, 64, 15, 15), 0xFF0000FFu);
  EXPECT_EQ(TexelAt(pixels, 64, 32, 0), 0xFFFFFFFFu) << "the superseded region did not overwrite";
  EXPECT_EQ(TexelAt(pixels, 64, 51, 3), 0xFFFF0000u);
}

TEST_F(StagingTest, UploadFlagsChooseTheFormatAndEqualBlocksSupersede) {
  // Capabilities are set by hand so that the format choice does not depend on the driver. Flag
  // 0x08 shows the dependence: it gives format 18 or 24 according to canRenderR8.
  device->capabilities.hasSrgbTextures = true;
  EXPECT_EQ(StagedTexture::FormatForFlags(0x81), 26);
  EXPECT_EQ(StagedTexture::FormatForFlags(0x02), 27);
  EXPECT_EQ(StagedTexture::FormatForFlags(0xA0), 8);
  device->capabilities.canRenderR8 = false;
  EXPECT_EQ(StagedTexture::FormatForFlags(0x08), 18);
  device->capabilities.canRenderR8 = true;
  EXPECT_EQ(StagedTexture::FormatForFlags(0x08), 24);
  EXPECT_EQ(StagedTexture::FormatForFlags(0x40), 0);

  StagedTexture texture;
  ASSERT_TRUE(texture.Allocate(16, 16, 1, 0, false, 0x20, 0));
  // Twelve texels of four bytes make 48 bytes per block. Superseding the first copy does not give
  // its room back, so two equal blocks leave 96 bytes used.
  const std::vector<uint32_t> block(12, 0xFF112233u);
  texture.UpdateBlock(4, 4, block.data(), false);
  texture.UpdateBlock(4, 4, block.data(), false);
  ASSERT_EQ(texture.Staging().size(), 1u);
  const auto& uploads = texture.Staging().front().uploads;
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_FALSE(uploads[0].pending);
  EXPECT_TRUE(uploads[1].pending);
  EXPECT_EQ(texture.Staging().front().used, 96u);
  // A released texture drops its staging; a frame without a name does nothing.
  texture.Release();
  EXPECT_TRUE(texture.Staging().empty());
  texture.UpdateBlock(0, 0, block.data(), false);
  Frame();
  EXPECT_NE(texture.Staging().front().mapped, nullptr) << "no texture name: buffers stay mapped";
}

TEST_F(StagingTest, AnUnmappableStagingBufferUploadsDirectly) {
  StagedTexture texture;
  ASSERT_TRUE(texture.Allocate(32, 32, 1, 0, false, 0x20, 0));
  // The refusals have to be in place before the update, since that is the call that maps a buffer.
  // The region is small enough to be staged, so only the failed mapping sends it up directly. The
  // real functions return before the texels are read back.
  GlCallCounter::Install();
  GlCallCounter::Table().MapBufferRange = &RefuseMapRange;
  GlCallCounter::Table().MapBuffer = &RefuseMap;
  const auto blue = Solid(8, 8, 0xFFFF0000u);
  texture.UpdateRegion(0, 0, 0, 8, 8, 7, blue.data());
  GlCallCounter::Uninstall();
  EXPECT_TRUE(texture.Staging().empty());
  EXPECT_EQ(TexelAt(Texels(texture.name, 32, 32), 32, 7, 7), 0xFFFF0000u);
}

TEST_F(StagingTest, PooledBuffersAreReusedOnlyAfterFourIdleFrames) {
  struct Case {
    uint32_t pooled;
    int idleFrames;
    bool reused;
  };
  // All three cases ask for 1000 bytes. A pooled buffer of 1500 is close enough in size and one of
  // 1600 is not, while the middle case has the right size but one idle frame too few.
  for (const Case& c : {Case{1500, 4, true}, Case{1500, 3, false}, Case{1600, 4, false}}) {
    GpuBufferPool& pool = PixelBufferPool();
    // The pool is shared by the whole process, so it is emptied for each case to leave only that
    // case's buffer to choose from.
    pool.ReleaseGpuObjects();
    GlBuffer given;
    ASSERT_TRUE(GlBuffer::Create(given, kGlPixelUnpackBuffer, 0x88E0, 0x88E8, c.pooled,
                                  GlBuffer::kDynamic | GlBuffer::kNotTracked, nullptr));
    // Kept aside because recycling clears the name in the handle, and the name is what identifies
    // the buffer when it comes back.
    const uint32_t name = given.name;
    PixelBuffer::ReleaseOrRecycle(given);
    EXPECT_EQ(given.name, 0u);
    ASSERT_EQ(pool.Entries().count(c.pooled), 1u);
    for (int i = 0; i < c.idleFrames; ++i) Frame();
    GlBuffer taken;
    EXPECT_EQ(StagingBuffer::AcquirePixelBuffer(taken, 1000), c.reused) << c.pooled << " idle " << c.idleFrames;
    EXPECT_EQ(taken.name == name, c.reused);
    // The size is the one asked for, even when the buffer behind it was made with 1500 bytes.
    EXPECT_EQ(taken.size, 1000u);
    // Released outright instead of recycled, so it does not enter the pool.
    GlBuffer::Release(taken, kGlPixelUnpackBuffer);
  }
  // A mapped buffer is never recycled.
  GlBuffer mapped;
  ASSERT_TRUE(GlBuffer::Create(mapped, kGlPixelUnpackBuffer, 0x88E0, 0x88E8, 64,
                                GlBuffer::kDynamic | GlBuffer::kNotTracked, nullptr));
  // Only the flag is set and nothing is mapped in GL, so the decision not to recycle rests on the
  // flag alone.
  mapped.mapped = true;
  PixelBufferPool().ReleaseGpuObjects();
  PixelBuffer::ReleaseOrRecycle(mapped);
  EXPECT_TRUE(PixelBufferPool().Entries().empty());
}

TEST_F(StagingTest, ReadBackReturnsARenderedClear) {
  // Through a mapped pixel-pack buffer, a few frames after the copy.
  {
    // Two slots of 16 x 8 texels. The enclosing scope destroys this ring before the pixel buffer
    // capability is switched off for the second one.
    ReadbackRing readback(2, 16, 8, 7);
    ASSERT_TRUE(readback.created);
    ASSERT_TRUE(ReadbackRing::ReadsMappedBuffer());
    context->BeginFrame();
    context->Clear(readback.GetRenderSlot(), 1.0f, 0.0f, 0.0f, 1.0f);
    // Called after the clear and inside the same frame, so that the copy picks up the colour just
    // drawn into the slot.
    readback.ReadImage();
    context->SetFramebuffer(nullptr);
    context->EndFrame();
    EXPECT_EQ(readback.readSlot, 0) << "the slot just written is read next";
    int frames = 0;
    // The bound of 100 ends the loop if the fence never signals. The count check after it then
    // fails instead of the test hanging.
    while (readback.countdowns[0] >= 1 && frames < 100) {
      readback.Tick();
      ++frames;
    }
    EXPECT_EQ(frames, 4) << "signalled at the first tick, then three more";
    ReadbackImage image;
    readback.Read(image);
    ASSERT_NE(image.data, nullptr);
    // 16 texels of four bytes, with no padding between rows.
    EXPECT_EQ(image.rowPitch, 64);
    EXPECT_EQ(image.data[0], 255);
    EXPECT_EQ(image.data[1], 0);
    // The very last byte is the alpha of the last texel, so the read covers the whole image.
    EXPECT_EQ(image.data[image.byteSize - 1], 255);
    // The image points into the mapped buffer, so its data may not be used after this call.
    readback.UnmapRead();
    EXPECT_FALSE(readback.packBuffers.records[0].mapped);
  }
  // Without pixel buffer objects: glReadPixels of the read slot's framebuffer.
  device->capabilities.hasPixelBufferObjects = false;
  ReadbackRing readback(2, 16, 8, 30);
  ASSERT_EQ(readback.framebuffers.size(), 2u);
  context->BeginFrame();
  context->Clear(readback.GetRenderSlot(), 0.0f, 0.0f, 1.0f, 1.0f);
  readback.ReadImage();
  context->SetFramebuffer(nullptr);
  context->EndFrame();
  ReadbackImage image;
  readback.Read(image);
  // On this path the image points at memory the ring owns, so there is nothing to unmap and the
  // data lasts no longer than the ring.
  ASSERT_EQ(image.data, readback.cpuBuffer.data());
  EXPECT_EQ(image.rowPitch, 64);
  EXPECT_EQ(image.data[0], 255) << "blue first in BGRA";
  EXPECT_EQ(image.data[2], 0);
  // No framebuffer was set before the read, so the null target shows that the read put back what
  // it had replaced.
  EXPECT_EQ(context->cache.currentRenderTarget, nullptr) << "the earlier framebuffer is bound again";
  device->capabilities.shaderLevel = 2;
  EXPECT_FALSE(SupportsAsyncReadback());
}

}  // namespace
}  // namespace hlx::test
