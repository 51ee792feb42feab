// The post-process chain on Mesa: effect order and requirements, tone
// mapping of known HDR values, eye adaptation over frames, FXAA on a hard
// edge, the Gaussian (plain and of an array slice), Kawase and
// dual-filtering blurs against CPU references, the outline of an object
// picture and the cube-map unwrap; every result read back from the GPU.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/RendererConstants.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

class TestPostHost final : public PostProcessHost {
 public:
  GlobalRTManager& PostRenderTargets() override { return targets; }
  uint64_t PostFrameTime() override { return now; }
  // The test renderer has no scene uniform blocks to bind.
  void BindUniformBlocks(ShaderProgram&, PipelineState&) override {}
  void ResetPostProcessSettings(PostProcessChain&) override { ++resets; }

  GlobalRTManager targets;
  uint64_t now = 0;
  int resets = 0;
};

class PostChainTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    context_ = &ReadyMainContext();
    SharedProgramCache::Create();
    ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
    host_ = std::make_unique<TestPostHost>();
    chain_ = std::make_unique<PostProcessChain>();
    built_ = chain_->Build(*host_, *context_);
  }
  void TearDown() override {
    for (auto& t : held_) host_->targets.Release(t);
    chain_.reset();
    host_.reset();
    scenes_.clear();
    ProgramSet::Destroy();
    SharedProgramCache::Destroy();
    GlTest::TearDown();
  }

  // A float RGBA scene texture of w x h texels.
  GlTexture* Scene(int32_t w, int32_t h, const std::vector<float>& rgba) {
    auto texture = std::make_unique<GlTexture2D>();
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = 1;  // RGBA32F
    desc.levels = 1;
    MipLevelData level{rgba.data(), rgba.size() * sizeof(float), 0};
    EXPECT_TRUE(texture->AllocateLevels(desc, &level, level.size));
    texture->ApplySamplerIfChanged(SamplerState::PointClamp());
    scenes_.push_back(std::move(texture));
    return scenes_.back().get();
  }

  RenderTarget* Output(int32_t w, int32_t h, int32_t format = 7) {
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.levels = 1;
    const TextureDesc noDepth;
    held_.push_back(host_->targets.CreateNamedRenderTarget("TestOutputRT", GL_TEXTURE_2D, &desc, 1, noDepth, RenderTargetFlags::kDiscardContents));
    EXPECT_TRUE(held_.back());
    return held_.back().get();
  }

  static std::vector<uint8_t> Read(RenderTarget* target, int32_t w, int32_t h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }
  static float ReadFloat(GlTexture* texture) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
    float v[4] = {0, 0, 0, 0};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, v);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    return v[0];
  }

  void OnlyEnable(int32_t kind) {
    for (const auto& effect : chain_->effects) effect->enabled = effect->kind == kind;
  }
  void Run(RenderTarget* output, GlTexture* scene, int32_t w, int32_t h, float dt) {
    chain_->Run(*context_, output, scene, nullptr, Viewport{0, 0, w, h, 0.0f, 1.0f}, dt, CameraMatrices{});
  }

  RenderContext* context_ = nullptr;
  std::unique_ptr<TestPostHost> host_;
  std::unique_ptr<PostProcessChain> chain_;
  bool built_ = false;
  std::vector<std::unique_ptr<GlTexture>> scenes_;
  std::vector<std::shared_ptr<RenderTarget>> held_;
};

float Luminance(float r, float g, float b) { return std::max(r * 0.2125f + g * 0.7154f + b * 0.0721f + 0.0001f, 0.0001f); }

float Uncharted(float x) {
  const float A = 0.22f, B = 0.3f, C = 0.1f, D = 0.2f, E = 0.01f, F = 0.3f;
  return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

TEST_F(PostChainTest, BuildOrdersTheEffectsAndReportsTheirRequirements) {
  ASSERT_TRUE(built_);
  EXPECT_EQ(host_->resets, 1);
  ASSERT_EQ(chain_->effects.size(), 5u);
  const int32_t kinds[] = {4, 6, 1, 2, 3};
  const bool enabled[] = {false, false, true, false, false};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(chain_->effects[i]->kind, kinds[i]) << i;
    EXPECT_EQ(chain_->effects[i]->enabled, enabled[i]) << i;
  }
  ASSERT_NE(chain_->averageLuminance, nullptr);
  // Adding an effect already in the list changes nothing.
  chain_->AddEffect(chain_->effects[2]);
  EXPECT_EQ(chain_->effects.size(), 5u);

  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  auto* dof = chain_->Find<DepthOfFieldEffect>(kEffectKindDepthOfField);
  ASSERT_NE(tone, nullptr);
  ASSERT_NE(dof, nullptr);
  struct Case {
    const char* name;
    bool toneMapping, bloom, depthOfField;
    int32_t depthSourceLevel;
    bool halfResolution;
    uint32_t expected;
  } cases[] = {
      {"tone map alone", true, false, false, 0, true, kNeedsAverageLuminance | kNeedsDownsample},
      {"bloom alone", false, true, false, 0, true, kNeedsDownsample},
      {"nothing asked", false, false, false, 0, true, 0},
      {"depth of field, half resolution", false, false, true, 0, true, kNeedsDepth},
      {"depth of field, full resolution", false, false, true, 0, false, kNeedsDepth | kNeedsDownsample},
      {"depth of field on the min pyramid", false, false, true, 1, true, kNeedsDepth | kNeedsDepthMin},
  };
  for (const Case& c : cases) {
    tone->settings.toneMapping = c.toneMapping;
    tone->settings.bloom = c.bloom;
    dof->enabled = c.depthOfField;
    dof->settings.depthSourceLevel = c.depthSourceLevel;
    dof->settings.halfResolution = c.halfResolution;
    EXPECT_EQ(chain_->ActiveRequirements(), c.expected) << c.name;
  }
  // FXAA levels and presets; asking for the level built does not rebuild.
  auto* fxaa = chain_->Find<FxaaEffect>(kEffectKindFxaa);
  ASSERT_NE(fxaa, nullptr);
  EXPECT_EQ(FxaaEffect::PresetOfLevel(0), 10);
  EXPECT_EQ(FxaaEffect::PresetOfLevel(1), 15);
  EXPECT_EQ(FxaaEffect::PresetOfLevel(2), 25);
  EXPECT_EQ(FxaaEffect::PresetOfLevel(7), 39);
  ShaderProgram* built = fxaa->program.get();
  ASSERT_NE(built, nullptr);
  fxaa->BuildProgram(1);
  EXPECT_EQ(fxaa->program.get(), built);
  // Released programs (a device reset) come back at the same level.
  fxaa->ReleasePrograms();
  EXPECT_EQ(fxaa->program, nullptr);
  EXPECT_TRUE(fxaa->CreatePrograms());
  EXPECT_NE(fxaa->program, nullptr) << "the level it had is built again";
  EXPECT_EQ(fxaa->presetLevel, 1);
  // Kawase levels: pass counts, last pass into the destination.
  const size_t passes[] = {2, 3, 4, 5, 7, 10};
  for (uint32_t level = 0; level < 6; ++level) {
    const auto& it = KawaseIterations(level);
    EXPECT_EQ(it.size(), passes[level]);
    EXPECT_TRUE(AlternatingPassWritesDestination(static_cast<int32_t>(it.size()) - 1, static_cast<int32_t>(it.size())));
  }
  EXPECT_EQ(KawaseIterations(9).size(), 2u);
  // The outline's pass counts.
  OutlineAndShadowEffect outline;
  EXPECT_EQ(outline.PassCount(), 1);
  outline.outlineColour = 0xFF000000u;
  EXPECT_EQ(outline.PassCount(), 2);
  outline.layerWidth = 0;
  EXPECT_EQ(outline.PassCount(), 0);
  EXPECT_EQ(DepthOfFieldEffect::FocusSide(1920, 3), 240);
  EXPECT_EQ(DepthOfFieldEffect::FocusSide(1080, 3), 135);
}

