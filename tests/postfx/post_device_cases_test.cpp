// The chain on devices of other kinds and its smaller promises: FXAA
// compiling at every shading-language version the detection can meet, the
// 8-bit luminance storage, a device without GLSL 1.30, colour grading with
// a table of its own, the texture copy's choices, uploads of unchanged
// uniform arrays, and a rebuild after the resources were released.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

// Builds a post-process chain, runs it on small scenes and checks pixels, settings, program
// choices and GL call counts. SetUp stops short of building the chain, because some tests first
// change the device's capabilities, which have to be in place when Build reads them. The fixture
// owns the host, the chain, the scenes and the outputs, and the tests pass bare pointers to them.
// The shading-language test works across processes: it starts FxaaChild once per environment, with
// the variable below as the sign to run, and reads back the key=value lines the child prints.
constexpr const char* kFxaaChildVariable = "HLX_POSTFX_FXAA_CHILD";

// Gives the chain a pool of render targets and a frame time fixed at 0. The settings reset does
// nothing, so the tests see the values the chain and its effects set themselves.
class DeviceHost final : public PostProcessHost {
 public:
  GlobalRTManager& PostRenderTargets() override { return targets; }
  uint64_t PostFrameTime() override { return 0; }
  // No scene uniform blocks in these tests.
  void BindUniformBlocks(ShaderProgram&, PipelineState&) override {}
  void ResetPostProcessSettings(PostProcessChain&) override {}
  GlobalRTManager targets;
};

class PostDeviceTest : public GlTest {
 protected:
  // If the program set fails to build, host_ stays null. TearDown still runs then, but held_ is
  // empty, so its loop does not touch host_.
  void SetUp() override {
    GlTest::SetUp();
    context_ = &ReadyMainContext();
    SharedProgramCache::Create();
    ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
    host_ = std::make_unique<DeviceHost>();
  }
  void TearDown() override {
    // Outputs go back to the pool while the host that owns it exists. The chain goes before the
    // host it was built on, and the scene textures before the base fixture ends.
    for (auto& t : held_) host_->targets.Release(t);
    chain_.reset();
    host_.reset();
    scenes_.clear();
    ProgramSet::Destroy();
    SharedProgramCache::Destroy();
    GlTest::TearDown();
  }
  bool Build() {
    chain_ = std::make_unique<PostProcessChain>();
    return chain_->Build(*host_, *context_);
  }
  // Needs w * h * 4 floats in rgba. The texture stays in scenes_ until TearDown, so the returned
  // pointer stays valid when more scenes are added.
  GlTexture* Scene(int32_t w, int32_t h, const std::vector<float>& rgba) {
    auto texture = std::make_unique<GlTexture2D>();
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = 1;
    desc.levels = 1;
    MipLevelData level{rgba.data(), rgba.size() * sizeof(float), 0};
    EXPECT_TRUE(texture->AllocateLevels(desc, &level, level.size));
    texture->ApplySamplerIfChanged(SamplerState::PointClamp());
    scenes_.push_back(std::move(texture));
    return scenes_.back().get();
  }
  // held_ shares ownership of the target until TearDown, which keeps the returned bare pointer
  // valid for the whole test.
  RenderTarget* Output(int32_t w, int32_t h, int32_t format = 7) {
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.levels = 1;
    const TextureDesc noDepth;
    held_.push_back(host_->targets.CreateNamedRenderTarget("TestOutputRT", GL_TEXTURE_2D, &desc, 1, noDepth, RenderTargetFlags::kDiscardContents));
    return held_.back().get();
  }
  // A null target reads framebuffer 0, the back buffer. Rows come bottom first, and four bytes per
  // pixel leave no padding between rows at GL's default pack alignment.
  static std::vector<uint8_t> Read(RenderTarget* target, int32_t w, int32_t h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, target != nullptr ? target->framebuffer.load() : 0u);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }
  // A kind that no effect has switches them all off.
  void OnlyEnable(int32_t kind) {
    for (const auto& effect : chain_->effects) effect->enabled = effect->kind == kind;
  }
  std::vector<float> Uniform(int32_t w, int32_t h, float r, float g, float b) {
    std::vector<float> rgba;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 1.0f});
    return rgba;
  }

  RenderContext* context_ = nullptr;
  std::unique_ptr<DeviceHost> host_;
  std::unique_ptr<PostProcessChain> chain_;
  std::vector<std::unique_ptr<GlTexture>> scenes_;
  std::vector<std::shared_ptr<RenderTarget>> held_;
};

