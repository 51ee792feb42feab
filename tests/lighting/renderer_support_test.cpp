// The highlight uniforms on a real program, and a keyed sprite object that
// drops its texture when the device goes.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "lighting/shadows/RendererSupport.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/texman/KeyedGpuObjectCache.h"
#include "render/textures/GlTexture.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

class RendererSupportGl : public test::GlTest {};

TEST_F(RendererSupportGl, HighlightUniformsReachTheBoundProgram) {
  ReadyMainContext();
  ShaderSourceStream vertex(kVertexStage);
  vertex << "attribute vec2 aVertexPosition;\nvoid main() { gl_Position = vec4(aVertexPosition, 0.0, 1.0); }\n";
  ShaderSourceStream fragment(kFragmentStage);
  // Both uniforms feed the output colour. A linker may drop a uniform that has no effect, and its
  // location would then be -1 with nothing to read back.
  fragment << "uniform vec4 uTint;\nuniform float uHighlightScale;\n"
              "void main() { gl_FragColor = uTint * uHighlightScale; }\n";
  const char* const attributes[] = {"aVertexPosition"};
  ShaderProgram program("highlight");
  ASSERT_TRUE(program.InitFromSource(vertex.str(), fragment.str(), attributes, 1, 0));
  // Plain uniform calls write to the program in use, so it is bound before the uniforms are set.
  // The reads below name the program explicitly.
  glUseProgram(program.glName);
  const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // The negative scale shows that the value arrives unclamped: -0.5 is read back as -0.5.
  SetHighlightUniforms(program, tint, -0.5f);
  float readTint[4] = {0, 0, 0, 0};
  float readScale = 0.0f;
  glGetUniformfv(program.glName, glGetUniformLocation(program.glName, "uTint"), readTint);
  glGetUniformfv(program.glName, glGetUniformLocation(program.glName, "uHighlightScale"), &readScale);
  glUseProgram(0);
  EXPECT_FLOAT_EQ(readTint[1], 0.5f);
  EXPECT_FLOAT_EQ(readTint[3], 1.0f);
  EXPECT_FLOAT_EQ(readScale, -0.5f);
}

TEST_F(RendererSupportGl, ASpriteObjectDropsItsTextureWhenTheDeviceGoes) {
  ReadyMainContext();
  // The object is built without any sprite data, since the test fills in the texture and size by
  // hand.
  GpuSpriteObject object(nullptr, SharedRef<SpriteFrames>(), SharedRef<SpriteVariant>());
  auto texture = std::make_shared<GlTexture2D>();
  ASSERT_TRUE(texture->Allocate2D(4, 4, 7, 1));
  object.texture = texture;
  object.width = 4;
  object.height = 4;
  object.OnDeviceReset(1);
  EXPECT_EQ(object.texture, texture) << "a restore leaves it";
  // Argument 0 is the loss of the device: the texture reference and both sizes are cleared
  // together, so no stale size outlives the texture.
  object.OnDeviceReset(0);
  EXPECT_EQ(object.texture, nullptr);
  EXPECT_EQ(object.width, 0);
  EXPECT_EQ(object.height, 0);
  // One owner remains, the local pointer, which proves that the object let go of its share.
  EXPECT_EQ(texture.use_count(), 1);
}

}  // namespace
}  // namespace hlx