TEST_F(PostChainTest, WithEveryEffectOffTheSceneIsCopied) {
  ASSERT_TRUE(built_);
  OnlyEnable(-1);
  std::vector<float> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 0.5f;
    rgba[i + 1] = 0.25f;
    rgba[i + 2] = 1.0f;
    rgba[i + 3] = 1.0f;
  }
  GlTexture* scene = Scene(8, 8, rgba);
  RenderTarget* out = Output(8, 8);
  Run(out, scene, 8, 8, 0.0f);
  EXPECT_TRUE(chain_->lastRun.blitOnly);
  const auto pixels = Read(out, 8, 8);
  EXPECT_NEAR(pixels[0], 128, 1);
  EXPECT_NEAR(pixels[1], 64, 1);
  EXPECT_NEAR(pixels[2], 255, 1);
}

TEST_F(PostChainTest, ToneMappingOfKnownHdrValues) {
  ASSERT_TRUE(built_);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  ASSERT_NE(tone, nullptr);
  OnlyEnable(kEffectKindToneMapBloom);
  tone->settings.bloom = false;
  tone->settings.colourCorrection = false;
  // Without tone mapping: clamp, then the display curve (square root).
  tone->settings.toneMapping = false;
  const float values[][3] = {{0.25f, 0.0f, 4.0f}, {0.64f, 0.09f, 0.01f}};
  for (const auto& v : values) {
    std::vector<float> rgba;
    for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {v[0], v[1], v[2], 1.0f});
    GlTexture* scene = Scene(16, 16, rgba);
    RenderTarget* out = Output(16, 16);
    Run(out, scene, 16, 16, 0.0f);
    const auto pixels = Read(out, 16, 16);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixels[c], std::round(std::sqrt(std::clamp(v[c], 0.0f, 1.0f)) * 255.0f), 1.5) << c;
    }
  }
  // With tone mapping (operator 3) on a uniform scene adapted for a long
  // time: the average luminance is the scene's own.
  tone->settings.toneMapping = true;
  tone->settings.outputSrgb = false;
  const float hdr[3] = {2.0f, 1.5f, 0.5f};
  std::vector<float> rgba;
  for (int i = 0; i < 32 * 32; ++i) rgba.insert(rgba.end(), {hdr[0], hdr[1], hdr[2], 1.0f});
  GlTexture* scene = Scene(32, 32, rgba);
  RenderTarget* out = Output(32, 32);
  Run(out, scene, 32, 32, 1000.0f);
  EXPECT_TRUE(chain_->lastRun.requirements & kNeedsAverageLuminance);
  const float average = Luminance(hdr[0], hdr[1], hdr[2]);
  EXPECT_NEAR(ReadFloat(chain_->averageLuminance->GetAdaptedTexture()), average, average * 0.01f);
  const float exposure = std::clamp(0.55f / average, 0.0f, 3.0f);
  const auto pixels = Read(out, 32, 32);
  for (int c = 0; c < 3; ++c) {
    const float expected =
        std::clamp(Uncharted(hdr[c] * exposure) / Uncharted(kDefaultWhiteLuminance) - Uncharted(0.01f), 0.0f, 1.0f);
    EXPECT_NEAR(pixels[(16 * 32 + 16) * 4 + c], std::round(expected * 255.0f), 2.0) << c;
  }
}

// With the default record, a frame adapted to its mean shows the mean in
// the middle of the range, and parts two, four and eight times as bright
// each a step lighter, rolled off below white rather than clipped.
TEST_F(PostChainTest, PartsSeveralTimesTheFramesMeanRollOffBelowWhite) {
  ASSERT_TRUE(built_);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  OnlyEnable(kEffectKindToneMapBloom);
  tone->settings.bloom = false;
  tone->settings.toneMapping = true;
  tone->settings.outputSrgb = true;
  tone->settings.colourCorrection = false;
  // A grey frame with three bands of two columns at the right.
  const float grey = 0.25f;
  const float scales[4] = {1.0f, 2.0f, 4.0f, 8.0f};
  const auto scaleOfColumn = [&](int32_t x) { return x < 26 ? scales[0] : scales[1 + (x - 26) / 2]; };
  std::vector<float> rgba;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const float v = grey * scaleOfColumn(x);
      rgba.insert(rgba.end(), {v, v, v, 1.0f});
    }
  }
  GlTexture* scene = Scene(32, 32, rgba);
  RenderTarget* out = Output(32, 32);
  for (int frame = 0; frame < 3; ++frame) Run(out, scene, 32, 32, 1000.0f);
  const auto pixels = Read(out, 32, 32);
  const auto shown = [&](int32_t x) { return static_cast<int32_t>(pixels[(16 * 32 + x) * 4 + 1]); };
  EXPECT_GE(shown(8), 100) << "the frame's mean";
  EXPECT_LE(shown(8), 170) << "the frame's mean";
  int32_t last = shown(8);
  for (int32_t band = 0; band < 3; ++band) {
    const int32_t value = shown(26 + 2 * band);
    EXPECT_GE(value, last + 10) << scales[1 + band] << " times the grey";
    EXPECT_LT(value, 250) << scales[1 + band] << " times the grey";
    last = value;
  }
}

