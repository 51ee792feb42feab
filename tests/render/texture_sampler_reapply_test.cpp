// Re-applying samplers: a texture whose own sampler is one of the
// anisotropic presets follows the preset when the texture-filtering setting
// changes it, once the manager re-applies the samplers of what it holds;
// GL's own texture parameters are read back on Mesa.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "TextureManagerFixture.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/GlTexture.h"

namespace hlx::test {
namespace {

float GlAnisotropy(uint32_t name) {
  GLfloat value = 0.0f;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
  return value;
}

GLint GlParameter(uint32_t name, GLenum parameter) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
  return value;
}

class TextureSamplerReapplyTest : public TextureManagerTest {
 protected:
  void TearDown() override {
    UpdateAnisotropicSamplers(1.0f);
    TextureManagerTest::TearDown();
  }
  float DeviceMaximum() const { return RenderDevice::Get()->capabilities.maxAnisotropy; }
  bool HasAnisotropy() const { return RenderDevice::Get()->capabilities.hasAnisotropy; }
};

TEST_F(TextureSamplerReapplyTest, APresetTextureTakesTheNewAnisotropyOnlyWhenReapplied) {
  if (!HasAnisotropy()) GTEST_SKIP() << "no anisotropic filtering on this device";
  TextureManager::TextureRef texture = WaitTexture(kSmallFirst, kFormatClassRgba);
  ASSERT_TRUE(texture);
  UpdateAnisotropicSamplers(1.0f);
  texture->ApplySamplerPreset(kPresetAnisoTrilinearRepeat, true);
  EXPECT_FLOAT_EQ(GlAnisotropy(texture->name), 1.0f);
  EXPECT_EQ(GlParameter(texture->name, GL_TEXTURE_WRAP_S), GL_REPEAT);

  struct Case {
    int setting;
    float expected;
  };
  for (const Case& c : {Case{3, 8.0f}, Case{4, 16.0f}, Case{1, 2.0f}, Case{0, 1.0f}}) {
    SCOPED_TRACE(c.setting);
    const float anisotropy = AnisotropyForFilteringSetting(c.setting);
    ASSERT_FLOAT_EQ(anisotropy, c.expected);
    const float before = GlAnisotropy(texture->name);
    UpdateAnisotropicSamplers(anisotropy);
    EXPECT_FLOAT_EQ(GlAnisotropy(texture->name), before) << "the preset alone changes no texture";
    textures.ReapplySamplers();
    EXPECT_FLOAT_EQ(GlAnisotropy(texture->name), std::min(anisotropy, DeviceMaximum()));
    EXPECT_EQ(GlParameter(texture->name, GL_TEXTURE_WRAP_S), GL_REPEAT) << "the rest of the preset stays";
  }
}

// A texture with a sampler of its own keeps it: re-applying issues the same
// state again, even after GL was changed behind the texture's back.
TEST_F(TextureSamplerReapplyTest, ATextureWithItsOwnSamplerGetsItAgain) {
  TextureManager::TextureRef texture = WaitTexture(kSmallFirst + 1, kFormatClassRgba);
  ASSERT_TRUE(texture);
  texture->ApplySampler(GetSamplerPreset(kPresetPointClamp), true);
  EXPECT_EQ(texture->samplerPreset, -1);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  UpdateAnisotropicSamplers(8.0f);
  textures.ReapplySamplers();
  EXPECT_EQ(GlParameter(texture->name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(GlParameter(texture->name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  if (HasAnisotropy()) { EXPECT_FLOAT_EQ(GlAnisotropy(texture->name), 1.0f); }
}

// Under a binding's override the texture's own state waits for the end of
// the override; then it is the preset's new state that returns.
TEST_F(TextureSamplerReapplyTest, UnderAnOverrideTheNewStateWaitsForItsEnd) {
  if (!HasAnisotropy()) GTEST_SKIP() << "no anisotropic filtering on this device";
  TextureManager::TextureRef texture = WaitTexture(kSmallFirst + 2, kFormatClassRgba);
  ASSERT_TRUE(texture);
  UpdateAnisotropicSamplers(1.0f);
  texture->ApplySamplerPreset(kPresetAnisoTrilinearClamp2, true);
  texture->BeginSamplerOverride(GetSamplerPreset(kPresetPointRepeat));
  UpdateAnisotropicSamplers(4.0f);
  textures.ReapplySamplers();
  EXPECT_EQ(GlParameter(texture->name, GL_TEXTURE_WRAP_S), GL_REPEAT) << "the override stays in GL";
  EXPECT_FLOAT_EQ(GlAnisotropy(texture->name), 1.0f);
  texture->EndSamplerOverride();
  EXPECT_EQ(GlParameter(texture->name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_FLOAT_EQ(GlAnisotropy(texture->name), std::min(4.0f, DeviceMaximum()));
}

}  // namespace
}  // namespace hlx::test
