// The scene renderer on Mesa: its members registered with the render
// device, the scene targets at the render resolution, a window-size change,
// a device reset that gives back every GL object and the same frame pixel for
// pixel, the frame end, and the program preload list through the cache store.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cache/FileSystemStore.h"
#include "render/device/DeviceReset.h"
#include "render/gl/RenderFrameClock.h"
#include "render/passes/RenderPassBase.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/staging/ReadbackRing.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "postfx/FullScreenPass.h"
#include "postfx/PostEffects.h"
#include "lighting/blocks/FeatureIds.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/GroundVertexLayouts.h"
#include "renderer/objects/WaterRenderObject.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/ReflectionPass.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/support/FileStoreTestSupport.h"
#include "text/Renderer2D.h"

namespace hlx::test {
namespace {

constexpr uint64_t kBuild = 0x0000000065A1B2C3ull;

class SceneRendererTest : public SceneRendererGlTest {
 protected:
  void Build(std::shared_ptr<FileSystemSqlStore> store = nullptr) {
    renderer = std::make_unique<SceneRenderer>(MakeSetup(4, kBuild));
    EXPECT_TRUE(renderer->SetUp(std::move(store)));
  }

  // Whether a pool entry is the slot target of a pass's occlusion read-back.
  bool IsReadbackTarget(const GlobalRTManager::Entry& entry) const {
    const RenderPass* passes[] = {renderer->geometryPass.get(),         renderer->forwardPass.get(),
                                  renderer->occlusionDepthPass.get(),   renderer->objectHighlightPass.get(),
                                  renderer->reflectionPass.get(),       renderer->causticsPass.get()};
    for (const RenderPass* pass : passes) {
      if (pass == nullptr || pass->readbackTarget == nullptr) continue;
      for (const std::shared_ptr<RenderTarget>& target : pass->readbackTarget->framebuffers) {
        if (target == entry.reference) return true;
      }
    }
    return false;
  }
  size_t ReadbackTargets() const {
    size_t count = 0;
    for (const GlobalRTManager::Entry& entry : renderer->rtManager.Entries()) count += IsReadbackTarget(entry);
    return count;
  }

  // Targets the post-process chain keeps in the pool between frames.
  size_t ChainTargets() const {
    size_t count = 0;
    for (const GlobalRTManager::Entry& entry : renderer->rtManager.Entries()) count += entry.name.rfind("AvgLum", 0) == 0;
    return count;
  }

  // Live GL objects of each kind among the first names.
  struct Counts {
    int textures = 0, framebuffers = 0, buffers = 0, programs = 0, renderbuffers = 0;
    bool operator==(const Counts&) const = default;
  };
  static Counts CountObjects() {
    Counts c;
    for (GLuint name = 1; name < 4096; ++name) {
      c.textures += glIsTexture(name) == GL_TRUE;
      c.framebuffers += glIsFramebuffer(name) == GL_TRUE;
      c.buffers += glIsBuffer(name) == GL_TRUE;
      c.programs += glIsProgram(name) == GL_TRUE;
      c.renderbuffers += glIsRenderbuffer(name) == GL_TRUE;
    }
    return c;
  }