TEST_F(PostChainTest, ABrightSceneAdaptsOverFrames) {
  ASSERT_TRUE(built_);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  OnlyEnable(kEffectKindToneMapBloom);
  tone->settings.bloom = false;
  tone->settings.toneMapping = true;
  const float bright = 8.0f;
  std::vector<float> rgba;
  for (int i = 0; i < 32 * 32; ++i) rgba.insert(rgba.end(), {bright, bright, bright, 1.0f});
  GlTexture* scene = Scene(32, 32, rgba);
  RenderTarget* out = Output(32, 32);
  const float target = Luminance(bright, bright, bright);
  // The first run after a build starts from 1.0; each frame of 0.1 s moves
  // the adapted value by the rods-and-cones step with speed 1 / 0.5.
  float expected = 1.0f;
  float previous = 1.0f;
  for (int frame = 0; frame < 8; ++frame) {
    Run(out, scene, 32, 32, 0.1f);
    const float rods = 0.04f / (0.04f + target);
    const float tau = (rods * 0.2f + (1.0f - rods) * 0.4f) * 2.0f;
    expected = expected + (target - expected) * (1.0f - std::exp(-0.1f / tau));
    const float adapted = ReadFloat(chain_->averageLuminance->GetAdaptedTexture());
    EXPECT_NEAR(adapted, expected, expected * 0.01f) << "frame " << frame;
    EXPECT_GT(adapted, previous) << "frame " << frame;
    EXPECT_LT(adapted, target);
    previous = adapted;
  }
  // A frame time of 0 holds the value.
  Run(out, scene, 32, 32, 0.0f);
  EXPECT_NEAR(ReadFloat(chain_->averageLuminance->GetAdaptedTexture()), previous, previous * 0.001f);
}

TEST_F(PostChainTest, OneBrokenPixelLeavesTheAverageAndTheFrameWhole) {
  ASSERT_TRUE(built_);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  OnlyEnable(kEffectKindToneMapBloom);
  tone->settings.bloom = false;
  tone->settings.toneMapping = true;
  const float grey = 0.5f;
  const float brokenValues[] = {std::nanf(""), INFINITY};
  for (const float broken : brokenValues) {
    std::vector<float> rgba;
    for (int i = 0; i < 32 * 32; ++i) rgba.insert(rgba.end(), {grey, grey, grey, 1.0f});
    for (int c = 0; c < 3; ++c) rgba[(5 * 32 + 7) * 4 + c] = broken;
    GlTexture* scene = Scene(32, 32, rgba);
    RenderTarget* out = Output(32, 32);
    Run(out, scene, 32, 32, 1000.0f);
    const float adapted = ReadFloat(chain_->averageLuminance->GetAdaptedTexture());
    ASSERT_TRUE(std::isfinite(adapted)) << broken;
    // The broken pixel darkens one of the 3x3 blocks the average starts from;
    // the rest of the scene keeps the average near the grey's own.
    const float expected = Luminance(grey, grey, grey);
    EXPECT_GT(adapted, expected * 0.5f) << broken;
    EXPECT_LT(adapted, expected * 1.01f) << broken;
    const auto pixels = Read(out, 32, 32);
    const int far = (20 * 32 + 20) * 4;
    EXPECT_GT(pixels[far], 40) << broken;
    EXPECT_LT(pixels[far], 250) << broken;
  }
}

TEST_F(PostChainTest, FxaaSoftensAHardEdge) {
  ASSERT_TRUE(built_);
  auto* fxaa = chain_->Find<FxaaEffect>(kEffectKindFxaa);
  ASSERT_NE(fxaa, nullptr);
  ASSERT_TRUE(fxaa->program);
  OnlyEnable(kEffectKindFxaa);
  // A stair-stepped diagonal: white where x > y / 2 (one step every 2 rows).
  const int n = 32;
  std::vector<float> rgba;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float v = x > y / 2 + 8 ? 1.0f : 0.0f;
      rgba.insert(rgba.end(), {v, v, v, 1.0f});
    }
  }
  GlTexture* scene = Scene(n, n, rgba);
  RenderTarget* out = Output(n, n);
  Run(out, scene, n, n, 0.0f);
  EXPECT_FALSE(chain_->lastRun.copiedScene);
  ASSERT_EQ(chain_->lastRun.executed, std::vector<int32_t>{kEffectKindFxaa});
  const auto pixels = Read(out, n, n);
  int softened = 0;
  for (int y = 2; y < n - 2; ++y) {
    for (int x = 2; x < n - 2; ++x) {
      const uint8_t g = pixels[(y * n + x) * 4 + 1];
      if (g > 8 && g < 247) ++softened;
    }
  }
  EXPECT_GT(softened, 10) << "edge pixels take values between black and white";
  // Far from the edge the picture is unchanged.
  EXPECT_EQ(pixels[(4 * n + 30) * 4 + 1], 255);
  EXPECT_EQ(pixels[(28 * n + 2) * 4 + 1], 0);
}

// A single-channel w x h picture on the CPU, read the way a filtered,
// clamp-to-edge texture fetch reads its texture.
struct CpuPicture {
  int w = 0, h = 0;
  std::vector<float> v;
  float At(int x, int y) const { return v[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]; }
  float Sample(float u, float t) const {
    const float fx = u * w - 0.5f, fy = t * h - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float ax = fx - x0, ay = fy - y0;
    return (At(x0, y0) * (1 - ax) + At(x0 + 1, y0) * ax) * (1 - ay) +
           (At(x0, y0 + 1) * (1 - ax) + At(x0 + 1, y0 + 1) * ax) * ay;
  }
};

// The separable 13-tap blur on the CPU: horizontal, then vertical.
std::vector<float> CpuGaussian(const std::vector<float>& image, int n, float sigma) {
  float w[13];
  GaussianWeights(sigma, w);
  auto at = [&](const std::vector<float>& img, int x, int y) {
    return img[std::clamp(y, 0, n - 1) * n + std::clamp(x, 0, n - 1)];
  };
  std::vector<float> h(n * n), v(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float s = 0;
      for (int i = 0; i < 13; ++i) s += at(image, x + 6 - i, y) * w[i];
      h[y * n + x] = s;
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float s = 0;
      for (int i = 0; i < 13; ++i) s += at(h, x, y + 6 - i) * w[i];
      v[y * n + x] = s;
    }
  return v;
}

TEST_F(PostChainTest, GaussianBlurMatchesTheCpuReference) {
  ASSERT_TRUE(built_);
  const int n = 24;
  std::vector<float> rgba;
  std::vector<float> red(n * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float v = ((x / 3 + y / 5) % 2 == 0) ? 1.0f : 0.0f;
      red[y * n + x] = v;
      rgba.insert(rgba.end(), {v, 0.5f, 0.0f, 1.0f});
    }
  }
  GlTexture* source = Scene(n, n, rgba);
  RenderTarget* out = Output(n, n, 1);
  for (float sigma : {0.0f, 2.0f}) {
    chain_->gaussianBlur.Run(chain_->Services(), out, source, 0, -1, sigma);
    const std::vector<float> v = CpuGaussian(red, n, sigma);
    std::vector<float> gpu(n * n * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, out->framebuffer);
    glReadPixels(0, 0, n, n, GL_RGBA, GL_FLOAT, gpu.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        ASSERT_NEAR(gpu[(y * n + x) * 4], v[y * n + x], 1e-3) << "sigma " << sigma << " at " << x << "," << y;
        ASSERT_NEAR(gpu[(y * n + x) * 4 + 1], 0.5f, 1e-3);
      }
  }
}

