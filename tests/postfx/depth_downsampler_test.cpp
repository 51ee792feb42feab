// The depth min/max chain of the post-process chain on Mesa: a 16 x 16
// depth texture reduced into 8 x 8, 4 x 4 and 2 x 2 depth targets, read back
// and compared with the same reduction on the CPU; the step count bounded by
// the targets; no step for a count of 0; each step reading the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "postfx/BlurFilters.h"
#include "postfx/FullScreenPass.h"
#include "render/passes/ScreenQuadMesh.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Draws depth reductions on the GPU and checks them texel for texel against a CPU version. Each
// test builds the programs, uploads a source depth texture, makes targets of halving size, calls
// the fixture's Run and reads the targets back. Fixture members carry the state between these
// calls: the services record, the targets and the reducer itself. Targets and source are made with
// raw GL calls, so each helper puts back the bindings the render context believes are current.
constexpr int kDepth32f = 10;

// Fills the binder slot of the services record; the reduction runs with no scene blocks bound.
class NoBlocks final : public PostUniformBlockBinder {
 public:
  void BindUniformBlocks(ShaderProgram&, PipelineState&) override {}
};
// Side of the square source. It halves evenly to 8, 4 and 2, so Reduce never meets a leftover row
// or column.
constexpr int32_t kSource = 16;

class DepthDownsamplerTest : public test::GlTest {
 protected:
  // If the quad is not ready, the fatal assertion ends SetUp and gtest skips the test body, so the
  // unfilled services are not used; TearDown still runs.
  void SetUp() override {
    GlTest::SetUp();
    context = &ReadyMainContext();
    SharedProgramCache::Create();
    quad = std::make_unique<ScreenQuadMesh>();
    ASSERT_TRUE(quad->Ready());
    services.context = context;
    services.quad = quad.get();
    services.binder = &binder;
  }
  // Undoes SetUp in reverse: programs and quad go before the shared program cache, and that before
  // the base fixture.
  void TearDown() override {
    downsample.ReleasePrograms();
    quad.reset();
    SharedProgramCache::Destroy();
    GlTest::TearDown();
  }

  // A target whose only attachment is a float depth texture.
  std::shared_ptr<RenderTarget> MakeChainTarget(int32_t size) {
    auto target = std::make_shared<RenderTarget>();
    EXPECT_TRUE(target->CreateFramebuffer(size, size));
    // The draw and read buffer calls and the status check below act on whichever framebuffer is
    // bound, so this one has to be bound first.
    target->BindForEdit(*context);
    auto texture = std::make_unique<GlTexture>();
    TextureDesc desc;
    desc.width = size;
    desc.height = size;
    desc.format = kDepth32f;
    desc.levels = 1;
    EXPECT_TRUE(texture->AllocateLevels(desc, nullptr, 0));
    texture->AttachDepth(false);
    // There is no colour attachment. A draw or read buffer that still named one would make the
    // framebuffer incomplete in some GL versions.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The target takes ownership first; depthTexture and mainDepthTexture are then bare pointers
    // to what it owns.
    target->ownedDepthTexture = std::move(texture);
    target->depthTexture = target->mainDepthTexture = target->ownedDepthTexture.get();
    // Rebinds the framebuffer the state cache has on record, so that its later decisions to skip a
    // bind stay right.
    glBindFramebuffer(GL_FRAMEBUFFER, context->cache.currentFramebufferName);
    RestoreBoundTexture();
    return target;
  }

  // Sizes go largest first: levels[0] receives the reduced source, and each later target the one
  // before it.
  void MakeChain(std::initializer_list<int32_t> sizes) {
    levels.Resize(sizes.size());
    uint64_t i = 0;
    for (int32_t size : sizes) levels[i++] = MakeChainTarget(size);
  }

