// Copies from the current framebuffer into a render target: the image copy
// at equal sizes, a rectangle's program copy, the depth-keeping program copy
// into a smaller target, and the multisample resolve at another size.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/DiagnosticSink.h"

#include "GlTestSupport.h"
#include "render/programs/CopyShaderSet.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

constexpr int kRgba8 = 7;

class CopyFramebufferTest : public test::GlTest {
 protected:
  // A target with an RGBA8 colour texture (unless `colour` is false) and a
  // 24-bit depth texture, with `samples` samples.
  std::unique_ptr<RenderTarget> MakeTarget(RenderContext& context, int32_t w, int32_t h, bool colour,
                                           int32_t samples = 1) {
    auto target = std::make_unique<RenderTarget>();
    EXPECT_TRUE(target->CreateFramebuffer(w, h));
    target->BindForEdit(context);
    if (colour) {
      auto texture = std::make_unique<GlTexture>();
      TextureDesc desc;
      desc.width = w;
      desc.height = h;
      desc.format = kRgba8;
      desc.samples = samples;
      desc.levels = 1;
      EXPECT_TRUE(texture->AllocateLevels(desc, nullptr, 0));
      texture->AttachColour(0, 0, 0);
      target->AdoptTexture(std::move(texture));
    }
    if (samples > 1) {
      auto depth = std::make_unique<GlTexture>();
      TextureDesc desc;
      desc.width = w;
      desc.height = h;
      desc.format = 15;
      desc.samples = samples;
      desc.levels = 1;
      EXPECT_TRUE(depth->AllocateLevels(desc, nullptr, 0));
      depth->AttachDepth(false);
      target->ownedDepthTexture = std::move(depth);
      target->depthTexture = target->ownedDepthTexture.get();
    } else {
      EXPECT_TRUE(target->CreateDepthStencil(w, h, 24, 0));
    }
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
    RestoreBoundTexture();
    return target;
  }

  static uint64_t Calls(GlFunctionId id) { return GlCallCounter::Count(id); }

  static std::vector<float> ReadDepth(const RenderTarget& target) {
    std::vector<float> depth(static_cast<size_t>(target.width * target.height), -1.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, target.width, target.height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
  }
};

TEST_F(CopyFramebufferTest, SameSizeCopyUsesImageCopy) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(device->capabilities.useCopyImage);
  auto source = MakeTarget(context, 32, 32, true);
  auto destination = MakeTarget(context, 32, 32, true);
  ASSERT_TRUE(context.BeginFrame());
  context.SetFramebuffer(source.get());
  context.ClearCurrent(0.0f, 1.0f, 0.0f, 1.0f);
  GlCallCounter::Install();
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopyDepth);
  EXPECT_EQ(Calls(GlFunctionId::CopyImageSubData), 2u) << "colour and depth";
  EXPECT_EQ(Calls(GlFunctionId::DrawArrays), 0u);
  EXPECT_EQ(Calls(GlFunctionId::BlitFramebuffer), 0u);
  GlCallCounter::Uninstall();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, destination->framebuffer);
  const std::vector<uint8_t> pixel = ReadPixel(5, 5);
  EXPECT_EQ(pixel, (std::vector<uint8_t>{0, 255, 0, 255}));
  // Asked for, the programs draw even where an image copy would do.
  GlCallCounter::Install();
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopyWithPrograms);
  EXPECT_EQ(Calls(GlFunctionId::CopyImageSubData), 0u) << "the programs were asked for";
  EXPECT_EQ(Calls(GlFunctionId::DrawArrays), 1u);
  GlCallCounter::Uninstall();
  context.SetFramebuffer(nullptr);
  context.EndFrame();
}