// The refraction layers' use of the blur: one slice of a texture array is
// read through the array program, into a plain target or into another
// layer of the same array, and matches the CPU blur of that slice alone.
TEST_F(PostChainTest, GaussianBlurOfAnArraySliceMatchesTheCpuReference) {
  ASSERT_TRUE(built_);
  ASSERT_NE(chain_->gaussianBlur.arrayProgram, nullptr) << "Mesa has texture arrays";
  const int n = 24;
  // Two layers with different patterns in red and a layer mark in green.
  std::vector<float> red[2];
  std::vector<float> rgba[2];
  const float mark[2] = {0.25f, 0.75f};
  for (int layer = 0; layer < 2; ++layer) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float v = layer == 0 ? (((x / 3 + y / 5) % 2 == 0) ? 1.0f : 0.0f) : ((x * 7 + y * 3) % 5) / 4.0f;
        red[layer].push_back(v);
        rgba[layer].insert(rgba[layer].end(), {v, mark[layer], 0.0f, 1.0f});
      }
  }
  TextureDesc desc;
  desc.width = n;
  desc.height = n;
  desc.depth = 2;
  desc.format = 1;  // RGBA32F
  desc.levels = 1;
  const TextureDesc noDepth;
  held_.push_back(host_->targets.CreateNamedRenderTarget("TestLayersRT", GL_TEXTURE_2D_ARRAY, &desc, 1, noDepth, RenderTargetFlags::kDiscardContents));
  RenderTarget* layers = held_.back().get();
  ASSERT_NE(layers, nullptr);
  GlTexture* array = ColourTexture(layers);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->target, static_cast<uint32_t>(GL_TEXTURE_2D_ARRAY));
  array->ApplySamplerIfChanged(SamplerState::PointClamp());
  auto fill = [&] {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &bound);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array->name);
    for (int layer = 0; layer < 2; ++layer) {
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, n, n, 1, GL_RGBA, GL_FLOAT, rgba[layer].data());
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, static_cast<GLuint>(bound));
  };
  auto read = [&](RenderTarget* target) {
    std::vector<float> gpu(n * n * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glReadPixels(0, 0, n, n, GL_RGBA, GL_FLOAT, gpu.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->cache.currentFramebufferName = 0;
    return gpu;
  };
  auto expectBlurOf = [&](const std::vector<float>& gpu, int layer, const char* what) {
    const std::vector<float> expected = CpuGaussian(red[layer], n, 2.0f);
    for (int i = 0; i < n * n; ++i) {
      ASSERT_NEAR(gpu[i * 4], expected[i], 1e-3) << what << " texel " << i;
      ASSERT_NEAR(gpu[i * 4 + 1], mark[layer], 1e-3) << what << ": read from layer " << layer;
    }
  };
  struct Case {
    const char* what;
    int slice;
    bool intoNextLayer;  // the destination is layer slice + 1 of the same array
  };
  for (const Case& c : {Case{"slice 1 into a plain target", 1, false}, Case{"slice 0 into layer 1", 0, true}}) {
    fill();
    RenderTarget* out = layers;
    if (c.intoNextLayer) {
      RenderTarget::AttachColour(*layers, 0, 0, c.slice + 1, *context_);
    } else {
      out = Output(n, n, 1);
    }
    chain_->gaussianBlur.Run(chain_->Services(), out, array, 1, c.slice, 2.0f);
    expectBlurOf(read(out), c.slice, c.what);
    if (c.intoNextLayer) {
      RenderTarget::AttachColour(*layers, 0, 0, c.slice, *context_);
      const std::vector<float> kept = read(layers);
      for (int i = 0; i < n * n; ++i) {
        ASSERT_FLOAT_EQ(kept[i * 4], red[c.slice][i]) << "the read layer keeps its picture, texel " << i;
      }
    }
  }
}

// Dual filtering on the CPU: down passes into halving levels, up passes
// back, the last into a target of the source's size.
TEST_F(PostChainTest, DualFilteringBlurMatchesTheCpuReference) {
  ASSERT_TRUE(built_);
  const int n = 32;
  CpuPicture image{n, n, {}};
  std::vector<float> rgba;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float v = ((x * 5 + y * 11) % 7) / 6.0f;
      image.v.push_back(v);
      rgba.insert(rgba.end(), {v, 0.0f, 0.0f, 1.0f});
    }
  GlTexture* source = Scene(n, n, rgba);
  source->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  RenderTarget* out = Output(n, n, 1);
  auto down = [](const CpuPicture& from, int w, int h) {
    CpuPicture to{w, h, std::vector<float>(w * h)};
    const float hx = 0.5f / from.w, hy = 0.5f / from.h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float u = (x + 0.5f) / w, t = (y + 0.5f) / h;
        to.v[y * w + x] = (4.0f * from.Sample(u, t) + from.Sample(u - hx, t - hy) + from.Sample(u + hx, t + hy) +
                           from.Sample(u + hx, t - hy) + from.Sample(u - hx, t + hy)) /
                          8.0f;
      }
    return to;
  };
  auto up = [](const CpuPicture& from, int w, int h) {
    CpuPicture to{w, h, std::vector<float>(w * h)};
    const float px = 1.0f / from.w, py = 1.0f / from.h, hx = 0.5f / from.w, hy = 0.5f / from.h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float u = (x + 0.5f) / w, t = (y + 0.5f) / h;
        to.v[y * w + x] = (from.Sample(u - px, t) + from.Sample(u + px, t) + from.Sample(u, t - py) +
                           from.Sample(u, t + py) +
                           2.0f * (from.Sample(u - hx, t - hy) + from.Sample(u + hx, t + hy) +
                                   from.Sample(u + hx, t - hy) + from.Sample(u - hx, t + hy))) /
                          12.0f;
      }
    return to;
  };
  for (int32_t passes : {1, 2}) {
    ASSERT_EQ(chain_->dualFilteringBlur.Run(chain_->Services(), out, source, passes), 2 * (passes + 1));
    std::vector<CpuPicture> levels;
    int w = n, h = n;
    for (int j = 0; j <= passes; ++j) {
      w /= 2;
      h /= 2;
      levels.push_back(down(j == 0 ? image : levels.back(), w, h));
    }
    for (int j = passes; j >= 1; --j) levels[j - 1] = up(levels[j], levels[j - 1].w, levels[j - 1].h);
    const CpuPicture expected = up(levels[0], n, n);
    std::vector<float> gpu(n * n * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, out->framebuffer);
    glReadPixels(0, 0, n, n, GL_RGBA, GL_FLOAT, gpu.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < n * n; ++i) {
      ASSERT_NEAR(gpu[i * 4], expected.v[i], 0.01f) << passes << " passes, texel " << i;
      ASSERT_FLOAT_EQ(gpu[i * 4 + 3], 1.0f);
    }
  }
  for (const auto& entry : host_->targets.Entries()) {
    if (entry.name == "DualFilteringBlurFilterRT") { EXPECT_TRUE(IsRenderTargetFree(entry.reference)); }
  }
}

