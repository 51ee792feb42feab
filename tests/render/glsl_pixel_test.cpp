// The GLSL library's formulas drawn on Mesa and read back: the sun's light
// of both material models against the same formula on the CPU, the distance
// fog of the model program at known depths, a shadow lookup against a
// hand-made shadow map, and the primitive programs drawing their shapes.
// One GL context serves the whole suite.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShadowSamplingSource.h"

namespace hlx::test {
namespace {

constexpr int kSize = 64;
constexpr float kPi = 3.14159f;

struct Vec3 {
  float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalize(Vec3 a) {
  const float l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

EffectMask Effects(std::initializer_list<const char*> names) {
  EffectMask mask;
  for (const char* name : names) mask.Set(FindEffectId(name));
  return mask;
}

class GlslPixelTest : public GlTest {
 protected:
  static void SetUpTestSuite() {
    static const bool videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ASSERT_TRUE(videoUp) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdlWindow_ = SDL_CreateWindow("glsl pixels", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL);
    ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
    window_ = new std::shared_ptr<TestRenderWindow>(std::make_shared<TestRenderWindow>(sdlWindow_));
    device_ = &RenderDevice::Create();
    RenderContextConfig config;
    config.width = kSize;
    config.height = kSize;
    config.window = *window_;
    device_->SetMainContext(std::make_unique<RenderContext>(config));
    device_->SetThreadRenderContext(device_->MainContext());
    ASSERT_TRUE(device_->MainContext()->DetectGpuCapabilities());
    // Plain uniforms instead of blocks, so that the tests set every value
    // with glUniform.
    device_->capabilities.hasUniformBuffers = false;
  }

  static void TearDownTestSuite() {
    RenderDevice::Destroy();
    delete window_;
    window_ = nullptr;
    if (sdlWindow_ != nullptr) SDL_DestroyWindow(sdlWindow_);
    sdlWindow_ = nullptr;
  }

  // The suite's context serves every test; no window of its own.
  void TearDown() override {}
  void SetUp() override {
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Client-side vertex arrays: no buffer or vertex array object bound.
    if (glBindVertexArray != nullptr) glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    InstallErrorCallback();
  }

  static bool Build(ShaderProgram& program, const std::string& vertex, const std::string& fragment,
                    std::vector<const char*> attributes) {
    const bool ok = program.InitFromSource(vertex, fragment, attributes.data(),
                                           static_cast<uint32_t>(attributes.size()), 0) &&
                    program.State() == ShaderProgram::kLinked;
    if (ok) glUseProgram(program.glName);
    return ok;
  }

  static GLint At(const ShaderProgram& program, const char* name) { return glGetUniformLocation(program.glName, name); }

  // A square depth map on unit 0, compared as a shadow map (less or equal).
  static GLuint DepthMap(int size, const std::vector<float>& depths, GLint filter) {
    GLuint map = 0;
    glGenTextures(1, &map);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, map);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    SampleClampedAtEdges(filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    return map;
  }

  // A 16 x 16 depth map of blocks at 0.75 and 0.25, linearly compared, for
  // a receiver at 0.5: a quad looked up through it holds lit, shadowed and
  // penumbra points.
  static GLuint BlockDepthMap() {
    constexpr int kMap = 16;
    std::vector<float> depths(kMap * kMap);
    for (int y = 0; y < kMap; ++y) {
      for (int x = 0; x < kMap; ++x) depths[y * kMap + x] = (x / 6 + y / 7) % 2 == 0 ? 0.75f : 0.25f;
    }
    return DepthMap(kMap, depths, GL_LINEAR);
  }

  // Shadow values of a frame read against the values a reference filter
  // gave: the points differing by more than one step, and the reference's
  // lit, shadowed and in-between points.
  struct ShadowCounts {
    int differing = 0, lit = 0, dark = 0, between = 0;
  };
  static ShadowCounts CountShadows(const std::vector<uint8_t>& values, size_t at, const std::vector<uint8_t>& reference,
                                   size_t referenceAt) {
    ShadowCounts counts;
    for (size_t i = 0; i + 3 < values.size() && i + 3 < reference.size(); i += 4) {
      const int v = reference[i + referenceAt];
      counts.differing += std::abs(int(values[i + at]) - v) > 1 ? 1 : 0;
      counts.lit += v == 255 ? 1 : 0;
      counts.dark += v == 0 ? 1 : 0;
      counts.between += v > 0 && v < 255 ? 1 : 0;
    }
    return counts;
  }

  // The quad drawn by `fragment` with the shadow map on unit 0, read back
  // (empty when the program does not build).
  static std::vector<uint8_t> DrawWithShadowMap(const std::string& fragment) {
    ShaderProgram program;
    if (!Build(program, QuadVertex(), fragment, {"aPos", "aTexCoord"})) {
      ADD_FAILURE() << program.infoLog;
      return {};
    }
    glUniform1i(At(program, "uSunlightShadowMap"), 0);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuad();
    std::vector<uint8_t> frame(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
  }

  // Two filters agree at every point, over lit, shadowed and in-between
  // points of the reference.
  static void ExpectTheSameShadows(const ShadowCounts& counts, const char* differing) {
    EXPECT_EQ(counts.differing, 0) << differing;
    EXPECT_GT(counts.lit, 0);
    EXPECT_GT(counts.dark, 0);
    EXPECT_GT(counts.between, 0) << "penumbra points weigh several texels";
  }

  // A full-window quad on attributes 0 (position) and 1 (uv).
  static void DrawQuad() {
    static const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    static const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, uvs);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
  }

  static std::vector<uint8_t> Pixel(int x, int y) {
    std::vector<uint8_t> p(4, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }

  // Red, green and blue of a pixel (the window has no alpha channel).
  static std::vector<uint8_t> Rgb(int x, int y) {
    std::vector<uint8_t> p = Pixel(x, y);
    p.resize(3);
    return p;
  }

  static std::string QuadVertex() {
    ShaderSourceStream s(kVertexStage);
    s << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nout vec2 vUv;\n"
         "void main() { vUv = aTexCoord; gl_Position = vec4(aPos, 1.0); }\n";
    return s.str();
  }

  static inline SDL_Window* sdlWindow_ = nullptr;
  static inline std::shared_ptr<TestRenderWindow>* window_ = nullptr;
  static inline RenderDevice* device_ = nullptr;
};

// The sun's diffuse and specular terms of both material models, for the
// normal (uv x 2 - 1, 1) normalised; written as (diffuse, RT5 specular / 4,
// ZA7 specular / 4).
TEST_F(GlslPixelTest, SunlightOfBothMaterialModelsMatchesTheFormula) {
  const EffectMask effects = Effects({"SUNLIGHT_DIRECT_LIGHTING", "SPECULAR_LIGHTING"});
  EffectShaderSourceStream f(kFragmentStage, effects, EffectMask{}, effects);
  f << SunlightBlockText(f) << "uniform vec3 uView;\nin vec2 vUv;\n" << ShaderFileStore::GetSource(66)
    << "\nvoid main()\n{\n    vec3 N = normalize(vec3(vUv * 2.0 - 1.0, 1.0));\n    float shadow = 1.0;\n"
       "    int cascade = 0;\n"
       "    LightingTerms rt5 = EvaluateSunlightRT5(shadow, cascade, vec3(0.0), 1.0, N, uView, 16.0, 0.0);\n"
       "    LightingTerms za7 = EvaluateSunlightZA7(shadow, cascade, vec3(0.0), 1.0, N, uView, vec3(0.04), 64.0, "
       "0.5, 5.0);\n"
       "    gl_FragColor = vec4(rt5.Diffuse.r, rt5.Specular.r * 0.25, za7.Specular.r * 0.25, 1.0);\n}\n";
  ShaderProgram program;
  ASSERT_TRUE(Build(program, QuadVertex(), f.str(), {"aPos", "aTexCoord"})) << program.infoLog;
  const Vec3 light = Normalize({0.3f, 0.4f, 0.866f});
  const Vec3 view = Normalize({-0.2f, 0.1f, 1.0f});
  const float sun = 0.9f;
  glUniform3f(At(program, "uInvSunDirection"), light.x, light.y, light.z);
  glUniform3f(At(program, "uSunColour"), sun, sun, sun);
  glUniform3f(At(program, "uAmbientColour"), 0, 0, 0);
  glUniform3f(At(program, "uView"), view.x, view.y, view.z);
  DrawQuad();
  for (int py : {8, 32, 50}) {
    for (int px : {10, 33, 40, 60}) {
      const Vec3 n = Normalize({(px + 0.5f) / kSize * 2 - 1, (py + 0.5f) / kSize * 2 - 1, 1});
      const float nl = std::max(0.0f, Dot(n, light));
      const Vec3 h = Normalize(view + light);
      const float lh = std::clamp(Dot(light, h), 0.0f, 1.0f);
      const float nh = std::max(0.0f, Dot(n, h));
      // Older model: Schlick Fresnel (F0 0.65, power 5) times the
      // normalised Blinn-Phong lobe.
      const float fresnelRt5 = 0.65f + 0.35f * std::pow(1 - lh, 5.0f);
      const float rt5 = fresnelRt5 * (16 + 2) * 0.125f * std::pow(nh, 16.0f) * sun * nl;
      // Newer model: Cook-Torrance with GGX (roughness 0.5 squared) and the
      // Schlick-Smith visibility of power 64.
      const float fresnelZa7 = 0.04f + 0.96f * std::pow(1 - lh, 5.0f);
      const float a = 0.25f;
      const float d = nh * nh * (a * a - 1) + 1;
      const float ggx = a * a / (kPi * (d * d + 0.0001f));
      const float k = 1 / std::sqrt(kPi / 4 * 64 + kPi / 2);
      const float nv = std::max(0.0f, Dot(n, view));
      const float vis = 1 / ((nl * (1 - k) + k) * (nv * (1 - k) + k) + 0.0001f);
      const float za7 = fresnelZa7 * ggx * vis * sun * nl;
      const std::vector<uint8_t> p = Pixel(px, py);
      SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
      EXPECT_NEAR(p[0], std::min(1.0f, sun * nl) * 255, 2.0);
      EXPECT_NEAR(p[1], std::min(1.0f, rt5 * 0.25f) * 255, 2.0);
      EXPECT_NEAR(p[2], std::min(1.0f, za7 * 0.25f) * 255, 2.0);
    }
  }
}

// A hand-made 8 x 8 depth map whose left half lies at 0.25 and right half at
// 0.75, looked up by the low-quality shadow path for a receiver at depth 0.5:
// the left half is in shadow, the right half lit; at half strength the
// shadow lifts to 0.5.
TEST_F(GlslPixelTest, ShadowLookupReadsTheHandMadeShadowMap) {
  const EffectMask effects = Effects({"SUNLIGHT_SHADOWS", "SUNLIGHT_SHADOWS_QUALITY_LOW"});
  EffectShaderSourceStream f(kFragmentStage, effects, EffectMask{}, effects);
  f << GetSunlightShadowsSource() << "in vec2 vUv;\n" << GetShadowMappingSource()
    << "void main()\n{\n    int cascade = 0;\n"
       "    float shadow = DirLightShadowAtten(cascade, vec3(0.0), vec4(vUv, 0.5, 1.0), 1.0, uSunlightShadowMap, "
       "uSunlightShadowTranslucencyMap, 1.0);\n"
       "    gl_FragColor = vec4(shadow, float(cascade) * 0.25, 0.0, 1.0);\n}\n";
  ShaderProgram program;
  ASSERT_TRUE(Build(program, QuadVertex(), f.str(), {"aPos", "aTexCoord"})) << program.infoLog;
  ASSERT_TRUE(device_->capabilities.hasDepthTextures && device_->capabilities.hasShadowSamplers);
  std::vector<float> depths(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) depths[y * 8 + x] = x < 4 ? 0.25f : 0.75f;
  }
  GLuint textures[2] = {DepthMap(8, depths, GL_NEAREST), 0};
  glGenTextures(1, &textures[1]);
  const uint8_t white[4] = {255, 255, 255, 255};
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, textures[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, textures[1]);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(At(program, "uSunlightShadowMap"), 0);
  glUniform1i(At(program, "uSunlightShadowTranslucencyMap"), 1);
  glUniform1i(At(program, "uSunlightShadowCascadeSelection"), 2);
  glUniform4f(At(program, "uCascadeFrustumViewDepths"), 100, 200, 300, 400);
  glUniform4f(At(program, "uCascadeSplitSelectionFlags"), 1, 1, 1, 1);
  glUniform4f(At(program, "uSunlightFadeAttenParams"), 1000, 2000, 0.001f, 0);
  glUniform4f(At(program, "uSunlightProjTexMatScale[0]"), 1, 1, 1, 1);
  glUniform4f(At(program, "uSunlightProjTexMatOffset[0]"), 0, 0, 0, 0);
  glUniform4f(At(program, "uCascadeMaxAtlasExtents[0]"), 0, 0, 1, 1);
  glUniform1f(At(program, "uLowShadowQualityDepth"), 50);
  for (const auto& [strength, shadowed] : {std::pair{1.0f, 0}, std::pair{0.5f, 128}}) {
    glUniform4f(At(program, "uMappingParams"), 1.0f / 8, 0, strength, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawQuad();
    SCOPED_TRACE(strength);
    for (int y : {8, 40}) {
      EXPECT_NEAR(Pixel(12, y)[0], shadowed, 1) << "left half: occluder at 0.25 in front of 0.5";
      EXPECT_EQ(Pixel(52, y)[0], 255) << "right half: occluder at 0.75 behind";
      EXPECT_EQ(Pixel(52, y)[1], 0) << "cascade 0 by the split depths";
    }
  }
  // With no cascade (a count of 0) the shadow factor is 1 everywhere.
  glUniform4f(At(program, "uMappingParams"), 1.0f / 8, 0, 1, 0);
  DrawQuad();
  EXPECT_EQ(Pixel(12, 8)[0], 255);
  glDeleteTextures(2, textures);
}

// The medium quality's approximated 4 x 4 filter read through comparison
// gathers gives what its sixteen bilinear taps give, on the block map.
TEST_F(GlslPixelTest, TheGatheredFourByFourFilterMatchesItsTaps) {
  const GpuCapabilities& gpu = device_->capabilities;
  ASSERT_TRUE(gpu.hasDepthTextures && gpu.hasShadowSamplers);
  GLuint map = BlockDepthMap();
  const EffectMask effects = Effects({"SUNLIGHT_SHADOWS", "SUNLIGHT_SHADOWS_QUALITY_MED"});
  std::vector<uint8_t> frames[2];
  for (int gathered = 0; gathered < 2; ++gathered) {
    ShadowSamplingCapabilities caps = ShadowSamplingCapabilities::FromDevice();
    caps.maxProgramTexelOffset = std::max(caps.maxProgramTexelOffset, 7);
    EffectShaderSourceStream f(kFragmentStage, effects, EffectMask{}, effects);
    f << GetSunlightShadowsSource(caps) << "in vec2 vUv;\n" << GetShadowMappingSource(caps)
      << "void main()\n{\n"
         "    vec2 texel = vec2(1.0 / 16.0);\n"
         "    float shadow = ShadowDepthMapFilter4x4BoxApprox(uSunlightShadowMap, vec4(vUv, 0.5, 1.0), texel, "
         "vec4(0.0, 0.0, 1.0, 1.0));\n"
         "    gl_FragColor = vec4(shadow, 0.0, 0.0, 1.0);\n}\n";
    std::string text = f.str();
    ASSERT_NE(text.find("textureGatherOffset"), std::string::npos);
    // The same filter with the language's gathers left out: its sixteen
    // integer-offset taps.
    const std::string guard = "#if defined(GL_ARB_gpu_shader5) || __VERSION__ >= 400\n   vec2 f";
    const size_t at = text.find(guard);
    ASSERT_NE(at, std::string::npos);
    if (gathered == 0) text.replace(at, guard.size(), "#if 0\n   vec2 f");
    frames[gathered] = DrawWithShadowMap(text);
    ASSERT_FALSE(frames[gathered].empty());
  }
  ExpectTheSameShadows(CountShadows(frames[1], 0, frames[0], 0), "the gathered filter differs from its taps");
  glDeleteTextures(1, &map);
}

// The medium quality's near filter and far 2 x 2 box read through one set
// of gathers give what each filter of their own gives, on the block map:
// red is the shared filter, green the filter of its own.
TEST_F(GlslPixelTest, OneSetOfGathersServesTheNearAndTheFarFilter) {
  const GpuCapabilities& gpu = device_->capabilities;
  ASSERT_TRUE(gpu.hasDepthTextures && gpu.hasShadowSamplers);
  GLuint map = BlockDepthMap();
  const EffectMask effects = Effects({"SUNLIGHT_SHADOWS", "SUNLIGHT_SHADOWS_QUALITY_MED"});
  ShadowSamplingCapabilities caps = ShadowSamplingCapabilities::FromDevice();
  caps.maxProgramTexelOffset = std::max(caps.maxProgramTexelOffset, 7);
  for (const auto& [near, own] : {std::pair{"true", "ShadowDepthMapFilter4x4BoxApprox"},
                                  std::pair{"false", "ShadowDepthMapFilter2x2Box"}}) {
    SCOPED_TRACE(own);
    EffectShaderSourceStream f(kFragmentStage, effects, EffectMask{}, effects);
    f << GetSunlightShadowsSource(caps) << "in vec2 vUv;\n" << GetShadowMappingSource(caps)
      << "void main()\n{\n    vec2 texel = vec2(1.0 / 16.0);\n    vec4 point = vec4(vUv, 0.5, 1.0);\n"
         "    vec4 extents = vec4(0.0, 0.0, 1.0, 1.0);\n"
         "    gl_FragColor = vec4(ShadowDepthMapFilter4x4BoxApproxOr2x2Box(uSunlightShadowMap, point, texel, extents, "
      << near << "), " << own << "(uSunlightShadowMap, point, texel, extents), 0.0, 1.0);\n}\n";
    const std::vector<uint8_t> frame = DrawWithShadowMap(f.str());
    ASSERT_FALSE(frame.empty());
    ExpectTheSameShadows(CountShadows(frame, 0, frame, 1), "the shared gathers give another filter");
  }
  glDeleteTextures(1, &map);
}

// The lit model program with distance fog, points at three distances from
// the camera: the vertex colour mixes into the fog colour by
// 1 - clamp((end - distance) x scale, 0, 1).
TEST_F(GlslPixelTest, ModelFogMixesByDistance) {
  const EffectMask effects = Effects({"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS", "VERTEX_COLOUR", "FOG_DISTANCE",
                                      "AMBIENT_LIGHTING", "ALBEDO_LIGHTING"});
  const ShaderSource* vertex = ShaderProgramRegistry::GetVertexSource(0);
  const ShaderSource* fragment = ShaderProgramRegistry::GetFragmentSource(0);
  ShaderProgram program;
  ASSERT_TRUE(Build(program, vertex->BuildSource(effects, nullptr), fragment->BuildSource(effects, nullptr),
                    {"aVertexPosition_BoneLabel", "aTextureUV", "aVertexNormal_BatchFlags", "aVertexTangent",
                     "aVertexColour", "aVertexColourUnwhitenedRGB_TilePositionLevel",
                     "aMaterialSettingsSlotXY_TilePositionXZ"}))
      << program.infoLog;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // x and y by a tenth; z from -1 .. -1000 into the clip volume.
  const float viewProj[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(At(program, "uModelMatrix"), 1, GL_FALSE, identity);
  glUniformMatrix4fv(At(program, "uViewProjMatrix"), 1, GL_FALSE, viewProj);
  glUniformMatrix4fv(At(program, "uViewMatrix"), 1, GL_FALSE, identity);
  glUniform1f(At(program, "uVertexScale"), 1);
  glUniform3f(At(program, "uCameraPosition"), 0, 0, 0);
  glUniform3f(At(program, "uAmbientColour"), 1, 1, 1);
  glUniform3f(At(program, "uSunColour"), 0, 0, 0);
  glUniform3f(At(program, "uInvSunDirection"), 0, 0, 1);
  glUniform4f(At(program, "uFogColour"), 0, 0, 1, 1);
  const float scale = 0.01f;
  const float end = 150;
  glUniform4f(At(program, "uFogParams"), scale, end, 1, 0);
  glUniform1f(At(program, "uFade"), 0);
  glUniform4f(At(program, "uGlobalEnvironmentMappingParams"), 0, 1, 0, 0);
  const float points[3][4] = {{-5, 0, -50, 0}, {0, 0, -100, 0}, {5, 0, -200, 0}};
  glVertexAttrib4f(2, 0, 0, 1, 0);
  glVertexAttrib4f(4, 1, 1, 1, 1);
  glVertexAttrib4f(5, 1, 0, 0, 0);
  glVertexAttrib4f(6, 0, 0, 0, 0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, points);
  glEnableVertexAttribArray(0);
  glPointSize(3);
  glDrawArrays(GL_POINTS, 0, 3);
  glDisableVertexAttribArray(0);
  for (const auto& p : points) {
    const float distance = std::sqrt(p[0] * p[0] + p[2] * p[2]);
    const float fog = 1 - std::clamp((end - distance) * scale, 0.0f, 1.0f);
    const int px = static_cast<int>((p[0] * 0.1f + 1) * 0.5f * kSize);
    const std::vector<uint8_t> got = Pixel(px, kSize / 2);
    SCOPED_TRACE(distance);
    EXPECT_NEAR(got[0], (1 - fog) * 255, 2.0);
    EXPECT_EQ(got[1], 0);
    EXPECT_NEAR(got[2], fog * 255, 2.0);
  }
}

// The primitive programs, built as the app's init builds them, drawing their
// shapes: a coloured quad, a textured quad, the four-texture blend with only
// the fourth weight, one channel per quadrant, and a cube face.
TEST_F(GlslPixelTest, PrimitiveProgramsDrawTheirShapes) {
  ProgramSet* set = ProgramSet::CreateAndBuild();
  ASSERT_NE(set, nullptr);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto use = [&](int32_t slot) -> ShaderProgram& {
    ShaderProgram& program = set->Program(slot);
    EXPECT_TRUE(program.PrepareForUse()) << ProgramSet::SlotName(slot) << program.infoLog;
    EXPECT_EQ(program.name, ProgramSet::SlotName(slot));
    glUseProgram(program.glName);
    glUniformMatrix4fv(At(program, "uWorldMat"), 1, GL_FALSE, identity);
    glUniformMatrix4fv(At(program, "uViewProjMat"), 1, GL_FALSE, identity);
    return program;
  };
  // A 2 x 2 texture: red, green / blue, white.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Colour: a quad over the lower-left quarter only.
  use(ProgramSet::kColour);
  const float quarter[] = {-1, -1, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0};
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quarter);
  glEnableVertexAttribArray(0);
  glVertexAttrib4f(1, 0, 1, 0, 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  EXPECT_EQ(Rgb(10, 10), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(Rgb(50, 50), (std::vector<uint8_t>{0, 0, 0})) << "outside the quad";

  // Textured quad: the four texels in the four quarters.
  use(ProgramSet::kUv);
  DrawQuad();
  EXPECT_EQ(Pixel(10, 10), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(50, 10), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(10, 50), (std::vector<uint8_t>{0, 0, 255, 255}));

  // Blend of four textures with weights (0, 0, 0, 1): only the fourth shows.
  ShaderProgram& blend = use(ProgramSet::kUv4Colour);
  GLuint plain[4];
  glGenTextures(4, plain);
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (int i = 0; i < 4; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, plain[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, colours[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glUniform1i(At(blend, ("sTexture" + std::to_string(i)).c_str()), i);
  }
  glActiveTexture(GL_TEXTURE0);
  static const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
  glEnableVertexAttribArray(0);
  for (int i = 1; i <= 4; ++i) glVertexAttrib2f(i, 0.5f, 0.5f);
  glVertexAttrib4f(5, 0, 0, 0, 1);
  glVertexAttrib4f(6, 1, 1, 1, 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  EXPECT_EQ(Pixel(32, 32), (std::vector<uint8_t>{255, 255, 0, 255}));
  glDeleteTextures(4, plain);

  // One channel per quadrant: value = 1 - channel / red of the colour.
  glBindTexture(GL_TEXTURE_2D, texture);
  ShaderProgram& separate = use(ProgramSet::kImage2DSeparateRgba);
  glUniform1i(At(separate, "sTexture"), 0);
  const uint8_t grey[4] = {64, 128, 191, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
  glVertexAttrib4f(2, 1, 1, 1, 1);
  DrawQuad();
  EXPECT_NEAR(Pixel(10, 10)[0], 255 - 64, 1) << "lower left: red";
  EXPECT_NEAR(Pixel(50, 10)[0], 255 - 128, 1) << "lower right: green";
  EXPECT_NEAR(Pixel(10, 50)[0], 255 - 191, 1) << "upper left: blue";
  EXPECT_NEAR(Pixel(50, 50)[0], 0, 1) << "upper right: alpha";

  // A cube face: each face of the cube its own colour; face 0 (+X) shows
  // the +X colour across the quad.
  ShaderProgram& cube = use(ProgramSet::kImageCube);
  GLuint cubeTexture;
  glGenTextures(1, &cubeTexture);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cubeTexture);
  const uint8_t faces[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                               {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  for (int i = 0; i < 6; ++i) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, faces[i]);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glUniform1i(At(cube, "sTextureCube"), 0);
  for (int face : {0, 3, 5}) {
    glUniform1i(At(cube, "uCubemapFace"), face);
    DrawQuad();
    const std::vector<uint8_t> expected(faces[face], faces[face] + 4);
    EXPECT_EQ(Pixel(20, 40), expected) << "face " << face;
  }
  glDeleteTextures(1, &cubeTexture);
  glDeleteTextures(1, &texture);
  ProgramSet::Destroy();
  EXPECT_EQ(ProgramSet::Get(), nullptr);
}

}  // namespace
}  // namespace hlx::test