  // One frame: the forward scene target cleared and copied into the left
  // half, a 2-D quad drawn with a program of the renderer's cache on the
  // right, the whole window read back.
  std::vector<uint8_t> DrawFrame() {
    EXPECT_TRUE(context->BeginFrame());
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    context->cache.BindFramebuffer(nullptr);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(renderer->forwardTarget);
    if (renderer->forwardTarget) {
      RenderTarget& scene = *renderer->forwardTarget;
      context->cache.BindFramebuffer(&scene);
      glClearColor(0.75f, 0.25f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.framebuffer.load());
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, kWidth / 2, kHeight, 0, 0, kWidth / 2, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // The blit's binds went around the state cache, which still holds the
      // scene target: binding the default framebuffer through it puts both right.
      context->cache.BindFramebuffer(nullptr);
    }
    {
      Renderer2DOwner owner;
      owner.context = context;
      owner.programCache = &renderer->programCache;
      Renderer2D drawing(owner);
      EXPECT_TRUE(drawing.Setup());
      drawing.OnFrame();
      PipelineState state;
      const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
      state.GetOutput().SetViewports(&full, 1);
      drawing.PushState(state);
      state.Release();
      drawing.UpdateViewport(false);
      drawing.FillRect(40, 8, 16, 16, 0x00C000FFu, true);
      drawing.Flush();
      drawing.PopState();
    }
    glFinish();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    context->EndFrame();
    return pixels;
  }

};

TEST_F(SceneRendererTest, ConstructionRegistersTheRendererAndMakesTheSceneTargets) {
  const size_t listeners = device->FrameListenerCount();
  Build();
  EXPECT_TRUE(device->IsRegistered(renderer.get()));
  EXPECT_EQ(renderer->Category(), 2);
  EXPECT_TRUE(device->IsRegistered(&renderer->programCache));
  EXPECT_EQ(renderer->programCache.Category(), 0);
  EXPECT_TRUE(device->IsRegistered(&renderer->rtManager));
  EXPECT_TRUE(device->IsRegistered(&renderer->sharedObjects));
  EXPECT_TRUE(device->IsRegistered(&renderer->interfaceScale));
  bool listening = false;
  for (size_t i = 0; i < device->FrameListenerCount(); ++i) {
    listening = listening || device->FrameListenerAt(i) == static_cast<FrameListener*>(renderer.get());
  }
  EXPECT_TRUE(listening) << "the renderer hears every frame end";
  ASSERT_TRUE(renderer->probeCapture);
  EXPECT_NE(renderer->probeCapture->CaptureTarget(), nullptr) << "the probe captures are set up with the built-ins";
  EXPECT_EQ(renderer->threadPool.WorkerCount(), 2u);
  EXPECT_EQ(renderer->sceneOwner, renderer.get());
  for (int32_t value : renderer->clipRect) EXPECT_EQ(value, -1);

  EXPECT_EQ(renderer->renderWidth, uint32_t{kWidth});
  EXPECT_EQ(renderer->renderHeight, uint32_t{kHeight});
  EXPECT_EQ(renderer->sampleCount, 1);
  ASSERT_TRUE(renderer->gbufferTarget) << "Mesa has depth textures: the G-buffer path";
  ASSERT_TRUE(renderer->forwardTarget);
  ASSERT_TRUE(renderer->ssaoTarget);
  EXPECT_EQ(renderer->forwardTarget->depthTexture, renderer->gbufferTarget->depthTexture)
      << "the forward target shares the G-buffer's depth";
  EXPECT_EQ(renderer->forwardTarget->width, kWidth);
  std::vector<std::string> names;
  // The passes' read-back targets come from the pool too (they have their
  // own test); the others are the scene targets, then the chain's.
  const GlobalRTManager::Entry* ssaoEntry = nullptr;
  for (const GlobalRTManager::Entry& entry : renderer->rtManager.Entries()) {
    if (IsReadbackTarget(entry)) continue;
    names.push_back(entry.name);
    if (entry.name == "SSAO") ssaoEntry = &entry;
  }
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"GBufferNormalDepth", "ForwardLighting", "SSAO"}));
  for (size_t i = 3; i < names.size(); ++i) {
    EXPECT_EQ(names[i].rfind("AvgLum", 0), 0u) << "after the scene targets only the chain's luminance: " << names[i];
  }
  ASSERT_NE(ssaoEntry, nullptr);
  EXPECT_EQ(ssaoEntry->colourDesc.samples, 1);
  EXPECT_FLOAT_EQ(renderer->ssaoParams.values[0], 250.0f);

  // Built-in objects: the particle quads' indices and the scattering vertices.
  EXPECT_NE(renderer->batchResources->indexBuffer.name, 0u);
  EXPECT_EQ(renderer->batchResources->indexBuffer.size, 196596u);
  EXPECT_NE(renderer->scatteringHolder->vertexBuffer.name, 0u);
  EXPECT_EQ(renderer->groundHolder->textureUnits, renderer->tileHolder->textureUnits) << "units 13 and 14 are shared";
  EXPECT_EQ(renderer->waterHolder->textureUnits.size(), 4u + (device->capabilities.shaderLevel > 2 &&
                                                               device->capabilities.hasUniformBuffers &&
                                                               device->capabilities.canRenderR8));

  renderer.reset();
  EXPECT_EQ(device->FrameListenerCount(), listeners) << "the destructor leaves the listener list";
}

TEST_F(SceneRendererTest, RenderResolutionFollowsTheDisplaySettings) {
  Build();
  struct Case {
    WindowDisplaySettings settings;
    bool windowed;
    uint32_t window[2];
    uint32_t expected[2];
  } cases[] = {
      {{1.0f, false, 0, 0, 0, 0}, true, {1920, 1080}, {1920, 1080}},
      {{0.5f, false, 0, 0, 0, 0}, true, {1920, 1080}, {960, 540}},
      {{0.0001f, false, 0, 0, 0, 0}, true, {1920, 1080}, {1920, 1080}},  // truncates to 0: the window size
      {{1.0f, false, 0, 0, 1280, 0}, true, {1920, 1080}, {1920, 1080}},   // one maximum alone is ignored
      {{1.0f, false, 0, 0, 1280, 720}, true, {1920, 1080}, {1280, 720}},
      {{0.5f, true, 800, 600, 0, 0}, true, {1920, 1080}, {400, 300}},
      {{0.5f, false, 0, 0, 0, 0}, false, {1920, 1080}, {1920, 1080}},     // no window of the client
  };
  for (const Case& c : cases) {
    host.settings = c.settings;
    host.windowed = c.windowed;
    renderer->ComputeRenderResolution(c.window[0], c.window[1]);
    EXPECT_EQ(renderer->renderWidth, c.expected[0]);
    EXPECT_EQ(renderer->renderHeight, c.expected[1]);
  }
  renderer->renderWidth = 0;
  renderer->renderHeight = 0;
  const size_t entries = renderer->rtManager.Entries().size();
  EXPECT_FALSE(renderer->ConfigureRenderTargets(1)) << "a 0 x 0 resolution configures nothing";
  EXPECT_EQ(renderer->rtManager.Entries().size(), entries);
}