TEST_F(PostChainTest, KawaseBlurMatchesTheCpuReference) {
  ASSERT_TRUE(built_);
  const int n = 16;
  std::vector<float> image(n * n);
  std::vector<float> rgba;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float v = ((x * 7 + y * 3) % 5) / 4.0f;
      image[y * n + x] = v;
      rgba.insert(rgba.end(), {v, 0.0f, 0.0f, 1.0f});
    }
  GlTexture* source = Scene(n, n, rgba);
  source->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  RenderTarget* out = Output(n, n, 1);
  ColourTexture(out)->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  // Bilinear sampling with clamp-to-edge at texture coordinate (u, v).
  for (uint32_t level : {0u, 2u}) {
    ASSERT_EQ(chain_->kawaseBlur.Run(chain_->Services(), out, source, level),
              static_cast<int32_t>(KawaseIterations(level).size()));
    std::vector<float> expected = image;
    const float p = 1.0f / n;
    for (float i : KawaseIterations(level)) {
      const float d = p * i + p * 0.5f;
      const CpuPicture from{n, n, expected};
      auto sample = [&](const std::vector<float>&, float u, float v) { return from.Sample(u, v); };
      std::vector<float> next(n * n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const float u = (x + 0.5f) * p, v = (y + 0.5f) * p;
          next[y * n + x] = (sample(expected, u - d, v + d) + sample(expected, u + d, v + d) +
                             sample(expected, u + d, v - d) + sample(expected, u - d, v - d)) *
                            0.25f;
        }
      expected = next;
    }
    std::vector<float> gpu(n * n * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, out->framebuffer);
    glReadPixels(0, 0, n, n, GL_RGBA, GL_FLOAT, gpu.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < n * n; ++i) {
      ASSERT_NEAR(gpu[i * 4], expected[i], 0.01f) << "level " << level << " texel " << i;
      ASSERT_FLOAT_EQ(gpu[i * 4 + 3], 1.0f);
    }
  }
}

TEST_F(PostChainTest, AnObjectPictureGetsItsOutline) {
  ASSERT_TRUE(built_);
  auto* outline = chain_->Find<OutlineAndShadowEffect>(kEffectKindOutlineAndShadow);
  ASSERT_NE(outline, nullptr);
  OnlyEnable(kEffectKindOutlineAndShadow);
  // A 4 x 4 red square, half transparent, on a clear 16 x 16 picture.
  const int n = 16;
  std::vector<float> rgba;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool inside = x >= 6 && x < 10 && y >= 6 && y < 10;
      rgba.insert(rgba.end(), {inside ? 1.0f : 0.0f, 0.0f, 0.0f, inside ? 0.5f : 0.0f});
    }
  GlTexture* scene = Scene(n, n, rgba);
  RenderTarget* out = Output(n, n);
  // Defaults: one pass, drawn pixels opaque, the rest transparent black.
  Run(out, scene, n, n, 0.0f);
  auto pixels = Read(out, n, n);
  auto px = [&](int x, int y) { return &pixels[(y * n + x) * 4]; };
  EXPECT_EQ(px(7, 7)[0], 255);
  EXPECT_EQ(px(7, 7)[3], 255);
  EXPECT_EQ(px(2, 2)[3], 0);
  EXPECT_EQ(px(5, 7)[3], 0);
  // A blue outline one pixel wide: the border pixels that have their
  // (-1, +1) neighbour inside the shape.
  outline->outlineColour = 0xFF0000FFu;
  Run(out, scene, n, n, 0.0f);
  pixels = Read(out, n, n);
  EXPECT_EQ(px(7, 7)[0], 255);  // the object stays
  // Right of the square: x = 10, rows 6 .. 8 (row 9's upper-left is outside).
  for (int y = 6; y <= 8; ++y) {
    EXPECT_EQ(px(10, y)[2], 255) << y;
    EXPECT_EQ(px(10, y)[3], 255) << y;
  }
  // Above the top row (y = 5): its (-1, +1) neighbour (x - 1, 6) is inside for x = 7 .. 10.
  EXPECT_EQ(px(8, 5)[3], 255);
  EXPECT_EQ(px(8, 5)[2], 255);
  // Left of the square its upper-left neighbour is outside: no outline there.
  EXPECT_EQ(px(5, 7)[3], 0);
  EXPECT_EQ(px(2, 2)[3], 0);
}


TEST_F(PostChainTest, BloomSpreadsABrightPixelWithEachBlur) {
  ASSERT_TRUE(built_);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  OnlyEnable(kEffectKindToneMapBloom);
  ASSERT_TRUE(tone->settings.bloom) << "Mesa renders to float targets, so bloom is on by default";
  tone->settings.toneMapping = false;
  tone->settings.outputSrgb = false;
  tone->settings.colourCorrection = false;
  const int n = 32;
  // A bright 4 x 4 block in a black scene.
  std::vector<float> rgba;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool lit = x >= 14 && x < 18 && y >= 14 && y < 18;
      rgba.insert(rgba.end(), {lit ? 3.0f : 0.0f, lit ? 3.0f : 0.0f, lit ? 3.0f : 0.0f, 1.0f});
    }
  GlTexture* scene = Scene(n, n, rgba);
  for (int32_t method : {1, 2, 0}) {
    tone->settings.blurMethod = method;
    RenderTarget* out = Output(n, n);
    Run(out, scene, n, n, 0.0f);
    ASSERT_EQ(chain_->lastRun.executed, std::vector<int32_t>{kEffectKindToneMapBloom});
    EXPECT_TRUE(chain_->lastRun.requirements & kNeedsDownsample);
    const auto pixels = Read(out, n, n);
    // Two texels beside the block: black in the scene, lit by the bloom.
    EXPECT_GT(pixels[(16 * n + 20) * 4], 0) << "method " << method;
    // The block itself is clamped white; the far corner stays nearly black.
    EXPECT_EQ(pixels[(16 * n + 16) * 4], 255) << "method " << method;
    EXPECT_LT(pixels[(1 * n + 1) * 4], 12) << "method " << method;
  }
  // The blurs' pass counts: dual filtering with one pass draws four times
  // over two levels, Kawase level 3 five times and level 2 four.
  RenderTarget* blurred = Output(n, n, 1);
  EXPECT_EQ(chain_->dualFilteringBlur.Run(chain_->Services(), blurred, scene, 1), 4);
  EXPECT_EQ(chain_->kawaseBlur.Run(chain_->Services(), blurred, scene, 3), 5);
  EXPECT_EQ(chain_->kawaseBlur.Run(chain_->Services(), blurred, scene, 2), 4);
  // Every bloom target went back to the pool.
  for (const auto& entry : host_->targets.Entries()) {
    if (entry.name == "BloomBrightPassRT" || entry.name == "BloomBrightPassBlurRT") {
      EXPECT_TRUE(IsRenderTargetFree(entry.reference)) << entry.name;
    }
  }
}

