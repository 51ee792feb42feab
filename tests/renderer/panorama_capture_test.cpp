// The 360-degree capture on a scene renderer on Mesa: switched on it marks
// the renderer's panorama flag, lengthens the main view's view distance,
// turns the refraction and ambient-occlusion defines off and makes a cube
// of six faces with its depth texture, half the scene image's larger side,
// on a complete framebuffer; switched off it gives everything back, turning
// on again only the defines that were on before.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/blocks/FeatureIds.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/PanoramaCapture.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/renderer/SceneRendererGlTest.h"

namespace hlx::test {
namespace {

class PanoramaCaptureTest : public SceneRendererGlTest {};

TEST_F(PanoramaCaptureTest, OnAndOffRestoresTheDefinesThatWereOnAndTheViewDistance) {
  StartRenderer();
  SceneRenderer& r = *renderer;
  EffectDefineSet& defines = r.effectDefines;
  PanoramaCapture& capture = r.panoramaCapture;
  EXPECT_FALSE(capture.Active());
  EXPECT_EQ(r.panorama, 0);
  EXPECT_TRUE(PanoramaOff);
  EXPECT_EQ(r.mainViewDistance, 17500.0f);
  const int32_t edge = static_cast<int32_t>(std::max(r.renderWidth, r.renderHeight) / 2);
  const struct {
    bool refraction, ssao;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "refraction " << c.refraction << ", ssao " << c.ssao);
    defines.Set(kRefraction, c.refraction);
    defines.Set(kSsao, c.ssao);
    ASSERT_EQ(defines.IsRequested(kRefraction), c.refraction);
    ASSERT_EQ(defines.IsRequested(kSsao), c.ssao);

    EXPECT_TRUE(capture.Toggle());
    EXPECT_EQ(r.panorama, 1);
    EXPECT_FALSE(PanoramaOff);
    EXPECT_EQ(r.mainViewDistance, 25000.0f);
    EXPECT_FALSE(defines.IsRequested(kRefraction));
    EXPECT_FALSE(defines.IsRequested(kSsao));
    EXPECT_EQ(capture.RefractionWasOn(), c.refraction);
    EXPECT_EQ(capture.SsaoWasOn(), c.ssao);
    ASSERT_TRUE(capture.Started());
    EXPECT_EQ(capture.Size(), edge);
    CubeCaptureTarget& target = *capture.Target();
    ASSERT_NE(target.Cube().name, 0u);
    EXPECT_EQ(target.Cube().width, edge);
    EXPECT_EQ(target.Depth().width, edge);
    const uint32_t framebuffer = target.Target().framebuffer.load();
    ASSERT_NE(framebuffer, 0u);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
      GLint width = 0;
      glBindTexture(GL_TEXTURE_CUBE_MAP, target.Cube().name);
      glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &width);
      EXPECT_EQ(width, edge) << face;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, context->cache.currentFramebufferName);
    RestoreBoundTexture();

    EXPECT_FALSE(capture.Toggle());
    EXPECT_EQ(r.panorama, 0);
    EXPECT_TRUE(PanoramaOff);
    EXPECT_EQ(r.mainViewDistance, 17500.0f);
    EXPECT_EQ(defines.IsRequested(kRefraction), c.refraction);
    EXPECT_EQ(defines.IsRequested(kSsao), c.ssao);
    EXPECT_FALSE(capture.Started());
    EXPECT_EQ(target.Cube().name, 0u);
    EXPECT_EQ(target.Depth().name, 0u);
    EXPECT_EQ(target.Target().framebuffer.load(), 0u);
  }
}

}  // namespace
}  // namespace hlx::test
