// The caustics render targets on Mesa: names, formats, sizes and samplers of
// the three targets read back from GL, a value cleared into the integer map
// read back, replacement on a second creation and a failing compute target.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "lighting/blocks/CausticsTargets.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "tests/lighting/LightingTestHost.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

// Creates the three caustics targets on a real context and reads their properties back from GL,
// then follows them through replacement, a failed creation and release. Ownership is checked
// through the pool's entry list: a target that has been let go must still be found there. The last
// test repeats this through the block that owns the targets, with the pool supplied by a host.
struct TextureFacts {
  GLint internalFormat = 0;
  GLint width = 0;
  GLint height = 0;
  GLint minFilter = 0;
  GLint magFilter = 0;
  GLint wrapS = 0;
  GLint wrapT = 0;
};

TextureFacts Facts(const std::shared_ptr<RenderTarget>& target) {
  TextureFacts f;
  // at(0) throws when the target has no colour texture, so callers check Exists first.
  GlTexture* texture = target->ColourTextures().at(0);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f.internalFormat);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &f.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &f.height);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &f.magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &f.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &f.wrapT);
  glBindTexture(GL_TEXTURE_2D, 0);
  return f;
}

// Compares the reference itself, not the name, and gives an empty string when the pool does not
// hold the target.
std::string NameOf(const GlobalRTManager& manager, const std::shared_ptr<RenderTarget>& target) {
  for (const auto& entry : manager.Entries()) {
    if (entry.reference == target) return entry.name;
  }
  return {};
}

TEST_F(GlTest, CausticsTargetsHaveTheirNamesFormatsSizesAndSamplers) {
  ReadyMainContext();
  GlobalRTManager manager;
  CausticsTargets caustics(&manager);
  // The first size is stored but does not set the side of the two maps: they are 1024 here with
  // 512, and 1024 again in the block test with 1024. The second size is the side of the compute
  // target.
  const int32_t sizes[2] = {512, 256};
  ASSERT_TRUE(caustics.Create(sizes));
  EXPECT_EQ(caustics.sizes[0], 512);
  EXPECT_EQ(caustics.sizes[1], 256);

  struct Case {
    std::shared_ptr<RenderTarget> target;
    const char* name;
    GLint format, side, filter;
  };
  const Case cases[] = {
      {caustics.integerTarget, "CausticsInteger", GL_R32UI, 1024, GL_NEAREST},
      {caustics.floatTarget, "CausticsFloat", GL_R16F, 1024, GL_LINEAR},
      {caustics.computeTarget, "CausticsCompute", GL_R8, 256, GL_NEAREST},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CausticsTargets::Exists(c.target)) << c.name;
    EXPECT_EQ(NameOf(manager, c.target), c.name);
    const TextureFacts f = Facts(c.target);
    EXPECT_EQ(f.internalFormat, c.format) << c.name;
    EXPECT_EQ(f.width, c.side) << c.name;
    EXPECT_EQ(f.height, c.side) << c.name;
    EXPECT_EQ(f.minFilter, c.filter) << c.name;
    EXPECT_EQ(f.magFilter, c.filter) << c.name;
    EXPECT_EQ(f.wrapS, GL_CLAMP_TO_EDGE) << c.name;
    EXPECT_EQ(f.wrapT, GL_CLAMP_TO_EDGE) << c.name;
  }

  // The integer map takes unsigned values: one cleared in is read back.
  glBindFramebuffer(GL_FRAMEBUFFER, caustics.integerTarget->framebuffer);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  const GLuint value[4] = {123456u, 0, 0, 0};
  // An integer colour buffer needs the unsigned clear, as the result of a plain glClear on it is
  // undefined.
  glClearBufferuiv(GL_COLOR, 0, value);
  GLuint read = 0;
  // GL_RED_INTEGER is required as well: reading an integer buffer with a non-integer format is a
  // GL error and would leave read at 0.
  glReadPixels(3, 5, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &read);
  EXPECT_EQ(read, 123456u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // A second creation replaces the three: the first ones go back to the pool.
  const RenderTarget* firstCompute = caustics.computeTarget.get();
  const int32_t larger[2] = {1024, 512};
  ASSERT_TRUE(caustics.Create(larger));
  // The raw pointer serves for comparison only. The old target still lives in the pool, so the new
  // one cannot have been given its address.
  EXPECT_NE(caustics.computeTarget.get(), firstCompute);
  bool pooled = false;
  for (const auto& entry : manager.Entries()) pooled = pooled || entry.reference.get() == firstCompute;
  EXPECT_TRUE(pooled) << "the first compute target went back to the pool";
  EXPECT_EQ(Facts(caustics.computeTarget).width, 512);
  EXPECT_EQ(caustics.sizes[1], 512);
  caustics.Release();
  EXPECT_FALSE(caustics.integerTarget);
  EXPECT_FALSE(caustics.computeTarget);
}