TEST_F(SceneRendererTest, AWindowSizeChangeMakesTheTargetsAgainAtTheNewSize) {
  Build();
  // Watched, not held: a held target would stay in the pool, and a freed
  // one's address may be the new target's.
  const std::weak_ptr<RenderTarget> before = renderer->forwardTarget;
  // Held, so the new effect cannot take the old one's address.
  const std::vector<std::shared_ptr<PostEffect>> effectsBefore = renderer->postChain.effects;
  const PostEffect* toneMapBefore = renderer->postChain.FindEffect(kEffectKindToneMapBloom);
  SDL_SetWindowSize(sdlWindow, 96, 48);
  device->NotifyWindowSize(96, 48);
  EXPECT_NE(renderer->postChain.FindEffect(kEffectKindToneMapBloom), toneMapBefore)
      << "the chain was built again for the new size";
  EXPECT_EQ(renderer->postChain.effects.size(), 5u);
  EXPECT_EQ(renderer->postSettings.Size(), 1u);
  ASSERT_TRUE(renderer->forwardTarget);
  ASSERT_TRUE(renderer->gbufferTarget);
  EXPECT_NE(renderer->forwardTarget, before.lock()) << "a new forward target";
  EXPECT_EQ(renderer->renderWidth, 96u);
  EXPECT_EQ(renderer->renderHeight, 48u);
  EXPECT_EQ(renderer->forwardTarget->width, 96);
  EXPECT_EQ(renderer->forwardTarget->height, 48);
  EXPECT_EQ(renderer->gbufferTarget->depthTexture->desc.width, 96);
  EXPECT_EQ(renderer->forwardTarget->depthTexture, renderer->gbufferTarget->depthTexture);
  EXPECT_EQ(renderer->rtManager.Entries().size(), 3u + ChainTargets() + ReadbackTargets())
      << "the old targets went at once";
  host.settings.renderScale = 0.5f;
  EXPECT_TRUE(renderer->OnWindowResized());
  EXPECT_EQ(renderer->forwardTarget->width, 48);
  EXPECT_EQ(renderer->forwardTarget->height, 24);
}

TEST_F(SceneRendererTest, ConstructionFillsTheFeatureBlocksAttachesTheAtlasAndBuildsThePostChain) {
  Build();
  EffectDefineSet& defines = renderer->effectDefines;
  int32_t real = 0;
  for (int32_t id = 0; id < kEffectDefineCount; ++id) real += defines.Allowed().Has(id);
  EXPECT_EQ(real, 20) << "twenty defines hold a real block";
  EXPECT_NE(defines.BlockAs<ViewTransformsBlock>(kViewTransforms), nullptr);
  EXPECT_NE(defines.BlockAs<DistanceFogBlock>(kFogDistance), nullptr);
  auto* shadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(shadows, nullptr);
  EXPECT_EQ(shadows->host, static_cast<SceneBlockHost*>(renderer.get()));
  ASSERT_TRUE(renderer->shadowAtlas);
  EXPECT_EQ(shadows->atlas, static_cast<ShadowAtlasHost*>(renderer->shadowAtlas.get()));

  // A block's texture units come from the renderer's registry, one per key.
  const int32_t unit = renderer->AcquireTextureUnit(5);
  EXPECT_GE(unit, 0);
  EXPECT_EQ(renderer->AcquireTextureUnit(5), unit);
  EXPECT_EQ(renderer->AcquireTextureUnit(-1), -1);
  host.now = 123456;
  EXPECT_EQ(renderer->FrameTime(), 123456u) << "the blocks read the client's frame clock";

  PostProcessChain& chain = renderer->postChain;
  EXPECT_EQ(chain.host, static_cast<PostProcessHost*>(renderer.get()));
  EXPECT_EQ(chain.targets, &renderer->rtManager);
  EXPECT_EQ(chain.effects.size(), 5u);
  for (int32_t kind : {kEffectKindToneMapBloom, kEffectKindFxaa, kEffectKindOutlineAndShadow,
                       kEffectKindCubemapToEquirectangular, kEffectKindDepthOfField}) {
    EXPECT_NE(chain.FindEffect(kind), nullptr) << kind;
  }
  EXPECT_EQ(renderer->postSettings.Size(), 1u) << "the chain's creation reset the settings stack";
  auto* toneMap = chain.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  ASSERT_NE(toneMap, nullptr);
  EXPECT_EQ(renderer->postSettings.Top().colourGrading.ProgramKey(), toneMap->settings.ProgramKey())
      << "the bottom record is the chain's own choice";

  // A pushed record reaches the chain; the remap table is asked of the host.
  PostProcessSettings record = renderer->postSettings.Top();
  record.fxaa.enabled = true;
  record.colourGrading.remaps[0].textureId = 77;
  renderer->postSettings.Push(record);
  EXPECT_TRUE(chain.FindEffect(kEffectKindFxaa)->enabled);
  ASSERT_FALSE(host.remapRequests.empty());
  EXPECT_EQ(host.remapRequests.back().first, 77);
  renderer->postSettings.Pop();
  EXPECT_FALSE(chain.FindEffect(kEffectKindFxaa)->enabled);
}