TEST_F(PostDeviceTest, FxaaChild) {
  if (std::getenv(kFxaaChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the version test";
  // Removes any debug callback, so that compile messages go to none; the outcome travels in the
  // printed fields instead.
  glDebugMessageCallback(nullptr, nullptr);
  const GpuCapabilities& caps = device->capabilities;
  // The minor version is padded to two digits: major 1 and minor 30 print as glsl=1.30. The parent
  // counts distinct versions by this text.
  std::printf("glsl=%d.%02d\n", caps.glslMajorVersion, caps.glslMinorVersion);
  int failed = 0;
  for (int32_t level : {0, 1, 2, 3}) {
    ShaderProgram program("fxaa");
    const std::string fragment = FxaaEffect::FragmentSource(level, caps);
    const char* attributes[] = {"aPos", "aTexCoord"};
    const bool ok = program.InitFromSource(GetSharedVertexSource(), fragment, attributes, 2, 0) &&
                    program.State() == ShaderProgram::kLinked;
    if (!ok) {
      // The running number keeps the keys apart: the first failure prints as failure0, the next as
      // failure1.
      std::printf("failure%d=level%d\n", failed++, level);
      std::fprintf(stderr, "%s\n", program.infoLog.c_str());
    }
  }
  // Printed after the loop, so its presence tells the parent that the child got through all four
  // levels.
  std::printf("failed=%d\n", failed);
  // Output to a pipe is buffered in full; flushing here gets the fields out even if the process
  // dies during teardown.
  std::fflush(stdout);
}

// A plain TEST without the fixture: the shaders are compiled in the child processes, each with the
// GL version its environment asks for.
TEST(PostFxaaVersions, FxaaCompilesAtEveryShadingLanguageVersionWithGlsl130) {
  const char* overrides[] = {
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130",
      "MESA_GL_VERSION_OVERRIDE=3.1 MESA_GLSL_VERSION_OVERRIDE=140",
      "MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150",
      "MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330",
      "MESA_GL_VERSION_OVERRIDE=4.0 MESA_GLSL_VERSION_OVERRIDE=400",
      "MESA_GL_VERSION_OVERRIDE=4.3 MESA_GLSL_VERSION_OVERRIDE=430",
      "HLX_GLSL_NATIVE=1",
  };
  std::vector<std::future<std::map<std::string, std::string>>> running;
  for (const char* environment : overrides) {
    // The async policy starts every child at once; a deferred one would wait until its get call.
    // The captured pointer refers to a string literal, so it outlives the thread.
    running.push_back(std::async(std::launch::async, [environment] {
      return RunChildTest(environment, kFxaaChildVariable, "PostDeviceTest.FxaaChild");
    }));
  }
  std::set<std::string> versions;
  for (size_t i = 0; i < running.size(); ++i) {
    const auto fields = running[i].get();
    // Guards the at calls below, which throw on an absent key. The child prints glsl before
    // failed, so finding the latter implies the former.
    ASSERT_TRUE(fields.count("failed")) << overrides[i] << ": the child reported nothing";
    EXPECT_EQ(fields.at("failed"), "0") << overrides[i] << " (GLSL " << fields.at("glsl") << ")";
    versions.insert(fields.at("glsl"));
  }
  // Seven environments must give at least five versions. If the overrides were ignored, all
  // children would report the same one and the test would prove little.
  EXPECT_GE(versions.size(), 5u);
}

TEST_F(PostDeviceTest, WithoutFloatTargetsLuminanceIsPackedIntoEightBits) {
  GpuCapabilities& caps = device->capabilities;
  // Turned off before Build, which settles the luminance format and the bloom default from these
  // flags.
  caps.canRenderRgba16f = false;
  caps.canRenderRgba32f = false;
  caps.canRenderR11fG11fB10f = false;
  ASSERT_TRUE(Build());
  ASSERT_NE(chain_->averageLuminance, nullptr);
  EXPECT_EQ(chain_->averageLuminance->format, 7);
  EXPECT_EQ(chain_->averageLuminance->encoding, 2);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  EXPECT_FALSE(tone->settings.bloom) << "no float target: no bloom by default";
  EXPECT_TRUE(tone->settings.toneMapping);
  EXPECT_EQ(tone->settings.luminanceEncoding, 2);
  // A dim scene (log luminance about -3.2) survives the packing: after a long
  // adaptation the packed adapted value is the scene's luminance.
  const float v = 0.04f;
  RenderTarget* out = Output(32, 32);
  chain_->Run(*context_, out, Scene(32, 32, Uniform(32, 32, v, v, v)), nullptr, Viewport{0, 0, 32, 32, 0.0f, 1.0f},
              1000.0f, CameraMatrices{});
  GlTexture* adapted = chain_->averageLuminance->GetAdaptedTexture();
  // The adapted value is a texture, so a temporary framebuffer is wrapped round it for
  // glReadPixels.
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, adapted->name, 0);
  uint8_t texel[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  // Alpha holds the most significant part, red the least.
  const double unpacked = texel[3] / 255.0 + texel[2] / 255.0 / 256.0 + texel[1] / 255.0 / 65536.0 +
                          texel[0] / 255.0 / 16777216.0;
  // The weights add up to 1, so this is 0.0401. The 5 percent allowance is about 0.002, half of
  // one alpha step (1/255, about 0.0039), so an alpha byte off by one fails.
  const float luminance = v * (0.2125f + 0.7154f + 0.0721f) + 0.0001f;
  EXPECT_NEAR(unpacked, luminance, luminance * 0.05)
      << int(texel[0]) << " " << int(texel[1]) << " " << int(texel[2]) << " " << int(texel[3]);
}

TEST_F(PostDeviceTest, ADeviceWithoutGlsl130NeverRunsFxaa) {
  device->capabilities.shaderLevel = 2;
  Build();
  auto* fxaa = chain_->Find<FxaaEffect>(kEffectKindFxaa);
  ASSERT_NE(fxaa, nullptr);
  // The level is recorded although no program was built for it; BuildProgram(3) below likewise
  // changes only the number.
  EXPECT_EQ(fxaa->presetLevel, 1);
  EXPECT_FALSE(fxaa->program);
  fxaa->enabled = true;
  // The enabled flag alone is not enough to make the effect active.
  EXPECT_FALSE(fxaa->IsActive());
  fxaa->BuildProgram(3);
  EXPECT_EQ(fxaa->presetLevel, 3);
  EXPECT_FALSE(fxaa->IsActive());
}

TEST_F(PostDeviceTest, ColourGradingBlendsItsTableByWeight) {
  ASSERT_TRUE(Build());
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  OnlyEnable(kEffectKindToneMapBloom);
  // With bloom, tone mapping and the display curve off, the output is the graded colour itself and
  // can be compared linearly.
  tone->settings.bloom = false;
  tone->settings.toneMapping = false;
  tone->settings.outputSrgb = false;
  tone->settings.colourCorrection = true;
  tone->settings.volumeLuts = false;
  // The slot falls back on this table once its own is gone, and a later step borrows it as the
  // slot's texture.
  tone->BuildIdentityLut();
  // An inverting table in the 2D strip form: column 16 b + r, row g.
  std::vector<uint8_t> texels(256 * 16 * 4);
  for (int g = 0; g < 16; ++g)
    for (int c = 0; c < 256; ++c) {
      uint8_t* t = &texels[(g * 256 + c) * 4];
      // 17 * 15 = 255, so sixteen steps span the full byte range. Column 50 is b = 3, r = 2 and
      // stores red 221 and blue 204.
      t[0] = static_cast<uint8_t>(255 - 17 * (c % 16));
      t[1] = static_cast<uint8_t>(255 - 17 * g);
      t[2] = static_cast<uint8_t>(255 - 17 * (c / 16));
      t[3] = 255;
    }
  auto table = std::make_shared<GlTexture2D>();
  TextureDesc desc;
  desc.width = 256;
  desc.height = 16;
  desc.format = 7;
  desc.levels = 1;
  MipLevelData level{texels.data(), texels.size(), 0};
  ASSERT_TRUE(table->AllocateLevels(desc, &level, texels.size()));
  table->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  // A weight of 0.25 leaves the other 0.75 to the ungraded colour.
  tone->settings.remaps[0] = ColourRemap{12, 0.25f};
  tone->remapTextures[0] = table;
  const float colour[3] = {0.2f, 0.6f, 0.8f};
  // Reads tone's settings as they stand at each call, so the steps below change one thing and run
  // again.
  auto run = [&] {
    RenderTarget* out = Output(8, 8);
    chain_->Run(*context_, out, Scene(8, 8, Uniform(8, 8, colour[0], colour[1], colour[2])), nullptr,
                Viewport{0, 0, 8, 8, 0.0f, 1.0f}, 0.0f, CameraMatrices{});
    return Read(out, 8, 8);
  };
  auto graded = run();
  for (int c = 0; c < 3; ++c) {
    // Red 0.2 becomes 0.15 + 0.2 = 0.35, about 89 of 255. Without grading it would be 51, well
    // outside the allowance of 4.
    const float expected = 0.75f * colour[c] + 0.25f * (1.0f - colour[c]);
    EXPECT_NEAR(graded[c], expected * 255.0f, 4.0) << c;
  }
  // Looks for the define in the source that the current settings would produce; nothing is drawn
  // or compiled.
  const auto correcting = [&] {
    return ToneMapBloomEffect::CompositeSource(tone->CompositeSettings()).find("#define COLOUR_CORRECTION_ENABLED") !=
           std::string::npos;
  };
  EXPECT_TRUE(correcting());
  // A slot whose table is not loaded reads the identity table: the colour
  // comes out as it went in, and the program leaves the lookup out.
  tone->remapTextures[0].reset();
  EXPECT_FALSE(correcting());
  auto identity = run();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(identity[c], colour[c] * 255.0f, 4.0) << c;
  // What the left-out lookup would have given: the identity table loaded as
  // the slot's own, looked up.
  tone->remapTextures[0] = std::shared_ptr<GlTexture>(tone->identityLut.get(), [](GlTexture*) {});
  // The slot's deleter does nothing, so identityLut remains the only owner and reassigning the
  // slot does not free the texture.
  EXPECT_TRUE(correcting());
  auto lookedUp = run();
  // The two pictures agree to within one byte step, which is what justifies leaving the lookup
  // out.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(identity[c], lookedUp[c], 1.0) << c;
  // Forced identity tables leave it out too.
  tone->remapTextures[0] = table;
  tone->settings.identityLuts = true;
  EXPECT_FALSE(correcting());
  tone->settings.identityLuts = false;
  // A table without weight adds nothing; one with weight is looked up.
  tone->settings.remaps[0].weight = 0.0f;
  EXPECT_FALSE(correcting());
  // The weight is restored first, so the final check depends on colourCorrection alone.
  tone->settings.remaps[0].weight = 0.25f;
  EXPECT_TRUE(correcting());
  tone->settings.colourCorrection = false;
  EXPECT_FALSE(correcting());
}

TEST_F(PostDeviceTest, TheTextureCopyChoosesByDestination) {
  ASSERT_TRUE(Build());
  GlTexture* scene = Scene(4, 4, Uniform(4, 4, 1.0f, 0.5f, 0.0f));
  // A null destination without a viewport covers the whole back buffer.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Cleared to zero, so the values read back below can only come from the copy.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // The raw bind above went round the state cache; without this line the cache could hold another
  // name and misjudge which framebuffer is bound.
  context_->cache.currentFramebufferName = 0;
  ASSERT_TRUE(chain_->blit.Draw(*context_, chain_->quad.get(), nullptr, scene, SamplerState::PointClamp(), nullptr));
  const auto back = Read(nullptr, kWidth, kHeight);
  // First and last pixel are opposite corners, which shows that the 4 x 4 scene was stretched over
  // the whole back buffer.
  for (int i : {0, (kWidth * kHeight - 1)}) {
    EXPECT_EQ(back[i * 4], 255);
    EXPECT_NEAR(back[i * 4 + 1], 128, 1);
  }
  // A depth texture into a target without depth is copied as colour.
  TextureDesc colour;
  colour.width = 4;
  colour.height = 4;
  colour.format = 7;
  colour.levels = 1;
  TextureDesc depth = colour;
  // Same size as the colour part; only the format differs.
  depth.format = 22;
  held_.push_back(host_->targets.CreateNamedRenderTarget("TestDepthRT", GL_TEXTURE_2D, &colour, 1, depth, RenderTargetFlags::kDiscardContents));
  RenderTarget* withDepth = held_.back().get();
  glBindFramebuffer(GL_FRAMEBUFFER, withDepth->framebuffer);
  // With the mask off the clear would leave the depth undefined rather than 0.25.
  glDepthMask(GL_TRUE);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  context_->cache.currentFramebufferName = 0;
  RenderTarget* plain = Output(4, 4);
  ASSERT_TRUE(chain_->blit.Draw(*context_, chain_->quad.get(), plain, DepthTexture(withDepth),
                                SamplerState::PointClamp(), nullptr));
  const auto copied = Read(plain, 4, 4);
  // 0.25 * 255 is 63.75, which rounds to 64.
  EXPECT_NEAR(copied[0], 64, 2) << "depth 0.25 read as red";
}

TEST_F(PostDeviceTest, AnUnchangedUniformArrayIsUploadedOnce) {
  ASSERT_TRUE(Build());
  ShaderProgram& program = *chain_->gaussianBlur.program;
  const int32_t location = RenderContext::FindUniform(program, "uSampleOffsetsWeights");
  // A location of -1 uploads nothing, as the last check shows, so the counts below mean something
  // only for a uniform that exists.
  ASSERT_GE(location, 0);
  std::vector<float> values(13 * 4, 0.5f);
  // Installed after Build, so the uploads made while building are not counted.
  GlCallCounter::Install();
  SetUniformVec4Array(program, location, 13, values.data());
  SetUniformVec4Array(program, location, 13, values.data());
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Uniform4fv), 1u);
  // Changes one float of the 52, the last component of the second vector; that is enough for the
  // array to be sent again.
  values[7] = 0.25f;
  SetUniformVec4Array(program, location, 13, values.data());
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Uniform4fv), 2u);
  SetUniformVec4Array(program, -1, 13, values.data());
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::Uniform4fv), 2u);
  // Only EXPECT checks stand between Install and this line, so it is reached even when a count is
  // wrong.
  GlCallCounter::Uninstall();
}