// A rectangle's copy is drawn by the program, inside the rectangle only:
// the destination keeps its own pixels around it, and the scissor is off
// again after it.
TEST_F(CopyFramebufferTest, ARectangleIsCopiedByTheProgramAndTheRestStays) {
  RenderContext& context = ReadyMainContext();
  auto source = MakeTarget(context, 32, 32, true);
  auto destination = MakeTarget(context, 32, 32, true);
  ASSERT_TRUE(context.BeginFrame());
  context.SetFramebuffer(destination.get());
  context.ClearCurrent(1.0f, 0.0f, 0.0f, 1.0f);
  context.SetFramebuffer(source.get());
  context.ClearCurrent(0.0f, 0.0f, 1.0f, 1.0f);
  GlCallCounter::Install();
  const Viewport rect{8, 4, 10, 6, 0.0f, 1.0f};
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopySingleSampled | kCopyWithPrograms, &rect);
  EXPECT_EQ(Calls(GlFunctionId::CopyImageSubData), 0u) << "an image copy would take the whole image";
  EXPECT_EQ(Calls(GlFunctionId::DrawArrays), 1u);
  GlCallCounter::Uninstall();
  EXPECT_FALSE(context.cache.scissor.enable);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, destination->framebuffer);
  const std::vector<uint8_t> blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  for (const auto& [x, y] : {std::pair{8, 4}, std::pair{17, 9}, std::pair{12, 6}}) {
    EXPECT_EQ(ReadPixel(x, y), blue) << x << "," << y << " is inside";
  }
  for (const auto& [x, y] : {std::pair{7, 4}, std::pair{18, 9}, std::pair{8, 3}, std::pair{17, 10}, std::pair{0, 0}}) {
    EXPECT_EQ(ReadPixel(x, y), red) << x << "," << y << " is outside";
  }
  context.SetFramebuffer(nullptr);
  context.EndFrame();
}

