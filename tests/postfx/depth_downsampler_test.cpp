// The depth min/max chain on Mesa: a 16 x 16 depth texture reduced into
// 8 x 8, 4 x 4 and 2 x 2 float targets, read back and compared with the same
// reduction on the CPU; the step count bounded by the targets; no step for a
// count of 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "postfx/DepthDownsampler.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

constexpr int kR32f = 11;
constexpr int kDepth32f = 10;
constexpr int32_t kSource = 16;

class DepthDownsamplerTest : public test::GlTest {
 protected:
  std::shared_ptr<RenderTarget> MakeChainTarget(RenderContext& context, int32_t size) {
    auto target = std::make_shared<RenderTarget>();
    EXPECT_TRUE(target->CreateFramebuffer(size, size));
    target->BindForEdit(context);
    auto texture = std::make_unique<GlTexture>();
    TextureDesc desc;
    desc.width = size;
    desc.height = size;
    desc.format = kR32f;
    desc.levels = 1;
    EXPECT_TRUE(texture->AllocateLevels(desc, nullptr, 0));
    texture->AttachColour(0, 0, 0);
    target->AdoptTexture(std::move(texture));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
    RestoreBoundTexture();
    return target;
  }

  std::unique_ptr<GlTexture> MakeSourceDepth(const std::vector<float>& depths) {
    auto texture = std::make_unique<GlTexture>();
    TextureDesc desc;
    desc.width = kSource;
    desc.height = kSource;
    desc.format = kDepth32f;
    desc.levels = 1;
    EXPECT_TRUE(texture->AllocateLevels(desc, nullptr, 0));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSource, kSource, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    RestoreBoundTexture();
    return texture;
  }

  static std::vector<float> ReadColour(RenderTarget& target) {
    std::vector<float> values(static_cast<size_t>(target.width * target.height), -1.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, target.width, target.height, GL_RED, GL_FLOAT, values.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return values;
  }

  // The CPU reference: each texel the min (max) of its 2 x 2 block.
  static std::vector<float> Reduce(const std::vector<float>& level, int32_t size, bool useMax) {
    const int32_t half = size / 2;
    std::vector<float> out(static_cast<size_t>(half * half));
    for (int32_t y = 0; y < half; ++y) {
      for (int32_t x = 0; x < half; ++x) {
        const float a = level[(2 * y) * size + 2 * x];
        const float b = level[(2 * y) * size + 2 * x + 1];
        const float c = level[(2 * y + 1) * size + 2 * x];
        const float d = level[(2 * y + 1) * size + 2 * x + 1];
        out[y * half + x] = useMax ? std::max({a, b, c, d}) : std::min({a, b, c, d});
      }
    }
    return out;
  }

  // Depths in k / 256 steps, so that every value is exact in 32-bit floats;
  // each 2 x 2 block has its extremes at different corners.
  static std::vector<float> SourceDepths() {
    std::vector<float> depths(kSource * kSource);
    for (int32_t y = 0; y < kSource; ++y) {
      for (int32_t x = 0; x < kSource; ++x) {
        depths[y * kSource + x] = static_cast<float>((x * 37 + y * 101 + x * y * 13) % 251 + 2) / 256.0f;
      }
    }
    return depths;
  }
};

TEST_F(DepthDownsamplerTest, ProgramsComeFromTheEmbeddedFile) {
  EXPECT_EQ(ShaderFileStore::FindFile("DepthDownsample.fs", 18), 12);
  const std::string text = DepthDownsampler::FragmentText("max");
  EXPECT_NE(text.find("\n#define DEPTH_DOWNSAMPLE_OP max\n"), std::string::npos);
  EXPECT_LT(text.find("#define DEPTH_DOWNSAMPLE_OP max"), text.find("sDepthTex"));
}

TEST_F(DepthDownsamplerTest, ChainMatchesTheCpuReduction) {
  RenderContext& context = ReadyMainContext();
  DepthDownsampler downsampler;
  ASSERT_TRUE(downsampler.CreatePrograms());
  const std::vector<float> depths = SourceDepths();
  auto source = MakeSourceDepth(depths);
  std::vector<std::shared_ptr<RenderTarget>> chain;
  for (int32_t size : {8, 4, 2}) chain.push_back(MakeChainTarget(context, size));
  for (bool useMax : {false, true}) {
    SCOPED_TRACE(useMax ? "max" : "min");
    ASSERT_TRUE(context.BeginFrame());
    downsampler.Run(context, chain, source.get(), 3, useMax);
    context.SetFramebuffer(nullptr);
    context.EndFrame();
    std::vector<float> level = depths;
    int32_t size = kSource;
    for (size_t i = 0; i < chain.size(); ++i) {
      level = Reduce(level, size, useMax);
      size /= 2;
      EXPECT_EQ(ReadColour(*chain[i]), level) << "step " << i;
    }
  }
  // The min and the max of the whole image end up in the last targets.
  const std::vector<float> last = ReadColour(*chain[2]);
  EXPECT_FLOAT_EQ(*std::max_element(depths.begin(), depths.end()), *std::max_element(last.begin(), last.end()));
}

TEST_F(DepthDownsamplerTest, StepCountIsBoundedByTheTargets) {
  RenderContext& context = ReadyMainContext();
  DepthDownsampler downsampler;
  ASSERT_TRUE(downsampler.CreatePrograms());
  const std::vector<float> depths = SourceDepths();
  auto source = MakeSourceDepth(depths);
  std::vector<std::shared_ptr<RenderTarget>> chain;
  for (int32_t size : {8, 4}) chain.push_back(MakeChainTarget(context, size));
  auto clear = [&] {
    for (auto& target : chain) {
      glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
      glClearColor(0.75f, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
  };
  const std::vector<float> untouched8(64, 0.75f), untouched4(16, 0.75f);
  // Count 0: nothing drawn.
  clear();
  ASSERT_TRUE(context.BeginFrame());
  downsampler.Run(context, chain, source.get(), 0, false);
  context.EndFrame();
  EXPECT_EQ(ReadColour(*chain[0]), untouched8);
  EXPECT_EQ(ReadColour(*chain[1]), untouched4);
  // Count 1: only the first target.
  clear();
  ASSERT_TRUE(context.BeginFrame());
  downsampler.Run(context, chain, source.get(), 1, false);
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  EXPECT_EQ(ReadColour(*chain[0]), Reduce(depths, kSource, false));
  EXPECT_EQ(ReadColour(*chain[1]), untouched4);
  // Count 9 with two targets: two steps, the second reading the first target.
  clear();
  ASSERT_TRUE(context.BeginFrame());
  downsampler.Run(context, chain, source.get(), 9, false);
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  EXPECT_EQ(ReadColour(*chain[1]), Reduce(Reduce(depths, kSource, false), 8, false));
}

}  // namespace
}  // namespace hlx