// The graphics settings' post-processing switches write the world's record:
// a pushed record keeps the chain until it is popped, and a rebuilt chain
// starts from the switches again.
TEST_F(SceneRendererTest, ThePostSwitchesWriteTheWorldRecordAndOutliveAChainRebuild) {
  Build();
  PostProcessChain& chain = renderer->postChain;
  PostEffect* fxaa = chain.FindEffect(kEffectKindFxaa);
  PostEffect* dof = chain.FindEffect(kEffectKindDepthOfField);
  ASSERT_TRUE(fxaa != nullptr && dof != nullptr);
  const bool bloomPossible = renderer->postSettings.Bottom().colourGrading.bloom;
  // A record pushed meanwhile (a sprite's) keeps its own effects.
  PostProcessSettings pushed = renderer->postSettings.Top();
  renderer->postSettings.Push(pushed);
  renderer->SetPostAntialiasing(true);
  renderer->SetPostAntialiasingQuality(3);
  renderer->SetDepthOfField(true);
  renderer->SetBloom(false);
  EXPECT_FALSE(fxaa->enabled);
  EXPECT_FALSE(dof->enabled);
  renderer->postSettings.Pop();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after the pop" : "after a rebuild");
    const PostProcessSettings& bottom = renderer->postSettings.Bottom();
    EXPECT_TRUE(bottom.fxaa.enabled);
    EXPECT_EQ(bottom.fxaa.preset, 3);
    EXPECT_TRUE(bottom.depthOfField.enabled);
    EXPECT_FALSE(bottom.colourGrading.bloom);
    fxaa = chain.FindEffect(kEffectKindFxaa);
    dof = chain.FindEffect(kEffectKindDepthOfField);
    EXPECT_TRUE(fxaa->enabled);
    EXPECT_EQ(static_cast<FxaaEffect*>(fxaa)->presetLevel, 3);
    EXPECT_TRUE(dof->enabled);
    EXPECT_FALSE(chain.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom)->settings.bloom);
    if (round == 0) { ASSERT_TRUE(renderer->BuildPostChain()); }
  }
  // A device reset rebuilds FXAA at the quality in force.
  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  InstallErrorCallback();
  EXPECT_EQ(static_cast<FxaaEffect*>(chain.FindEffect(kEffectKindFxaa))->presetLevel, 3);
  EXPECT_NE(static_cast<FxaaEffect*>(chain.FindEffect(kEffectKindFxaa))->program, nullptr);
  // Bloom comes back only where the device can bloom.
  renderer->SetBloom(true);
  EXPECT_EQ(renderer->postSettings.Bottom().colourGrading.bloom, bloomPossible);
}

TEST_F(SceneRendererTest, ADeviceResetGivesBackEveryObjectAndTheSameFrame) {
  Build();
  // Feature blocks with buffers, the shadow atlas at a quality level, and
  // the post chain take part in the reset.
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Enable(kViewTransforms);
  defines.Enable(kFogDistance);
  defines.Enable(kSunlightShadows);
  SetShadowQuality(defines, 1);
  ASSERT_TRUE(defines.IsEffective(kViewTransforms));
  ASSERT_TRUE(defines.IsEffective(kSunlightShadows));
  ASSERT_TRUE(renderer->shadowAtlas->Target()) << "the quality level made the atlas";
  auto* view = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->buffer.Exists());
  const std::vector<uint8_t> first = DrawFrame();
  auto pixel = [](const std::vector<uint8_t>& p, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
    return std::vector<int>{p[i], p[i + 1], p[i + 2]};
  };
  EXPECT_EQ(pixel(first, 8, 32), (std::vector<int>{191, 64, 0})) << "the scene target's colour on the left";
  EXPECT_EQ(pixel(first, 48, kHeight - 1 - 16), (std::vector<int>{0, 192, 0})) << "the 2-D quad on the right";
  EXPECT_EQ(pixel(first, 48, 2), (std::vector<int>{26, 51, 76})) << "the cleared window elsewhere";
  const Counts before = CountObjects();
  const uint32_t programs = renderer->programCache.CreatedCount();
  ASSERT_GT(programs, 0u);
  RenderTarget* forward = renderer->forwardTarget.get();

  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  InstallErrorCallback();
  EXPECT_EQ(renderer->programCache.CreatedCount(), programs) << "every program built again once";
  for (const ProgramCache::Entry& entry : renderer->programCache.Entries()) {
    if (!entry.variant) continue;
    EXPECT_EQ(glIsProgram(entry.variant->program.glName), GL_TRUE);
    EXPECT_EQ(entry.variant->blocksBound, 1);
  }
  ASSERT_TRUE(renderer->forwardTarget);
  EXPECT_NE(renderer->forwardTarget.get(), forward) << "the scene targets were made again";
  EXPECT_EQ(glIsFramebuffer(renderer->forwardTarget->framebuffer.load()), GL_TRUE);
  EXPECT_EQ(glIsBuffer(renderer->batchResources->indexBuffer.name), GL_TRUE);
  EXPECT_FLOAT_EQ(renderer->ssaoParams.values[5], 2.75f);
  EXPECT_TRUE(view->buffer.Exists()) << "the blocks made their buffers again";
  EXPECT_TRUE(defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows)->buffer.Exists());
  ASSERT_TRUE(renderer->shadowAtlas->Target()) << "the atlas made its target again";
  EXPECT_EQ(renderer->shadowAtlas->side, 2048);
  EXPECT_EQ(renderer->postChain.effects.size(), 5u) << "the chain keeps its effects";
  EXPECT_NE(renderer->postChain.gaussianBlur.program, nullptr) << "and builds its programs again";

  const std::vector<uint8_t> second = DrawFrame();
  EXPECT_EQ(CountObjects(), before);
  EXPECT_EQ(second, first) << "the frame after the reset matches the one before";
}