  void Fill(RenderTarget& target, float depth) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // A depth clear writes nothing while the depth mask is off, and an earlier draw can have left
    // it off.
    glDepthMask(GL_TRUE);
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, context->cache.currentFramebufferName);
  }

  // Passes count on unchanged, so bounding it is left to the code under test. A failed BeginFrame
  // ends only this helper; the test body goes on to its comparisons.
  void Run(GlTexture* source, uint64_t count, bool useMax) {
    ASSERT_TRUE(context->BeginFrame());
    downsample.Run(services, levels, source, count, useMax);
    context->SetFramebuffer(nullptr);
    context->EndFrame();
  }

  RenderContext* context = nullptr;
  std::unique_ptr<ScreenQuadMesh> quad;
  NoBlocks binder;
  // Holds bare pointers to the context, the quad and the binder, which therefore have to outlive
  // each Run.
  BlurServices services;
  DepthDownsample downsample;
  RenderTargetArray levels;

  // The upload reads 16 x 16 = 256 floats from depths, row by row, so the vector must hold at
  // least that many.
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

  static std::vector<float> ReadDepth(RenderTarget& target) {
    // Starts at -1, a value no test writes, so a readback that delivers nothing shows up as a
    // mismatch.
    std::vector<float> values(static_cast<size_t>(target.width * target.height), -1.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, target.width, target.height, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return values;
  }

  // The CPU reference: each texel the min (max) of its 2 x 2 block.
  static std::vector<float> Reduce(const std::vector<float>& level, int32_t size, bool useMax) {
    const int32_t half = size / 2;
    std::vector<float> out(static_cast<size_t>(half * half));
    for (int32_t y = 0; y < half; ++y) {
      for (int32_t x = 0; x < half; ++x) {
        // For size 16, output texel (1, 2) takes entries 66, 67, 82 and 83 of the level and lands
        // in out[17].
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
        // The remainder is 0 to 250, so depths run from 2/256 to 252/256 and never touch 0 or 1.
        // At (1, 1) the sum is 151, which gives 153/256.
        depths[y * kSource + x] = static_cast<float>((x * 37 + y * 101 + x * y * 13) % 251 + 2) / 256.0f;
      }
    }
    return depths;
  }
};

TEST_F(DepthDownsamplerTest, ProgramsComeFromTheEmbeddedFile) {
  // The second argument is the length of the name, 18 characters.
  EXPECT_EQ(ShaderFileStore::FindFile("DepthDownsample.fs", 18), 12);
  ASSERT_TRUE(downsample.CreatePrograms());
  EXPECT_NE(downsample.minProgram, nullptr);
  EXPECT_NE(downsample.maxProgram, nullptr);
}

TEST_F(DepthDownsamplerTest, ChainMatchesTheCpuReduction) {
  ASSERT_TRUE(downsample.CreatePrograms());
  const std::vector<float> depths = SourceDepths();
  auto source = MakeSourceDepth(depths);
  MakeChain({8, 4, 2});
  for (bool useMax : {false, true}) {
    SCOPED_TRACE(useMax ? "max" : "min");
    // The max round draws into targets that still hold the min results, so a step that fails to
    // overwrite them is caught.
    Run(source.get(), 3, useMax);
    std::vector<float> level = depths;
    int32_t size = kSource;
    for (uint64_t i = 0; i < levels.Length(); ++i) {
      level = Reduce(level, size, useMax);
      size /= 2;
      // Exact equality is fair here: min and max pick one of the stored values and do no
      // arithmetic on it.
      EXPECT_EQ(ReadDepth(*levels[i]), level) << "step " << i;
    }
  }
}

TEST_F(DepthDownsamplerTest, StepCountIsBoundedByTheTargets) {
  ASSERT_TRUE(downsample.CreatePrograms());
  const std::vector<float> depths = SourceDepths();
  auto source = MakeSourceDepth(depths);
  MakeChain({8, 4});
  const std::vector<float> untouched8(64, 0.75f), untouched4(16, 0.75f);
  auto fill = [&] {
    Fill(*levels[0], 0.75f);
    Fill(*levels[1], 0.75f);
  };
  // Count 0: nothing drawn.
  fill();
  Run(source.get(), 0, false);
  EXPECT_EQ(ReadDepth(*levels[0]), untouched8);
  EXPECT_EQ(ReadDepth(*levels[1]), untouched4);
  // Count 1: only the first target.
  fill();
  Run(source.get(), 1, false);
  EXPECT_EQ(ReadDepth(*levels[0]), Reduce(depths, kSource, false));
  EXPECT_EQ(ReadDepth(*levels[1]), untouched4);
  // Count 9 with two targets: two steps, the second reading the first
  // target (the source's own 2 x 2 blocks would give other values).
  fill();
  Run(source.get(), 9, true);
  const std::vector<float> first = Reduce(depths, kSource, true);
  EXPECT_EQ(ReadDepth(*levels[1]), Reduce(first, 8, true));
  // What the second step would give if it read the source at texels 2x and 2y: only the 8 x 8
  // corner at the origin would count.
  std::vector<float> fromSource(16);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) fromSource[y * 4 + x] = std::max({depths[(2 * y) * kSource + 2 * x],
                                                                     depths[(2 * y) * kSource + 2 * x + 1],
                                                                     depths[(2 * y + 1) * kSource + 2 * x],
                                                                     depths[(2 * y + 1) * kSource + 2 * x + 1]});
  }
  EXPECT_NE(ReadDepth(*levels[1]), fromSource);
}

}  // namespace
}  // namespace hlx
