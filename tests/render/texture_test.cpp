// GL texture objects: sizes, level counts, the level limit under anisotropic
// filtering and the sampler presets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "GlTestSupport.h"
#include "render/textures/GlTexture.h"

namespace hlx::test {
namespace {

TEST(TextureSizes, ImageSizeByFormat) {
  struct Case {
    int32_t width;
    int32_t height;
    int format;
    uint32_t size;
  };
  // The compressed sizes fit whole 4x4 blocks, with each side rounded up: format 25 at 2x2 still
  // takes one block of 8 bytes, and format 27 at 8x8 takes four blocks of 16. The others are plain
  // texel counts: 10 x 10 x 4 bytes is 400, and 3 x 3 x 2 bytes is 18. Formats 0 and 33 have no
  // size and give 0.
  const Case cases[] = {{2, 2, 25, 8}, {10, 10, 7, 400}, {4, 4, 0, 0}, {8, 8, 27, 64},
                        {3, 3, 18, 18}, {4, 4, 33, 0},  {1, 1, 31, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(ImageSize(c.width, c.height, c.format), c.size) << c.width << "x" << c.height << " format " << c.format;
  }
  // Format 29 lies between 25 and 32 yet is not compressed, so one range test over the format
  // numbers cannot answer this.
  EXPECT_TRUE(IsCompressedFormat(25));
  EXPECT_TRUE(IsCompressedFormat(32));
  EXPECT_FALSE(IsCompressedFormat(29));
}

TEST(TextureSizes, LevelCounts) {
  struct Case {
    int32_t width;
    int32_t height;
    int format;
    int32_t levels;
    uint8_t generate;
    int32_t samples;
    int32_t count;
  };
  // A full chain follows the longer side: 1024 halves ten times down to 1, which makes 11 levels.
  // An explicit level count wins over generation, while multisampled textures and 0x0 ones get a
  // single level.
  const Case cases[] = {{1024, 256, 7, 0, 1, 1, 11}, {1024, 256, 7, 0, 0, 1, 1}, {64, 64, 7, 0, 1, 4, 1},
                        {64, 64, 25, 1, 1, 1, 1},    {64, 64, 7, 3, 1, 1, 3},    {0, 0, 7, 0, 1, 1, 1}};
  for (const Case& c : cases) {
    TextureDesc desc;
    desc.width = c.width;
    desc.height = c.height;
    desc.format = c.format;
    desc.levels = c.levels;
    desc.generateMips = c.generate;
    desc.samples = c.samples;
    GlTexture texture;
    texture.ComputeLevelCount(desc);
    EXPECT_EQ(texture.levelCount, c.count) << c.width << "x" << c.height;
  }
}

TEST_F(GlTest, TextureAllocationLevelsAndMaxLevel) {
  ReadyMainContext();
  TextureDesc desc;
  desc.width = 1024;
  desc.height = 256;
  desc.format = 7;
  desc.generateMips = 1;
  GlCallCounter::Install();
  GlTexture texture;
  ASSERT_TRUE(texture.AllocateLevels(desc, nullptr, 0));
  EXPECT_EQ(texture.levelCount, 11);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::GenerateMipmap), 1u);
  EXPECT_EQ(texture.sampler.filter, 7u) << "colour formats get the trilinear preset";

  struct Case {
    float anisotropy;
    uint32_t target;
    GLint maxLevel;
  };
  // The capabilities are overwritten so that the expected limits do not depend on the driver's own
  // anisotropy.
  device->capabilities.hasAnisotropy = true;
  device->capabilities.maxAnisotropy = 16.0f;
  for (const Case& c : {Case{16.0f, GL_TEXTURE_2D, 7}, Case{4.0f, GL_TEXTURE_2D, 9}, Case{1.0f, GL_TEXTURE_2D, 9}}) {
    texture.sampler.maxAnisotropy = c.anisotropy;
    // The read-back below asks for the texture bound to the target, so the binding has to be in
    // place first.
    glBindTexture(GL_TEXTURE_2D, texture.name);
    texture.SetMaxLevel(10);
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, c.maxLevel) << "anisotropy " << c.anisotropy;
  }
  glBindTexture(GL_TEXTURE_2D, 0);

  // Eleven levels of data: the chain ends with 4x1, 2x1 and 1x1.
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<MipLevelData> levels;
  uint64_t total = 0;
  // Each side stops at 1 while the other keeps halving, so level 8 is 4x1. Each level is filled
  // with its own index, which lets the read-back tell which data landed where.
  for (int32_t i = 0, w = 1024, h = 256; i < 11; ++i, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    pixels.emplace_back(ImageSize(w, h, 7), static_cast<uint8_t>(i));
    total += pixels.back().size();
  }
  // These entries only point into the pixel vectors, which must stay alive until the allocation
  // has read them.
  for (const auto& level : pixels) levels.push_back(MipLevelData{level.data(), level.size(), 0});
  desc.levels = 11;
  GlCallCounter::Reset();
  GlTexture chained;
  ASSERT_TRUE(chained.AllocateLevels(desc, levels.data(), total));
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::GenerateMipmap), 0u);
  glBindTexture(GL_TEXTURE_2D, chained.name);
  GLint w = 0;
  GLint h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_HEIGHT, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 1);
  // Level 10 is a single texel of four bytes, each holding the level's index, 10.
  std::vector<uint8_t> last(4, 0);
  glGetTexImage(GL_TEXTURE_2D, 10, GL_RGBA, GL_UNSIGNED_BYTE, last.data());
  EXPECT_EQ(last, std::vector<uint8_t>(4, 10));
  glBindTexture(GL_TEXTURE_2D, 0);

  GlTexture depth;
  ASSERT_TRUE(depth.Allocate2D(16, 16, 12, 1));
  EXPECT_EQ(depth.sampler.filter, 0u) << "depth formats get the point preset";
  GlTexture::Release(depth);
  EXPECT_EQ(depth.name, 0u);
  EXPECT_EQ(depth.levelCount, 0);
}

}  // namespace
}  // namespace hlx::test