// A world program that reads uniform buffers of feature blocks at binding
// points other than 0: after a device reset the rebuilt program finds each
// of its blocks at the block's own binding point again, not at point 0
// (where a freshly linked program has them all, reading the view transforms
// as its sun light and fog).
TEST_F(SceneRendererTest, AfterADeviceResetACachedProgramReadsEachBlockAtItsBindingPointAgain) {
  Build();
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Enable(kFogDistance);
  ASSERT_TRUE(defines.IsEffective(kFogDistance));
  EffectMask effects;
  for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kFogDistance}) effects.Set(id);
  const std::shared_ptr<ProgramVariant> variant =
      renderer->programCache.GetProgram(static_cast<uint32_t>(ProgramKind::ModelGeometry), &defines.BinderTable(),
                                        effects, TriangleMeshVertexLayout(), 0, -1);
  ASSERT_NE(variant, nullptr);
  ASSERT_TRUE(variant->program.PrepareForUse()) << variant->program.infoLog;
  // Each active uniform block of the program by name, with its binding point.
  auto bindings = [&variant]() {
    std::map<std::string, GLint> found;
    const GLuint program = variant->program.glName;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    for (GLint i = 0; i < count; ++i) {
      char name[64] = {};
      glGetActiveUniformBlockName(program, static_cast<GLuint>(i), sizeof name, nullptr, name);
      GLint point = -1;
      glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_BINDING, &point);
      found[name] = point;
    }
    return found;
  };
  const std::map<std::string, GLint> before = bindings();
  ASSERT_EQ(before.count("Sunlight"), 1u) << "the program reads the sun light's buffer";
  EXPECT_EQ(before.at("Sunlight"), 4);
  ASSERT_EQ(before.count("DistanceFog"), 1u) << "the program reads the fog's buffer";
  EXPECT_EQ(before.at("DistanceFog"), 8);

  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  InstallErrorCallback();
  ASSERT_TRUE(variant->program.PrepareForUse()) << variant->program.infoLog;
  EXPECT_EQ(bindings(), before) << "every block at its own binding point again";
  EXPECT_EQ(variant->ready, 1) << "the rebuilt program is ready with its blocks bound";
}