TEST_F(GlTest, CausticsCreationFailsWhenTheComputeTargetCannotBeMade) {
  ReadyMainContext();
  GlobalRTManager manager;
  CausticsTargets caustics(&manager);
  // A side of 0 makes the compute target fail. It is made after the two maps, which therefore
  // exist although Create returns false.
  const int32_t bad[2] = {1024, 0};
  EXPECT_FALSE(caustics.Create(bad));
  EXPECT_TRUE(CausticsTargets::Exists(caustics.integerTarget));
  EXPECT_TRUE(CausticsTargets::Exists(caustics.floatTarget));
  EXPECT_FALSE(CausticsTargets::Exists(caustics.computeTarget));
  // Their samplers stay as the allocation left them: not the caustics' nearest preset.
  EXPECT_NE(Facts(caustics.integerTarget).minFilter, GL_NEAREST);
  // Sizes are stored after all three targets have succeeded, so a size of 0 also marks a set that
  // was never completed.
  EXPECT_EQ(caustics.sizes[0], 0) << "the sizes of a failed creation are not kept";
}

TEST_F(GlTest, TheCausticsBlockOwnsItsTargetsAndRemakesThemOnEveryLevel) {
  ReadyMainContext();
  // Declared outside the inner scope so that the host and its pool outlive the block, which holds
  // a pointer to the host.
  LightingTestHost host;
  {
    CausticsBlock block(&host);
    EXPECT_EQ(block.targets.sizes[0], 0);
    // Every level gives the same sizes: maps of 1024, a compute target of 2048.
    for (int32_t level : {0, 3}) {
      SCOPED_TRACE(level);
      block.Configure(level);
      ASSERT_TRUE(CausticsTargets::Exists(block.targets.integerTarget));
      ASSERT_TRUE(CausticsTargets::Exists(block.targets.floatTarget));
      ASSERT_TRUE(CausticsTargets::Exists(block.targets.computeTarget));
      EXPECT_EQ(block.targets.sizes[0], 1024);
      EXPECT_EQ(block.targets.sizes[1], 2048);
      EXPECT_EQ(Facts(block.targets.computeTarget).width, 2048);
      EXPECT_EQ(Facts(block.targets.floatTarget).width, 1024);
      EXPECT_EQ(NameOf(host.targets, block.targets.floatTarget), "CausticsFloat");
    }
    // Level -1 (device loss) only hands them back.
    const RenderTarget* compute = block.targets.computeTarget.get();
    // compute was taken before this call because the block drops its own references here; the
    // pool's entry is what remains to compare with.
    block.ReleaseDeviceObjects();
    EXPECT_FALSE(block.targets.integerTarget);
    EXPECT_FALSE(block.targets.computeTarget);
    bool pooled = false;
    for (const auto& entry : host.targets.Entries()) pooled = pooled || entry.reference.get() == compute;
    EXPECT_TRUE(pooled);
  }
  // Without a target pool nothing is made.
  CausticsBlock orphan(nullptr);
  // With a null host Configure has to return without making targets or storing sizes, so sizes[0]
  // stays 0.
  orphan.Configure(1);
  EXPECT_FALSE(orphan.targets.floatTarget);
  EXPECT_EQ(orphan.targets.sizes[0], 0);
}

}  // namespace
}  // namespace hlx::test