TEST_F(CopyFramebufferTest, CopyIntoASmallerDepthTargetKeepsTheLargestDepth) {
  RenderContext& context = ReadyMainContext();
  constexpr int32_t kSource = 16;
  auto source = MakeTarget(context, kSource, kSource, false);
  auto destination = MakeTarget(context, kSource / 2, kSource / 2, false);
  // Each 2x2 block holds three small depths and one large one, at a
  // different corner per block.
  std::vector<float> depths(kSource * kSource);
  std::vector<float> expected((kSource / 2) * (kSource / 2));
  for (int32_t y = 0; y < kSource; ++y) {
    for (int32_t x = 0; x < kSource; ++x) {
      const int32_t block = (y / 2) * (kSource / 2) + x / 2;
      const int32_t corner = (x % 2) + 2 * (y % 2);
      const float large = 0.5f + 0.003f * static_cast<float>(block);
      const bool isLarge = corner == block % 4;
      depths[y * kSource + x] = isLarge ? large : 0.1f + 0.05f * static_cast<float>(corner);
      if (isLarge) expected[block] = large;
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source->depthTexture->name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSource, kSource, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  RestoreBoundTexture();

  ASSERT_TRUE(context.BeginFrame());
  context.SetFramebuffer(source.get());
  GlCallCounter::Install();
  context.CopyToRenderTarget(destination.get(), kCopyDepth);
  EXPECT_EQ(Calls(GlFunctionId::CopyImageSubData), 0u);
  EXPECT_EQ(Calls(GlFunctionId::DrawArrays), 1u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(context.cache.currentProgram, &context.cache.copyShaders->programs[CopyShaderSet::kDepthDownsample]);
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  const std::vector<float> copied = ReadDepth(*destination);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(copied[i], expected[i], 1e-4) << "texel " << i;
}

TEST_F(CopyFramebufferTest, MultisampleResolveIntoAnotherSizeResolvesFirst) {
  RenderContext& context = ReadyMainContext();
  if (!device->capabilities.hasMultisampleTextures) GTEST_SKIP() << "no multisample textures";
  auto source = MakeTarget(context, 32, 32, true, 4);
  auto destination = MakeTarget(context, 16, 16, true);
  ASSERT_TRUE(context.BeginFrame());
  context.SetFramebuffer(source.get());
  context.ClearCurrent(0.0f, 0.0f, 1.0f, 1.0f);
  context.ClearCurrentDepthStencil(0, 2, 0.25f);
  GlCallCounter::Install();
  // A multisample depth blit at another size is an error in GL; the copy
  // resolves at the source size and then scales.
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopyDepth);
  EXPECT_EQ(Calls(GlFunctionId::BlitFramebuffer), 3u) << "one resolve, then colour and depth scaled";
  GlCallCounter::Uninstall();
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, destination->framebuffer);
  EXPECT_EQ(ReadPixel(3, 3), (std::vector<uint8_t>{0, 0, 255, 255}));
  const std::vector<float> depth = ReadDepth(*destination);
  EXPECT_NEAR(depth[0], 0.25f, 1e-4);
  EXPECT_NEAR(depth[depth.size() - 1], 0.25f, 1e-4);
}

// Keeps the text of every report while it is the outermost sink.
class CopyReports final : public DiagnosticSink {
 public:
  void Report(const char*, const char*, int, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    reports.emplace_back(text);
  }
  void Fail(const char*, const char*, int, const char*, va_list) override { ADD_FAILURE() << "a failed check"; }
  std::vector<std::string> reports;
};

// A copy only a program can do, whose program is not built, leaves the
// destination as it was and says so once, whichever road asked for it (a
// rectangle, or the programs asked for by the mask); a set made again says
// so again the first time.
TEST_F(CopyFramebufferTest, ACopyWhoseProgramDidNotBuildSaysSoOnceAndLeavesTheDestination) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.cache.copyShaders);
  auto source = MakeTarget(context, 32, 32, true);
  auto destination = MakeTarget(context, 32, 32, true);
  CopyReports sink;
  PushDiagnosticSink(sink);
  ASSERT_TRUE(context.BeginFrame());
  context.SetFramebuffer(destination.get());
  context.ClearCurrent(1.0f, 0.0f, 0.0f, 1.0f);
  context.SetFramebuffer(source.get());
  context.ClearCurrent(0.0f, 0.0f, 1.0f, 1.0f);
  context.cache.copyShaders->programs[CopyShaderSet::kColour].Release();
  const Viewport rect{8, 4, 10, 6, 0.0f, 1.0f};
  GlCallCounter::Install();
  for (int i = 0; i < 3; ++i) {
    context.CopyToRenderTarget(destination.get(), kCopyColour | kCopySingleSampled | kCopyWithPrograms, &rect);
    context.CopyToRenderTarget(destination.get(), kCopyColour | kCopyWithPrograms);
  }
  EXPECT_EQ(Calls(GlFunctionId::DrawArrays), 0u);
  GlCallCounter::Uninstall();
  ASSERT_EQ(sink.reports.size(), 1u) << "said once, not once a copy";
  EXPECT_NE(sink.reports[0].find(kCopyProgramMissingMessage), std::string::npos) << sink.reports[0];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, destination->framebuffer);
  EXPECT_EQ(ReadPixel(12, 6), (std::vector<uint8_t>{255, 0, 0, 255})) << "the destination keeps its pixels";

  // Made again, the set copies, and a later failure is said again.
  context.cache.copyShaders->Release();
  EXPECT_TRUE(context.cache.copyShaders->Create());
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopySingleSampled | kCopyWithPrograms, &rect);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, destination->framebuffer);
  EXPECT_EQ(ReadPixel(12, 6), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(sink.reports.size(), 1u);
  // The drawn copy left the destination bound: read from the source again.
  context.SetFramebuffer(nullptr);
  context.SetFramebuffer(source.get());
  context.cache.copyShaders->programs[CopyShaderSet::kColour].Release();
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopyWithPrograms);
  EXPECT_EQ(sink.reports.size(), 2u);
  context.cache.copyShaders->Release();
  EXPECT_TRUE(context.cache.copyShaders->Create());
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  PopDiagnosticSink(sink);
}

}  // namespace
}  // namespace hlx
