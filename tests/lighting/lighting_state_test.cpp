// Lighting state: timed values evaluated as they move between two areas'
// environment records, the sun's spherical blend, the defaults, and a lit
// quad on Mesa whose pixels follow the sun colour through the "Sunlight"
// uniform buffer.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/SceneShaderSources.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"
#include "world/mapsquare/EnvironmentRecord.h"

namespace hlx::test {
namespace {

// Takes red from the top byte and drops the lowest one: 0xFF8000FF gives 1.0, 128/255 and 0.0.
std::array<float, 3> Rgb(uint32_t rgba) {
  return {static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
          static_cast<float>((rgba >> 8) & 0xFF) / 255.0f};
}

TEST(Transitions, BlendBetweenTwoAreasOverTheirTime) {
  EnvironmentRecord from;
  EnvironmentRecord to;
  from.sunColour = 0xFF8000FFu;
  to.sunColour = 0x0080FFFFu;
  Vec3Transition sun;
  // Settling first gives Start a value to leave from. The blend then runs from 1000 to 6000.
  sun.Settle(Rgb(from.sunColour));
  sun.Start(Rgb(to.sunColour), 5000, 1000);
  struct Row {
    uint64_t time;
    float red;
    float blue;
  };
  // At 2250 a quarter of the 5000 has passed, so red is 0.75 and blue 0.25. Times before 1000 hold
  // the start value, and times from 6000 on hold the end value. Green is 0x80 in both records and
  // must not drift.
  const Row rows[] = {{0, 1.0f, 0.0f},    {999, 1.0f, 0.0f}, {1000, 1.0f, 0.0f}, {2250, 0.75f, 0.25f},
                      {3500, 0.5f, 0.5f}, {5999, 1.0f - 4999.0f / 5000.0f, 4999.0f / 5000.0f},
                      {6000, 0.0f, 1.0f}, {90000, 0.0f, 1.0f}};
  for (const Row& row : rows) {
    const auto value = sun.At(row.time);
    EXPECT_FLOAT_EQ(value[0], row.red) << row.time;
    EXPECT_FLOAT_EQ(value[2], row.blue) << row.time;
    EXPECT_FLOAT_EQ(value[1], 128.0f / 255.0f) << row.time;
  }
  // Restarting half-way begins from the value reached.
  sun.Start(Rgb(from.sunColour), 1000, 3500);
  // The second blend runs from 3500 to 4500, so red climbs from 0.5 to 1.0 and is 0.75 at 4000.
  EXPECT_FLOAT_EQ(sun.At(3500)[0], 0.5f);
  EXPECT_FLOAT_EQ(sun.At(4000)[0], 0.75f);

  FloatTransition settled;
  settled.endValue = 3.0f;
  EXPECT_EQ(settled.At(0), 3.0f) << "an end time of 0 yields the end value";
  EXPECT_EQ(settled.At(123456), 3.0f);
  // Start and end coincide, so there is no span to divide by: the value steps from 1 to 2 exactly
  // at 500.
  FloatTransition instant{500, 1.0f, 500, 2.0f};
  EXPECT_EQ(instant.At(499), 1.0f);
  EXPECT_EQ(instant.At(500), 2.0f);
}

TEST(LightingState, SunDirectionBlendsOnTheSphere) {
  LightingState state;
  state.params.sunDirection.startValue = {1.0f, 0.0f, 0.0f};
  state.params.sunDirection.endValue = {0.0f, 1.0f, 0.0f};
  state.params.sunDirection.startTime = 1000;
  state.params.sunDirection.endTime = 3000;
  state.Update(2000);
  // Halfway through a right angle the direction is (0.707, 0.707, 0), stored negated. A plain
  // linear mix would give 0.5 for both, a vector shorter than unit length.
  EXPECT_NEAR(state.image.invSunDirection[0], -0.70710678f, 1e-5f);
  EXPECT_NEAR(state.image.invSunDirection[1], -0.70710678f, 1e-5f);
  EXPECT_NEAR(state.image.invSunDirection[2], 0.0f, 1e-6f);
  EXPECT_EQ(state.image.invSunDirection[3], 0.0f);
  // Opposite directions and zero vectors stay finite.
  state.params.sunDirection.endValue = {-1.0f, 0.0f, 0.0f};
  // Opposite vectors have no unique arc between them, and the usual spherical formula divides by
  // the sine of their angle, which is zero here. The times are unchanged, so this is again the
  // halfway point.
  state.Update(2000);
  for (float v : state.image.invSunDirection) EXPECT_TRUE(std::isfinite(v));
  state.params.sunDirection.startValue = {0.0f, 0.0f, 0.0f};
  state.params.sunDirection.endValue = {0.0f, 0.0f, 0.0f};
  state.Update(2000);
  // A zero vector has no length to normalise by and has to come out as zero. A negated zero passes
  // too, since -0.0 equals 0.0.
  EXPECT_EQ(state.image.invSunDirection[0], 0.0f);
}

TEST(LightingState, DefaultsGiveTheDefaultSunlight) {
  LightingState state;
  state.Update(0);
  // The expected vector is the opposite of (0, -0.7, 0.3) brought to unit length: 0.7 / 0.7616 is
  // about 0.919 and -0.3 / 0.7616 about -0.394.
  const float length = std::sqrt(0.7f * 0.7f + 0.3f * 0.3f);
  EXPECT_NEAR(state.image.invSunDirection[0], 0.0f, 1e-6f);
  EXPECT_NEAR(state.image.invSunDirection[1], 0.7f / length, 1e-5f);
  EXPECT_NEAR(state.image.invSunDirection[2], -0.3f / length, 1e-5f);
  EXPECT_EQ(state.image.ambientColour[0], 0.5f);
  EXPECT_EQ(state.image.ambientColour[3], 1.0f);
  EXPECT_EQ(state.image.sunColour[2], 1.5f);
  EXPECT_EQ(state.image.dummy, 1.0f);
}

using LitQuadTest = GlTest;

const char* const kAttributes[] = {"aPos", "aTexCoord"};

// Runs the whole path from a timed colour to a pixel: the host's clock drives Update, Apply puts
// the uniform buffer into the pipeline state, and the draw makes the fragment shader read it.
TEST_F(LitQuadTest, TheQuadFollowsTheSunColourTransition) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  LightingTestHost host;
  SunlightBlock sun(&host);
  // A sun straight onto the quad, its colour moving from one area's to the next.
  sun.state.params.sunDirection.Settle({0.0f, 0.0f, -1.0f});
  // The inverse direction (0, 0, 1) matches the normal in the shader, so lit is 1 and the pixel is
  // simply ambient plus sun colour.
  sun.state.params.ambientColour.Settle({0.1f, 0.1f, 0.1f});
  sun.state.params.sunColour.Settle({0.2f, 0.1f, 0.0f});
  ASSERT_TRUE(sun.Initialise());
  // The colour leaves its settled value at 1000 and arrives at 5000.
  sun.state.params.sunColour.Start({0.6f, 0.5f, 0.8f}, 4000, 1000);