TEST_F(SceneRendererTest, TheChainOutlinesAPictureTheSameWayBeforeAndAfterADeviceReset) {
  // The chain's copies draw with the process's shared copy programs, as in
  // the client.
  ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
  Build();
  constexpr int32_t kSide = 32;
  // A white square on transparent black, outlined and shadowed in red
  // through the renderer's chain, as the item icons are.
  auto outline = [this]() {
    TextureDesc colour;
    colour.width = kSide;
    colour.height = kSide;
    colour.format = 7;
    colour.levels = 1;
    std::shared_ptr<RenderTarget> picture =
        renderer->rtManager.CreateNamedRenderTarget("OutlineTestRT", GL_TEXTURE_2D, &colour, 1, TextureDesc{}, RenderTargetFlags::kDiscardContents);
    std::vector<uint8_t> texels;
    if (!picture) return texels;
    // The square goes in as texels, past any framebuffer state.
    std::vector<uint8_t> square(static_cast<size_t>(kSide) * kSide * 4, 0);
    for (int32_t y = 12; y < 20; ++y) {
      for (int32_t x = 12; x < 20; ++x) std::fill_n(square.begin() + (y * kSide + x) * 4, 4, uint8_t{255});
    }
    glBindTexture(GL_TEXTURE_2D, ColourTexture(picture.get())->name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, square.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    SpriteOutlinePass pass(renderer->postChain, renderer->postSettings);
    pass.Run(*context, *picture, 1, 0xFF0000u | ObjectSpriteRenderer::kShadowMark, nullptr);
    glFinish();
    texels.assign(static_cast<size_t>(kSide) * kSide * 4, 0);
    GlTexture* texture = ColourTexture(picture.get());
    if (texture != nullptr) {
      glBindTexture(GL_TEXTURE_2D, texture->name);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    renderer->rtManager.Release(picture);
    return texels;
  };
  auto opaque = [](const std::vector<uint8_t>& texels) {
    int32_t n = 0;
    for (size_t i = 3; i < texels.size(); i += 4) n += texels[i] == 255;
    return n;
  };
  EXPECT_TRUE(context->BeginFrame());
  const std::vector<uint8_t> first = outline();
  context->EndFrame();
  ASSERT_EQ(first.size(), static_cast<size_t>(kSide) * kSide * 4);
  EXPECT_GT(opaque(first), 64) << "the outline and shadow add opaque pixels around the square";

  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  InstallErrorCallback();
  EXPECT_TRUE(context->BeginFrame());
  const std::vector<uint8_t> second = outline();
  context->EndFrame();
  EXPECT_EQ(second, first) << "the chain's programs were made again";
  renderer.reset();
  ProgramSet::Destroy();
}

// The batch draw resources are the particles' staging array, quad indices
// and layout; they hear every frame end (retired buffers age out), survive a
// release of the GPU objects (which empties them) and serve again once the
// built-in objects are made anew. The device's listener goes with them.
TEST_F(SceneRendererTest, ThePassesReadBackTargetsComeFromTheRenderersPoolUnderTheirOcclusionNames) {
  Build();
  if (!OcclusionReadbackSupported()) GTEST_SKIP() << "no asynchronous read-back on this device";
  struct Case {
    RenderPass* pass;
    const char* firstTarget;  // the name of slot 0's target
  };
  const Case cases[] = {
      {renderer->geometryPass.get(), "GeometryOcclusion0"},
      {renderer->occlusionDepthPass.get(), "QueryOcclusion0"},
      {renderer->forwardPass.get(), "ForwardOcclusion0"},
      {renderer->objectHighlightPass.get(), "ObjectHighlightOcclusion0"},
      {renderer->reflectionPass.get(), "ReflectionOcclusion0"},
      {renderer->causticsPass.get(), "0"},  // an empty occlusion name leaves the bare index
  };
  // The pool's name of a held target (empty when the pool does not know it).
  auto poolName = [&](const std::shared_ptr<RenderTarget>& target) {
    for (const GlobalRTManager::Entry& entry : renderer->rtManager.Entries()) {
      if (entry.reference == target) return entry.name;
    }
    return std::string();
  };
  auto expectNamed = [&](const char* when) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.firstTarget) + ", " + when);
      ASSERT_NE(c.pass, nullptr);
      ASSERT_NE(c.pass->readbackTarget, nullptr);
      const ReadbackRing& ring = *c.pass->readbackTarget;
      ASSERT_FALSE(ring.framebuffers.empty());
      EXPECT_EQ(poolName(ring.framebuffers[0]), c.firstTarget);
      for (size_t i = 0; i < ring.framebuffers.size(); ++i) {
        EXPECT_EQ(poolName(ring.framebuffers[i]), OcclusionTargetName(c.pass->GetOcclusionName(), i));
        EXPECT_EQ(glIsFramebuffer(ring.framebuffers[i]->framebuffer.load()), GL_TRUE);
      }
    }
  };
  for (const Case& c : cases) {
    c.pass->SetEnabled(false);  // the forward pass starts enabled without its read-back
    c.pass->SetEnabled(true);
  }
  expectNamed("enabled");
  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  InstallErrorCallback();
  expectNamed("after a device reset");
  // A disabled pass gives its targets back to the pool, free for others.
  RenderPass& depth = *renderer->occlusionDepthPass;
  std::weak_ptr<RenderTarget> given = depth.readbackTarget->framebuffers[0];
  depth.SetEnabled(false);
  EXPECT_EQ(depth.readbackTarget, nullptr);
  EXPECT_TRUE(context->BeginFrame());
  context->EndFrame();
  device->NotifyFrameListeners();
  EXPECT_EQ(given.use_count(), 1) << "back in the pool, held by nobody else";
  bool pooled = false;
  for (const GlobalRTManager::Entry& entry : renderer->rtManager.Entries()) pooled |= entry.reference == given.lock();
  EXPECT_TRUE(pooled);
  for (const Case& c : cases) c.pass->SetEnabled(false);
}

