// Cube capture targets on Mesa: the edge follows the reference texture, a
// disabled target only updates its size, a rebuild releases and creates
// again, each face of the cube can be drawn into and read back, and a face
// selection on a target without a cube map changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GlTestSupport.h"
#include "render/textures/CubeCaptureTarget.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

struct Reference : CubeCaptureSizeSource {
  GlTexture texture;
  const GlTexture* ReferenceTexture() const override { return &texture; }
};

class CubeCaptureTargetTest : public test::GlTest {};

TEST_F(CubeCaptureTargetTest, EdgeIsHalfTheLargerSide) {
  struct Case {
    int32_t width, height, size;
  };
  for (const Case& c : {Case{1920, 1080, 960}, Case{1024, 2048, 1024}, Case{1, 1, 0}, Case{0, 0, 0}}) {
    Reference reference;
    reference.texture.width = c.width;
    reference.texture.height = c.height;
    CubeCaptureTarget target(reference, nullptr);
    target.UpdateSize();
    EXPECT_EQ(target.Size(), c.size) << c.width << " x " << c.height;
  }
}

TEST_F(CubeCaptureTargetTest, DisabledTargetOnlyFollowsTheSize) {
  ReadyMainContext();
  Reference reference;
  reference.texture.width = 64;
  reference.texture.height = 32;
  CubeCaptureTarget target(reference, nullptr);
  target.OnDeviceReset(1);
  EXPECT_EQ(target.Size(), 32);
  EXPECT_EQ(target.Cube().name, 0u);
  EXPECT_EQ(target.Depth().name, 0u);
  EXPECT_EQ(target.Target().framebuffer.load(), 0u);
  // An edge of 0 creates nothing even when enabled.
  reference.texture.width = reference.texture.height = 1;
  target.SetEnabled(true);
  target.Rebuild(nullptr);
  EXPECT_EQ(target.Size(), 0);
  EXPECT_EQ(target.Cube().name, 0u);
  EXPECT_FALSE(target.Create());
}

TEST_F(CubeCaptureTargetTest, RebuildTwiceAndDrawEveryFace) {
  RenderContext& context = ReadyMainContext();
  Reference reference;
  reference.texture.width = 32;
  reference.texture.height = 16;
  auto cube = std::make_shared<GlTextureCube>();
  CubeCaptureTarget target(reference, cube);
  target.SetEnabled(true);
  target.Rebuild(nullptr);
  ASSERT_NE(cube->name, 0u);
  const uint32_t firstFramebuffer = target.Target().framebuffer;
  ASSERT_NE(firstFramebuffer, 0u);
  reference.texture.width = 8;
  target.Rebuild(nullptr);
  EXPECT_EQ(target.Size(), 8);
  ASSERT_NE(cube->name, 0u);
  EXPECT_EQ(cube->width, 8);
  EXPECT_EQ(target.Depth().width, 8);
  ASSERT_NE(target.Target().framebuffer.load(), 0u);
  // Each face cleared to its own colour, read back through the framebuffer.
  for (uint32_t face = 0; face < 6; ++face) {
    RenderTarget::AttachCubeFace(target.Target(), 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, context);
    glBindFramebuffer(GL_FRAMEBUFFER, target.Target().framebuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 8);
    glClearColor(static_cast<float>(face) / 8.0f, 0.5f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (uint32_t face = 0; face < 6; ++face) {
    std::vector<float> texels(8 * 8 * 3, -1.0f);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->name);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, GL_FLOAT, texels.data());
    EXPECT_FLOAT_EQ(texels[0], static_cast<float>(face) / 8.0f) << face;
    EXPECT_FLOAT_EQ(texels[3 * 63 + 1], 0.5f) << face;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
  RestoreBoundTexture();
  // A device loss releases everything; the return builds it again.
  target.OnDeviceReset(0);
  EXPECT_EQ(cube->name, 0u);
  EXPECT_EQ(target.Target().framebuffer.load(), 0u);
  target.OnDeviceReset(1);
  EXPECT_NE(cube->name, 0u);
}

// Selecting a cube face on a target whose first colour texture is a 2-D
// one (or that has no texture at the index) leaves the framebuffer's colour
// attachment and the context's bound framebuffer as they were.
TEST_F(CubeCaptureTargetTest, AFaceOfATargetWithoutACubeMapChangesNothing) {
  RenderContext& context = ReadyMainContext();
  auto target = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*target, 16, 16, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  ASSERT_EQ(target->ColourTextures().size(), 1u);
  ASSERT_NE(target->ColourTextures()[0]->target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
  auto attachment = [&target](GLenum what) {
    GLint value = -1;
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, what, &value);
    return value;
  };
  const GLint name = attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
  const GLint face = attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
  ASSERT_EQ(static_cast<uint32_t>(name), target->ColourTextures()[0]->name);
  for (const int32_t index : {0, 1, -1}) {
    RenderTarget::AttachCubeFace(*target, index, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, context);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), context.cache.currentFramebufferName) << index;
    EXPECT_EQ(attachment(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), name) << index;
    EXPECT_EQ(attachment(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE), face) << index;
    glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace hlx