  ProgramVariant variant;
  ShaderSourceStream fragment(kFragmentStage);
  fragment << SunlightBlockText(fragment)
           << "void main() {\n"
              "  float lit = max(dot(vec3(0.0, 0.0, 1.0), uInvSunDirection), 0.0);\n"
              "  gl_FragColor = vec4(clamp(uAmbientColour + uSunColour * lit * uDummy, 0.0, 1.0), 1.0);\n}\n";
  ASSERT_TRUE(variant.program.InitFromSource(QuadVertexText(), fragment.str(), kAttributes, 2, 0))
      << variant.program.infoLog;
  // Comes after the program is built, because a uniform block can be looked up only in a linked
  // program.
  sun.BindToProgram(variant.program);

  // Each corner is x, y, z, u, v. The positions are already clip coordinates and fill the
  // viewport, so the pixel read back is always covered.
  const float quad[20] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
  const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
  VertexBuffer vertices;
  ASSERT_TRUE(CreateVertexBuffer(vertices, sizeof quad, quad));
  IndexBuffer indices;
  ASSERT_TRUE(CreateIndexBuffer(indices, sizeof corners, corners, GL_UNSIGNED_SHORT));
  VertexLayout layout;
  layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);

  struct Row {
    uint64_t time;
    float red;
    float green;
    float blue;
  };
  // At 2000 a quarter of the way is done: red is 0.2 + 0.25 * 0.4 = 0.3, plus 0.1 ambient gives
  // 0.4. No sum passes 0.9, so the shader's clamp never hides an error.
  const Row rows[] = {{0, 0.3f, 0.2f, 0.1f},
                      {1000, 0.3f, 0.2f, 0.1f},
                      {2000, 0.4f, 0.3f, 0.3f},
                      {3000, 0.5f, 0.4f, 0.5f},
                      {5000, 0.7f, 0.6f, 0.9f},
                      {8000, 0.7f, 0.6f, 0.9f}};
  for (const Row& row : rows) {
    // Update takes no time argument, so the host's clock must be set before it.
    host.now = row.time;
    sun.Update();
    // A new state for each row keeps the uniform buffer list from growing, which the size check
    // after Apply relies on.
    PipelineState state;
    state.GetVertexInput().SetVertexBuffer(&layout, &vertices);
    state.GetVertexInput().SetIndexBuffer(&indices);
    RenderStateBlock& rs = state.GetRenderState();
    rs.program = &variant.program;
    rs.depthStencil = &DefaultRenderStates::Get().depthStencil[6];
    rs.raster = &DefaultRenderStates::Get().raster[3];
    // Has to precede the draw, which sees only the buffers listed in the state.
    sun.Apply(state, context, variant);
    ASSERT_EQ(rs.uniformBuffers2.size(), 1u);
    EXPECT_EQ(rs.uniformBuffers2[0].bindingPoint, 4u);
    const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    state.GetOutput().SetViewports(&full, 1);
    context.DrawIndexed(state, 0, 6);
    glFinish();
    const std::vector<uint8_t> pixel = ReadPixel(32, 32);
    // The tolerance of 2 in 255 covers rounding to 8 bits: 0.3 is 76.5, which no byte can hold.
    EXPECT_NEAR(pixel[0], row.red * 255.0f, 2.0f) << row.time;
    EXPECT_NEAR(pixel[1], row.green * 255.0f, 2.0f) << row.time;
    EXPECT_NEAR(pixel[2], row.blue * 255.0f, 2.0f) << row.time;
    // The state was given pointers to the layout and both buffers, so it is released while they
    // still exist.
    state.Release();
  }
  VertexBuffer::Release(vertices);
  IndexBuffer::Release(indices);
  sun.ReleaseDeviceObjects();
  context.EndFrame();
}

}  // namespace
}  // namespace hlx::test