TEST_F(PostDeviceTest, ReleasedResourcesComeBackWithTheNextBuild) {
  ASSERT_TRUE(Build());
  chain_->ReleaseResources();
  EXPECT_FALSE(chain_->gaussianBlur.program);
  EXPECT_FALSE(chain_->Find<FxaaEffect>(kEffectKindFxaa)->program);
  // After the release no pool entry may still be in use, whichever effect asked for it.
  for (const auto& entry : host_->targets.Entries()) EXPECT_TRUE(IsRenderTargetFree(entry.reference)) << entry.name;
  ASSERT_TRUE(chain_->Build(*host_, *context_));
  // Rebuilding the same chain object gives five effects again, not a second set added to the
  // first.
  EXPECT_EQ(chain_->effects.size(), 5u);
  OnlyEnable(kEffectKindToneMapBloom);
  auto* tone = chain_->Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  tone->settings.toneMapping = false;
  tone->settings.bloom = false;
  tone->settings.colourCorrection = false;
  RenderTarget* out = Output(8, 8);
  chain_->Run(*context_, out, Scene(8, 8, Uniform(8, 8, 0.25f, 0.25f, 0.25f)), nullptr, Viewport{0, 0, 8, 8, 0.0f, 1.0f},
              0.0f, CameraMatrices{});
  // The display curve is a square root: 0.25 becomes 0.5, which is 127.5 of 255.
  EXPECT_NEAR(Read(out, 8, 8)[0], 128, 1);
  // Without an average-luminance stage tone mapping asks for it in vain: no
  // luminance pass, the downsample is still made.
  chain_->averageLuminance.reset();
  tone->settings.toneMapping = true;
  chain_->Run(*context_, out, Scene(8, 8, Uniform(8, 8, 0.25f, 0.25f, 0.25f)), nullptr, Viewport{0, 0, 8, 8, 0.0f, 1.0f},
              0.0f, CameraMatrices{});
  EXPECT_TRUE(chain_->lastRun.requirements & kNeedsDownsample);
  // The effect still runs without a luminance stage; lastRun describes the latest Run only.
  EXPECT_EQ(chain_->lastRun.executed, std::vector<int32_t>{kEffectKindToneMapBloom});
}

}  // namespace
}  // namespace hlx::test