TEST_F(PostChainTest, TwoEffectsPassThroughTheWorkTarget) {
  ASSERT_TRUE(built_);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  tone->settings.bloom = false;
  tone->settings.toneMapping = false;
  tone->settings.colourCorrection = false;
  OnlyEnable(kEffectKindToneMapBloom);
  chain_->FindEffect(kEffectKindFxaa)->enabled = true;
  std::vector<float> rgba;
  for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {0.25f, 0.25f, 0.25f, 1.0f});
  GlTexture* scene = Scene(16, 16, rgba);
  RenderTarget* out = Output(16, 16);
  Run(out, scene, 16, 16, 0.0f);
  EXPECT_EQ(chain_->lastRun.executed, (std::vector<int32_t>{kEffectKindToneMapBloom, kEffectKindFxaa}));
  const auto pixels = Read(out, 16, 16);
  EXPECT_NEAR(pixels[(8 * 16 + 8) * 4], 128, 1) << "tone map's display curve, then FXAA on a flat picture";
  // The work targets are back in the pool.
  for (const auto& entry : host_->targets.Entries()) {
    if (entry.name.rfind("PostProcessEffect", 0) == 0) {
      EXPECT_TRUE(IsRenderTargetFree(entry.reference)) << entry.name;
    }
  }
}

// A 4 x 4 cube map with one colour per face: +X red, -X green, +Y blue,
// -Y yellow, +Z cyan, -Z magenta (alpha 9, which the unwrap replaces by 1).
std::shared_ptr<GlTextureCube> FaceColouredCube() {
  static const uint8_t colours[6][4] = {{255, 0, 0, 9},   {0, 255, 0, 9},   {0, 0, 255, 9},
                                        {255, 255, 0, 9}, {0, 255, 255, 9}, {255, 0, 255, 9}};
  std::vector<std::vector<uint8_t>> faces(6);
  MipLevelData levels[6];
  const MipLevelData* facePointers[6];
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 4 * 4; ++i) faces[f].insert(faces[f].end(), colours[f], colours[f] + 4);
    levels[f] = MipLevelData{faces[f].data(), faces[f].size(), 0};
    facePointers[f] = &levels[f];
  }
  auto texture = std::make_shared<GlTextureCube>();
  TextureDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.format = 7;
  desc.levels = 1;
  EXPECT_TRUE(texture->AllocateCube(desc, facePointers));
  return texture;
}

TEST_F(PostChainTest, TheCubeMapUnwrapIgnoresTheSource) {
  ASSERT_TRUE(built_);
  auto* cube = chain_->Find<CubemapToEquirectangularEffect>(kEffectKindCubemapToEquirectangular);
  ASSERT_NE(cube, nullptr);
  ASSERT_TRUE(cube->SetCubeMap(FaceColouredCube()));
  OnlyEnable(kEffectKindCubemapToEquirectangular);
  const int w = 32, h = 16;
  for (float fill : {0.0f, 1.0f}) {
    std::vector<float> rgba;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {fill, fill, fill, 0.0f});
    RenderTarget* out = Output(w, h);
    Run(out, Scene(w, h, rgba), w, h, 0.0f);
    const auto pixels = Read(out, w, h);
    auto px = [&](int x, int y) { return &pixels[(y * w + x) * 4]; };
    // u = 0, v = 0.5 looks along -Z; the bottom row along -Y, the top row along +Y.
    EXPECT_EQ(px(0, h / 2)[0], 255);
    EXPECT_EQ(px(0, h / 2)[1], 0);
    EXPECT_EQ(px(0, h / 2)[2], 255);
    EXPECT_EQ(px(w / 2, 0)[2], 0);
    EXPECT_EQ(px(w / 2, 0)[0], 255) << "-Y is yellow";
    EXPECT_EQ(px(w / 2, h - 1)[2], 255) << "+Y is blue";
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(pixels[i * 4 + 3], 255) << "alpha is 1 everywhere";
  }
  cube->SetCubeMap(nullptr);
}

// Switched on before anyone handed it a cube map (or handed a texture that
// is no cube map), the unwrap shows its own black cube: never the cube map
// an earlier draw left bound on the unit, and the same after a device reset.
TEST_F(PostChainTest, WithoutAHandedInCubeMapTheUnwrapIsBlackNotWhatTheUnitHeld) {
  ASSERT_TRUE(built_);
  auto* cube = chain_->Find<CubemapToEquirectangularEffect>(kEffectKindCubemapToEquirectangular);
  ASSERT_NE(cube, nullptr);
  EXPECT_TRUE(cube->HoldsOwnCubeMap()) << "the chain's build gives the effect its own cube";
  OnlyEnable(kEffectKindCubemapToEquirectangular);
  const int w = 16, h = 8;
  std::vector<float> grey;
  for (int i = 0; i < w * h; ++i) grey.insert(grey.end(), {0.5f, 0.5f, 0.5f, 1.0f});
  GlTexture* scene = Scene(w, h, grey);
  auto flat2d = std::make_shared<GlTexture2D>();
  ASSERT_TRUE(flat2d->CreateRgba8(4, 4));
  enum Step { kColoured, kNoneAfterColoured, kFlatTextureRefused, kAfterDeviceReset };
  for (Step step : {kColoured, kNoneAfterColoured, kFlatTextureRefused, kAfterDeviceReset}) {
    SCOPED_TRACE(static_cast<int>(step));
    bool black = true;
    switch (step) {
      case kColoured:
        // Leaves the coloured cube bound on unit 0.
        ASSERT_TRUE(cube->SetCubeMap(FaceColouredCube()));
        black = false;
        break;
      case kNoneAfterColoured:
        EXPECT_FALSE(cube->SetCubeMap(nullptr));
        break;
      case kFlatTextureRefused:
        ASSERT_TRUE(cube->SetCubeMap(FaceColouredCube()));
        EXPECT_FALSE(cube->SetCubeMap(flat2d)) << "a 2D texture is no cube map";
        break;
      case kAfterDeviceReset:
        ASSERT_TRUE(cube->SetCubeMap(FaceColouredCube()));
        chain_->ReleaseResources();
        EXPECT_EQ(cube->cubeMap, nullptr);
        ASSERT_TRUE(chain_->RecreateResources());
        OnlyEnable(kEffectKindCubemapToEquirectangular);
        break;
    }
    EXPECT_EQ(cube->HoldsOwnCubeMap(), black);
    RenderTarget* out = Output(w, h);
    Run(out, scene, w, h, 0.0f);
    EXPECT_EQ(chain_->lastRun.executed, std::vector<int32_t>{kEffectKindCubemapToEquirectangular});
    const auto pixels = Read(out, w, h);
    int coloured = 0;
    for (int i = 0; i < w * h; ++i) {
      ASSERT_EQ(pixels[i * 4 + 3], 255) << "alpha is 1 everywhere";
      if (pixels[i * 4] != 0 || pixels[i * 4 + 1] != 0 || pixels[i * 4 + 2] != 0) ++coloured;
    }
    EXPECT_EQ(coloured, black ? 0 : w * h);
  }
}