TEST_F(SceneRendererTest, BatchDrawResourcesServeTheParticlesAndHearFrameEnds) {
  Build();
  BatchDrawResources* shared = renderer->batchResources.get();
  ASSERT_NE(shared, nullptr);
  ParticleGeometry& particles = *renderer->particleGeometry;
  EXPECT_TRUE(shared->listenerRegistered);
  EXPECT_EQ(shared->stagingCount, BatchDrawResources::kStagingVertices);
  EXPECT_EQ(particles.Staging(), reinterpret_cast<uint8_t*>(shared->staging.get()));
  EXPECT_EQ(particles.quadIndices, &shared->indexBuffer);
  EXPECT_EQ(&particles.Layout(), shared->batchLayout);
  const uint32_t key = shared->batchLayout->key;
  EXPECT_NE(key, 0u);
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(key), shared->batchLayout);

  // A buffer retired with countdown 1 goes at the second frame end.
  VertexBuffer old;
  ASSERT_TRUE(GpuBuffer::Create(old, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 64, 0, nullptr));
  const uint32_t name = old.name;
  shared->retired.Append(old, 1);
  RenderDevice::Get()->NotifyFrameListeners();
  EXPECT_EQ(shared->retired.Size(), 1u);
  RenderDevice::Get()->NotifyFrameListeners();
  EXPECT_EQ(shared->retired.Size(), 0u);
  EXPECT_EQ(glIsBuffer(name), GL_FALSE);

  renderer->ReleaseResources();
  EXPECT_EQ(renderer->batchResources.get(), shared) << "the object survives a release";
  EXPECT_EQ(shared->indexBuffer.name, 0u);
  EXPECT_EQ(shared->batchLayout->key, 0u) << "the layout was emptied";
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(key), nullptr);
  ASSERT_TRUE(renderer->CreateBuiltInResources());
  EXPECT_EQ(shared->batchLayout->key, key) << "filled again";
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(key), shared->batchLayout);
  EXPECT_EQ(glIsBuffer(shared->indexBuffer.name), GL_TRUE);
  EXPECT_EQ(particles.quadIndices, &shared->indexBuffer);
  renderer.reset();
}

TEST_F(SceneRendererTest, ReleaseTwiceThenDestroyAndOtherResetEventsDoNothing) {
  Build();
  renderer->OnDeviceReset(2);
  EXPECT_TRUE(renderer->forwardTarget);
  renderer->ReleaseResources();
  EXPECT_FALSE(renderer->forwardTarget);
  EXPECT_FALSE(renderer->gbufferTarget);
  // Only what the passes still hold stays: their read-back slots, which the
  // passes give back themselves.
  for (const GlobalRTManager::Entry& entry : renderer->rtManager.Entries()) {
    EXPECT_TRUE(IsReadbackTarget(entry)) << entry.name;
  }
  EXPECT_EQ(renderer->batchResources->indexBuffer.name, 0u);
  renderer->ReleaseResources();
  renderer->ReleaseRenderTargets();  // all handles empty: only the pool's sweep
  renderer.reset();
}

// The water and ground layouts are the process's own: a renderer fills them
// at its set-up, and its destruction empties them (and takes the ground's out
// of the layout registry) until the next renderer fills them again.
TEST_F(SceneRendererTest, TheRenderersLayoutOwnersFillAndEmptyTheWaterAndGroundLayouts) {
  Build();
  const VertexLayout* water = WaterRenderObject::FillLayout();
  const VertexLayout* ground = FillGroundVertexLayouts();
  const VertexLayout* position = GroundPositionLayoutStorage();
  const uint32_t groundKey = ground->key, positionKey = position->key;
  for (const VertexLayout* layout : {water, ground, position}) EXPECT_GT(layout->streamCount, 0);
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(groundKey), ground);
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(positionKey), position);
  renderer.reset();
  for (const VertexLayout* layout : {water, ground, position}) {
    EXPECT_EQ(layout->streamCount, 0);
    EXPECT_EQ(layout->key, 0u);
  }
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(groundKey), nullptr);
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(positionKey), nullptr);
  Build();
  EXPECT_EQ(ground->key, groundKey) << "filled again";
  EXPECT_EQ(&GroundVertexLayout(), ground);
  EXPECT_EQ(&WaterRenderObject::Layout(), water);
  EXPECT_GT(water->streamCount, 0);
  EXPECT_EQ(VertexLayoutRegistry::Instance().Find(groundKey), ground);
}

// The area table's idle sweep is first due five minutes after the renderer
// was made, and a device reset starts that period again: a deadline left from
// before the reset would sweep the items placed anew on the new device early.
TEST_F(SceneRendererTest, TheAreaTablesSweepIsDueFiveMinutesAfterTheBuildAndAgainAfterADeviceReset) {
  const auto steadyNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  constexpr int64_t kPeriod = int64_t{300} * 1000000000;
  const int64_t beforeBuild = steadyNs();
  Build();
  const int64_t built = steadyNs();
  AreaGroupTable& table = renderer->areaGroups;
  EXPECT_GE(table.deadline, beforeBuild + kPeriod);
  EXPECT_LE(table.deadline, built + kPeriod);
  // A tick before the deadline leaves it.
  const int64_t first = table.deadline;
  renderer->Tick();
  EXPECT_EQ(table.deadline, first);

  // As if the renderer had run for a while: the next sweep is due at once.
  table.deadline = beforeBuild + 1;
  const int64_t beforeReset = steadyNs();
  ASSERT_TRUE(DeviceReset(*context, context->Desc()));
  InstallErrorCallback();
  const int64_t reset = steadyNs();
  EXPECT_GE(table.deadline, beforeReset + kPeriod) << "the restore starts the period again";
  EXPECT_LE(table.deadline, reset + kPeriod);
  // Another reset event moves nothing.
  const int64_t restored = table.deadline;
  renderer->OnDeviceReset(2);
  EXPECT_EQ(table.deadline, restored);
}

