// The full-screen strip: both of its vertex forms cover the whole target
// with the texture coordinate running from (0, 0) at the lower left to
// (1, 1) at the upper right, the coloured form adds white, and the buffers
// go and come back with a release, a device reset and Ensure.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "render/gl/RenderContext.h"
#include "render/passes/ScreenQuadMesh.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx::test {
namespace {

using ScreenQuadMeshTest = GlTest;

std::string StripVertexText(bool withColour) {
  ShaderSourceStream stream(kVertexStage);
  stream << "#if __VERSION__ >= 130\n#define VARYING out\n#else\n#define VARYING varying\n#endif\n"
            "attribute vec3 aVertexPosition;\nattribute vec2 aTextureUV;\n"
         << (withColour ? "attribute vec4 aColour;\n" : "")
         << "VARYING vec2 vUv;\nVARYING vec4 vColour;\n"
            "void main() { vUv = aTextureUV; gl_Position = vec4(aVertexPosition, 1.0); "
         << (withColour ? "vColour = aColour; }\n" : "vColour = vec4(0.0, 0.0, 0.0, 1.0); }\n");
  return stream.str();
}

// Red and green carry the texture coordinate, blue and alpha the vertex colour.
std::string StripFragmentText() {
  ShaderSourceStream stream(kFragmentStage);
  stream << "#if __VERSION__ >= 130\n#define VARYING in\n#else\n#define VARYING varying\n#endif\n"
            "VARYING vec2 vUv;\nVARYING vec4 vColour;\n"
            "void main() { gl_FragColor = vec4(vUv, vColour.b, vColour.a); }\n";
  return stream.str();
}

// Draws the strip over the whole back buffer (cleared to mid grey first)
// and answers the pixels at the four corners: lower left, lower right,
// upper left, upper right.
std::vector<std::vector<uint8_t>> DrawStrip(RenderContext& context, const ScreenQuadMesh& quad, bool withColour,
                                            int width, int height) {
  ShaderProgram program(withColour ? "strip-coloured" : "strip");
  const char* const attributes[] = {"aVertexPosition", "aTextureUV", "aColour"};
  EXPECT_TRUE(program.InitFromSource(StripVertexText(withColour), StripFragmentText(), attributes,
                                     withColour ? 3 : 2, 0))
      << program.infoLog;
  EXPECT_EQ(program.State(), ShaderProgram::kLinked) << program.infoLog;
  PipelineState state;
  RenderStateBlock& block = state.GetRenderState();
  block.program = &program;
  block.blend = &DefaultRenderStates::Get().blend[0];
  block.depthStencil = &DefaultRenderStates::Get().depthStencil[6];
  block.raster = &DefaultRenderStates::Get().raster[3];
  OutputState& output = state.GetOutput();
  const Viewport full{0, 0, width, height, 0.0f, 1.0f};
  output.SetViewports(&full, 1);
  output.clearColours.push_back(ClearColour{0.5f, 0.5f, 0.5f, 0.5f});
  output.clearFlags = kClearColour;
  quad.Bind(state, withColour);
  DrawFullScreenQuad(context, state);
  glFinish();
  std::vector<std::vector<uint8_t>> corners;
  const int points[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
  for (const auto& point : points) {
    std::vector<uint8_t> pixel(4, 0);
    glReadPixels(point[0], point[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    corners.push_back(pixel);
  }
  state.Release();
  context.SetProgram(nullptr);
  return corners;
}

// Within one step of 8-bit rounding per channel (the corners sample the
// interpolated coordinate half a pixel inside the edge).
void ExpectNear(const std::vector<uint8_t>& pixel, std::vector<int> expected, const char* corner) {
  ASSERT_EQ(pixel.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(static_cast<int>(pixel[i]), expected[i], 6) << corner << " channel " << i;
  }
}

TEST_F(ScreenQuadMeshTest, BothFormsCoverTheTargetWithTheCoordinateRisingUpAndRight) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  ScreenQuadMesh quad;
  ASSERT_TRUE(quad.Ready());
  EXPECT_EQ(quad.Layout().strides[0], 20u);
  EXPECT_EQ(quad.ColouredLayout().strides[0], 36u);
  EXPECT_EQ(quad.ColouredLayout().AttributeCount(), 3u);

  const auto plain = DrawStrip(context, quad, false, kWidth, kHeight);
  ExpectNear(plain[0], {0, 0, 0, 255}, "plain lower left");
  ExpectNear(plain[1], {255, 0, 0, 255}, "plain lower right");
  ExpectNear(plain[2], {0, 255, 0, 255}, "plain upper left");
  ExpectNear(plain[3], {255, 255, 0, 255}, "plain upper right");

  const auto coloured = DrawStrip(context, quad, true, kWidth, kHeight);
  ExpectNear(coloured[0], {0, 0, 255, 255}, "coloured lower left");
  ExpectNear(coloured[1], {255, 0, 255, 255}, "coloured lower right");
  ExpectNear(coloured[2], {0, 255, 255, 255}, "coloured upper left");
  ExpectNear(coloured[3], {255, 255, 255, 255}, "coloured upper right");
}

TEST_F(ScreenQuadMeshTest, ReleaseResetAndEnsureBringTheBuffersBack) {
  ReadyMainContext();
  ScreenQuadMesh quad;
  ASSERT_TRUE(quad.Ready());
  quad.Release();
  EXPECT_FALSE(quad.Ready());
  EXPECT_TRUE(quad.Ensure());
  EXPECT_TRUE(quad.Ready());
  EXPECT_TRUE(quad.Ensure());  // already there: nothing made again
  quad.OnDeviceReset(0);
  EXPECT_FALSE(quad.Ready());
  quad.OnDeviceReset(1);
  EXPECT_TRUE(quad.Ready());
  quad.ReleaseGpuObjects();
  EXPECT_FALSE(quad.Ready());
}

}  // namespace
}  // namespace hlx::test