// A depth target cleared to one depth value.
class DepthOfFieldTest : public PostChainTest {
 protected:
  GlTexture* Depth(int32_t w, int32_t h, float value) {
    TextureDesc colour;
    colour.width = w;
    colour.height = h;
    colour.format = 7;
    colour.levels = 1;
    TextureDesc depth;
    depth.width = w;
    depth.height = h;
    depth.format = 15;  // 24-bit depth
    depth.levels = 1;
    held_.push_back(host_->targets.CreateNamedRenderTarget("TestSceneDepthRT", GL_TEXTURE_2D, &colour, 1, depth, RenderTargetFlags::kDiscardContents));
    RenderTarget* target = held_.back().get();
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glDepthMask(GL_TRUE);
    glClearDepth(value);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->cache.currentFramebufferName = 0;
    return DepthTexture(target);
  }
};

TEST_F(DepthOfFieldTest, FocusKeepsThePictureAndFarDepthsBlurIt) {
  ASSERT_TRUE(built_);
  auto* dof = chain_->Find<DepthOfFieldEffect>(kEffectKindDepthOfField);
  ASSERT_NE(dof, nullptr);
  ASSERT_TRUE(dof->compositeProgram);
  OnlyEnable(kEffectKindDepthOfField);
  const float n = 1.0f, f = 100000.0f;
  CameraMatrices camera;
  camera.projection = Matrix{};
  camera.projection.m[10] = (f + n) / (f - n);
  camera.projection.m[11] = 1.0f;
  camera.projection.m[14] = -2.0f * f * n / (f - n);
  camera.projection.m[15] = 0.0f;
  float z[4];
  DepthOfFieldEffect::ZBufferParams(camera.projection.m, z);
  EXPECT_NEAR(z[2], f, f * 1e-2);
  EXPECT_NEAR(z[0] / z[2], n, 1e-3);
  // Depth-buffer value of a view depth.
  auto depthOf = [&](float viewDepth) { return (n * f / viewDepth - f) / (n - f); };
  const int s = 32;
  std::vector<float> rgba;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float v = (x + y) % 2 == 0 ? 1.0f : 0.0f;
      rgba.insert(rgba.end(), {v, v, v, 1.0f});
    }
  GlTexture* scene = Scene(s, s, rgba);
  auto run = [&](float viewDepth) {
    GlTexture* depth = Depth(s, s, depthOf(viewDepth));
    RenderTarget* out = Output(s, s, 1);
    chain_->Run(*context_, out, scene, depth, Viewport{0, 0, s, s, 0.0f, 1.0f}, 0.0f, camera);
    std::vector<float> pixels(s * s * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, out->framebuffer);
    glReadPixels(0, 0, s, s, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->cache.currentFramebufferName = 0;
    return pixels;
  };
  // Focus read from the scene depth (level 0) and from the first level of
  // the minimum-depth pyramid the chain makes for it (level 1).
  for (int32_t level : {0, 1}) {
    SCOPED_TRACE(level);
    dof->settings.depthSourceLevel = level;
    // At the focal distance: unchanged.
    auto focused = run(dof->settings.focalPoint);
    EXPECT_TRUE(chain_->lastRun.copiedScene) << "depth of field asks for the scene with its depth";
    EXPECT_EQ((chain_->lastRun.requirements & kNeedsDepthMin) != 0, level == 1);
    for (int i = 0; i < s * s; ++i) ASSERT_NEAR(focused[i * 4], rgba[i * 4], 1e-3) << i;
    // Far behind it: the checkerboard is averaged towards grey.
    const float farDepth = dof->settings.focalPoint + dof->settings.farStart + dof->settings.farRange + 1000.0f;
    auto far = run(farDepth);
    int blurred = 0;
    for (int y = 4; y < s - 4; ++y)
      for (int x = 4; x < s - 4; ++x) {
        const float v = far[(y * s + x) * 4];
        if (v > 0.2f && v < 0.8f) ++blurred;
      }
    EXPECT_GT(blurred, (s - 8) * (s - 8) / 2);
    // The pyramid's levels (half and quarter size) hold the scene's depth
    // and went back to the pool.
    int pyramid = 0;
    for (const auto& entry : host_->targets.Entries()) {
      if (entry.name != "PostProcessDownsampleDepthMinRT") continue;
      EXPECT_TRUE(IsRenderTargetFree(entry.reference));
      GlTexture* levelDepth = DepthTexture(entry.reference.get());
      ASSERT_NE(levelDepth, nullptr);
      const int w = levelDepth->desc.width, h = levelDepth->desc.height;
      EXPECT_TRUE((w == s / 2 && h == s / 2) || (w == s / 4 && h == s / 4)) << w << " x " << h;
      std::vector<float> depths(static_cast<size_t>(w) * h);
      glBindFramebuffer(GL_FRAMEBUFFER, entry.reference->framebuffer);
      glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      context_->cache.currentFramebufferName = 0;
      for (float d : depths) ASSERT_NEAR(d, depthOf(farDepth), 1e-4);
      ++pyramid;
    }
    EXPECT_EQ(pyramid, level == 1 ? 2 : 0);
  }
  dof->settings.depthSourceLevel = 0;
  for (const auto& entry : host_->targets.Entries()) {
    if (entry.name.rfind("DoF", 0) == 0) { EXPECT_TRUE(IsRenderTargetFree(entry.reference)) << entry.name; }
  }
  // Without a depth texture the picture passes through unchanged.
  RenderTarget* out = Output(s, s, 1);
  chain_->Run(*context_, out, scene, nullptr, Viewport{0, 0, s, s, 0.0f, 1.0f}, 0.0f, camera);
  std::vector<float> plain(s * s * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, out->framebuffer);
  glReadPixels(0, 0, s, s, GL_RGBA, GL_FLOAT, plain.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  context_->cache.currentFramebufferName = 0;
  for (int i = 0; i < s * s; ++i) ASSERT_NEAR(plain[i * 4], rgba[i * 4], 1e-3) << i;
}

// With the near zone unblurred (switched off, or its blur program missing)
// the composite shows the source wherever nothing is far: the same pixels
// whether the near blur's unit holds nothing or a bright texture an earlier
// draw left there (an overflowed HDR texel is infinite, and 0 times infinity
// would be NaN), including after a frame that did bind the near blur there.
TEST_F(DepthOfFieldTest, AnUnblurredNearZoneNeverShowsWhatItsUnitHeld) {
  ASSERT_TRUE(built_);
  auto* dof = chain_->Find<DepthOfFieldEffect>(kEffectKindDepthOfField);
  ASSERT_NE(dof, nullptr);
  ASSERT_TRUE(dof->compositeProgram);
  ASSERT_TRUE(dof->nearBlurProgram);
  OnlyEnable(kEffectKindDepthOfField);
  const float n = 1.0f, f = 100000.0f;
  CameraMatrices camera;
  camera.projection = Matrix{};
  camera.projection.m[10] = (f + n) / (f - n);
  camera.projection.m[11] = 1.0f;
  camera.projection.m[14] = -2.0f * f * n / (f - n);
  camera.projection.m[15] = 0.0f;
  auto depthOf = [&](float viewDepth) { return (n * f / viewDepth - f) / (n - f); };
  const int s = 32;
  std::vector<float> rgba;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float v = (x + y) % 2 == 0 ? 0.75f : 0.25f;
      rgba.insert(rgba.end(), {v, v * 0.5f, 1.0f - v, 1.0f});
    }
  GlTexture* scene = Scene(s, s, rgba);
  // Everything well in front of the focal point: the near zone, were it on.
  DepthOfFieldSettings& settings = dof->settings;
  const float nearDepth = std::max(settings.focalPoint - settings.nearStart - settings.nearRange - 1.0f, 2.0f);
  ASSERT_LT(nearDepth, settings.focalPoint - settings.nearStart - settings.nearRange);
  GlTexture* depth = Depth(s, s, depthOf(nearDepth));
  const float inf = std::numeric_limits<float>::infinity();
  GlTexture* bright = Scene(s, s, std::vector<float>(static_cast<size_t>(s) * s * 4, 60000.0f));
  GlTexture* infinite = Scene(s, s, std::vector<float>(static_cast<size_t>(s) * s * 4, inf));
  auto run = [&](GlTexture* leftOnUnit) {
    RenderTarget* out = Output(s, s, 1);
    // An earlier draw's textures on every unit the composite names, the near
    // blur's among them (the state cache believes the units empty, so the
    // units the composite does bind are bound again).
    context_->cache.ApplyDefaults(true);
    for (GLenum unit = 0; unit < 8; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, leftOnUnit != nullptr ? leftOnUnit->name : 0);
      glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    chain_->Run(*context_, out, scene, depth, Viewport{0, 0, s, s, 0.0f, 1.0f}, 0.0f, camera);
    EXPECT_EQ(chain_->lastRun.executed, std::vector<int32_t>{kEffectKindDepthOfField});
    std::vector<float> pixels(s * s * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, out->framebuffer);
    glReadPixels(0, 0, s, s, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->cache.currentFramebufferName = 0;
    return pixels;
  };
  // A frame with the near blur on first: it blurs, and it leaves the
  // composite's near sampler pointing at the near blur's unit.
  settings.nearBlur = true;
  const auto blurred = run(nullptr);
  int changed = 0;
  for (int i = 0; i < s * s * 4; ++i) changed += std::fabs(blurred[i] - rgba[i]) > 1e-3f ? 1 : 0;
  EXPECT_GT(changed, 0) << "the near zone is blurred while the near blur is on";
  enum Off { kSwitchedOff, kNoBlurProgram };
  for (Off off : {kSwitchedOff, kNoBlurProgram}) {
    SCOPED_TRACE(static_cast<int>(off));
    std::shared_ptr<ShaderProgram> kept;
    if (off == kSwitchedOff) {
      settings.nearBlur = false;
    } else {
      settings.nearBlur = true;
      kept = std::move(dof->nearBlurProgram);
      dof->nearBlurProgram = nullptr;
    }
    const auto clean = run(nullptr);
    for (int i = 0; i < s * s * 4; ++i) ASSERT_NEAR(clean[i], rgba[i], 1e-4) << i;
    for (GlTexture* left : {bright, infinite}) {
      SCOPED_TRACE(left == bright ? "bright" : "infinite");
      const auto pixels = run(left);
      for (int i = 0; i < s * s * 4; ++i) ASSERT_EQ(pixels[i], clean[i]) << i;
    }
    if (kept) dof->nearBlurProgram = std::move(kept);
  }
  settings.nearBlur = false;
  // The same for the far zone without its blur program: far behind the
  // focal point the picture stays as it is, not the far target nothing drew.
  ASSERT_TRUE(settings.farBlur);
  depth = Depth(s, s, depthOf(settings.focalPoint + settings.farStart + settings.farRange + 1000.0f));
  std::shared_ptr<ShaderProgram> far = std::move(dof->farBlurProgram);
  dof->farBlurProgram = nullptr;
  const auto clean = run(nullptr);
  for (int i = 0; i < s * s * 4; ++i) ASSERT_NEAR(clean[i], rgba[i], 1e-4) << i;
  const auto left = run(bright);
  for (int i = 0; i < s * s * 4; ++i) ASSERT_EQ(left[i], clean[i]) << i;
  dof->farBlurProgram = std::move(far);
}

TEST(PostUtilities, TargetArraysAndGaussianWeights) {
  RenderTargetArray array;
  array.Resize(2);
  auto target = MakeSharedFramebuffer();
  array[0] = target;
  const auto* data = array.Data();
  EXPECT_EQ(target.use_count(), 2);
  array.Resize(2);
  EXPECT_EQ(array.Data(), data) << "the same length keeps the array";
  EXPECT_FALSE(array[0]);
  EXPECT_EQ(target.use_count(), 1);
  array.Resize(0);
  EXPECT_EQ(array.Length(), 0u);
  float w[13];
  GaussianWeights(0.0f, w);
  for (float v : w) EXPECT_FLOAT_EQ(v, 1.0f / 13.0f);
  GaussianWeights(2.0f, w);
  float sum = 0;
  for (float v : w) sum += v;
  EXPECT_NEAR(sum, 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(w[5], w[7]);
  EXPECT_GT(w[6], w[5]);
  const FloatTransition held = TimedFloat::Constant(0.55f);
  EXPECT_FLOAT_EQ(held.At(0), 0.55f);
  EXPECT_FLOAT_EQ(held.At(123456), 0.55f);
  EXPECT_FLOAT_EQ(PostChainSettings::Defaults().exposureSpeed.At(0), 0.5f);
  EXPECT_EQ(ToneMapBloomEffect::IdentityLutTexels(false).size(), 16384u);
  const auto strip = ToneMapBloomEffect::IdentityLutTexels(false);
  // Column 16 b + r, row g holds (17 r, 17 g, 17 b).
  const size_t at = (static_cast<size_t>(5) * 256 + 16 * 3 + 2) * 4;
  EXPECT_EQ(strip[at], 34);
  EXPECT_EQ(strip[at + 1], 85);
  EXPECT_EQ(strip[at + 2], 51);
  EXPECT_EQ(strip[at + 3], 255);
}
}  // namespace
}  // namespace hlx::test