TEST_F(SceneRendererTest, FrameEndKeepsTheDepthSharedAndAgesIdleTargets) {
  Build();
  TextureDesc colour;
  colour.width = 8;
  colour.height = 8;
  colour.format = 7;
  std::shared_ptr<RenderTarget> idle =
      renderer->rtManager.CreateNamedRenderTarget("Idle", GL_TEXTURE_2D, &colour, 1, TextureDesc{}, RenderTargetFlags::kDiscardContents);
  renderer->rtManager.Release(idle);
  renderer->forwardTarget->depthTexture = nullptr;
  EXPECT_TRUE(context->BeginFrame());
  context->EndFrame();
  device->NotifyFrameListeners();
  EXPECT_EQ(renderer->FrameEndCount(), 1u);
  EXPECT_EQ(renderer->forwardTarget->depthTexture, renderer->gbufferTarget->depthTexture);
  for (int i = 0; i < 4; ++i) renderer->OnFrameEnd();
  EXPECT_EQ(renderer->rtManager.Entries().size(), 3u + ChainTargets() + ReadbackTargets())
      << "the idle target went at its fifth frame end";
}

TEST_F(SceneRendererTest, ThePreloadListIsWrittenToTheStoreAndReadBackByTheNextRenderer) {
  TempStoreHome home;
  VertexAttribute attributes[2];
  VertexAttribute::Init(attributes[0], 0, "aVertexPosition2D", 14, 0, 0, 0);
  VertexAttribute::Init(attributes[1], 0, "aVertexColour", 12, 1, 0, 0);
  VertexLayout layout;
  layout.SetAttributes(attributes, 2);
  VertexLayoutRegistry::Instance().Register(layout);

  Build(FileSystemSqlStore::Acquire("ShaderManager", FolderKind::Cache, "game", false));
  ASSERT_TRUE(PumpUntil([&] { return renderer->programCache.PreloadReadsAnswered() == 1; }));
  EXPECT_TRUE(renderer->programCache.PreloadEntries().empty()) << "nothing stored yet";
  const EffectMask effects = BuildEffectMask({kEffectVertexTransforms2D, kEffectVertexColour});
  std::shared_ptr<ProgramVariant> variant = renderer->programCache.GetProgram(13, nullptr, effects, layout, 0, -1);
  ASSERT_TRUE(variant);
  RenderFrameClock::Pin(500.0f);
  variant->program.lastUse = 480.0f;  // used 20 seconds ago
  std::shared_ptr<FileSystemSqlStore> store = renderer->programCache.SettingsNode();
  renderer.reset();  // writes the list on its way
  RenderFrameClock::Unpin();
  EXPECT_TRUE(variant.use_count() == 1) << "the destructor dropped every program";
  variant.reset();

  Build(store);
  ASSERT_TRUE(PumpUntil([&] { return renderer->programCache.PreloadReadsAnswered() == 1; }));
  ASSERT_TRUE(renderer->programCache.PreloadLoaded());
  ASSERT_EQ(renderer->programCache.PreloadEntries().size(), 1u);
  EXPECT_EQ(renderer->programCache.PreloadEntries()[0].kind, 13);
  EXPECT_TRUE(renderer->programCache.PreloadEntries()[0].effects == effects);
  EXPECT_EQ(renderer->programCache.PreloadEntries()[0].layoutKey, layout.key);

  // The frame step builds it once the benchmark's end asked for the preload.
  EXPECT_FALSE(renderer->programCache.PreloadFrameStep(1.0f));
  renderer->programCache.preloadRequested = true;
  int32_t index = -1, length = -1;
  EXPECT_TRUE(renderer->programCache.PreloadProgress(index, length));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(length, 1);
  EXPECT_TRUE(renderer->programCache.PreloadFrameStep(RenderFrameClock::Seconds()));
  EXPECT_EQ(renderer->programCache.CreatedCount(), 1u);
  EXPECT_FALSE(renderer->programCache.PreloadProgress(index, length)) << "done";
  renderer.reset();
  store.reset();
  VertexLayoutRegistry::Instance().Unregister(layout);
}

TEST_F(SceneRendererTest, AStoredListOfAnotherBuildLeavesNoPreloadRecords) {
  TempStoreHome home;
  std::shared_ptr<FileSystemSqlStore> store = FileSystemSqlStore::Acquire("ShaderManager", FolderKind::Cache, "game", false);
  {
    SceneRendererSetup setup = MakeSetup(4, kBuild);
    setup.buildTime = kBuild + 1;
    SceneRenderer other(setup);
    other.SetUp(store);
    ASSERT_TRUE(PumpUntil([&] { return other.programCache.PreloadReadsAnswered() == 1; }));
  }
  Build(store);
  ASSERT_TRUE(PumpUntil([&] { return renderer->programCache.PreloadReadsAnswered() == 1; }));
  EXPECT_TRUE(renderer->programCache.PreloadEntries().empty());
  EXPECT_FALSE(renderer->programCache.PreloadLoaded()) << "another build's stamp is not accepted";
}

}  // namespace
}  // namespace hlx::test
