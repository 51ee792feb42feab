#include "renderer/core/SceneRenderer.h"

#include "renderer/objects/GroundVertexLayouts.h"
#include "renderer/objects/WaterRenderObject.h"
#include "renderer/passes/DepthCopyPass.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/SpritePass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/passes/SsaoBlurPass.h"
#include "renderer/passes/SunlightPass.h"
#include "renderer/passes/SunShadowCascadePass.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderFrameClock.h"
#include "render/resources/QuadIndices.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/ReflectionPass.h"
#include "renderer/views/SkyBoxMaps.h"
#include "world/mapsquare/EnvironmentRecord.h"

namespace hlx {
namespace {

// Texture-format ids (render/textures/TextureFormat.h) of the scene targets.
constexpr int kFormatRgba32f = 1;
constexpr int kFormatRgba16f = 3;
constexpr int kFormatR11fG11fB10f = 6;
constexpr int kFormatDepth32 = 12;
constexpr int kFormatDepth24Stencil8 = 14;
constexpr int kFormatDepth24 = 15;
constexpr int kFormatRgb8 = 16;
constexpr int kFormatRgb565 = 18;
constexpr int kFormatDepth16 = 22;
constexpr int kFormatR8 = 23;

// The two phases of a device reset: the GPU objects go, then are built again.
constexpr int32_t kResetReleasePhase = 0;
constexpr int32_t kResetRebuildPhase = 1;
// A sweep of the target pool that evicts every target only it holds, or
// only those idle for its limit.
constexpr bool kSweepAll = true;
constexpr bool kSweepIdle = false;

constexpr const char* kGBufferName = "GBufferNormalDepth";
constexpr const char* kForwardName = "ForwardLighting";
constexpr const char* kSsaoName = "SSAO";
// While the world loads, the frames compose the last scene image again
// without drawing it: the forward target keeps it.
constexpr RenderTargetFlags kForwardTargetFlags = RenderTargetFlags::kKeepContents;

const GpuCapabilities* Capabilities() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

GlTexture* FirstColour(RenderTarget& target) {
  return target.colourTextures.empty() ? nullptr : target.colourTextures[0];
}

void PointClamp(GlTexture* texture) {
  if (texture != nullptr && texture->name != 0) texture->ApplyNearestClampSampler();
}

// Makes `depth` the depth attachment of `target`, where the context allows
// GL calls (at once on the client's immediate main context).
void ShareDepth(RenderContext& context, const std::shared_ptr<RenderTarget>& target, GlTexture* depth) {
  if (!target) return;
  if (context.OnOwningThread()) {
    RenderTarget::AttachDepth(*target, depth, context);
    return;
  }
  std::shared_ptr<RenderTarget> keep = target;
  context.Submit([keep, depth](RenderContext& on) { RenderTarget::AttachDepth(*keep, depth, on); });
}

// The steady clock in the nanoseconds the area table keeps its times in.
int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

uint32_t SceneRenderer::WorkerCountFor(uint32_t hardwareThreads) { return std::max(2u, hardwareThreads >> 1); }

SceneRenderer::SceneRenderer(const SceneRendererSetup& setup)
    : DeviceResource(kCategory),
      // The context the renderer records on, and the archives it reads.
      renderContext(setup.renderContext),
      archiveSet(setup.archiveSet),
      // The program cache (the uniform blocks of the effects come with their own set-up).
      programCache(setup.buildTime),
      interfaceScale(setup.renderContext),
      host_(setup.host),
      cache_(setup.cache) {
  // Registered for frame ends too; the device-resource half registered above.
  if (RenderDevice* device = RenderDevice::Get()) device->AddFrameListener(this);
  for (int i = 0; i < 7; ++i) archives[i] = setup.archives[i];
  // The feature blocks of the 99 defines, with the renderer as their
  // host, and the shadow-map atlas the sun-shadow block draws into. Blocks
  // make no GPU object until their define is first switched on.
  // The secondary views' output targets come from the renderer's pool.
  viewDrawLists.targets = &rtManager;
  BuildSceneFeatureBlocks(effectDefines, *this, &viewDrawLists);
  shadowAtlas = AttachShadowMapAtlas(effectDefines, rtManager);
  // The cache binds these blocks to every program it builds again after
  // a device reset: a program linked anew has all its uniform blocks at
  // binding point 0 until they are bound.
  programCache.defines = &effectDefines.BinderTable();
  // The binding registries are sized last, from the device's limits; the
  // interface scale starts from the window it draws into.
  interfaceScale.Recompute();
  // The renderer owns its scene; the main camera starts at identity.
  sceneOwner = this;
  mainCamera.Clear();
  mainCamera.view = Matrix::kIdentity;
  mainCamera.projection = Matrix::kIdentity;
  mainCamera.viewProjection = Matrix::kIdentity;
  mainFrustum = Frustum();
  // The built-in resources' holders, set up by CreateBuiltInResources.
  waterHolder = std::make_unique<BuiltInHolder>();
  groundHolder = std::make_unique<BuiltInHolder>();
  particleHolder = std::make_unique<ParticleGeometryHolder>();
  tileHolder = std::make_unique<BuiltInHolder>();
  billboardHolder = std::make_unique<BuiltInHolder>();
  scatteringHolder = std::make_unique<ScatteringHolder>();
  probeCapture = std::make_unique<ProbeCapturePool>();
  // The secondary passes, then the batch and particle resources with the
  // static vertex layouts.
  CreateSecondaryPasses();
  batchResources = std::make_unique<BatchDrawResources>(&ParticleVertexLayout());
  FillParticleVertexLayout(*batchResources->batchLayout);
  staticLayouts[0] = std::make_unique<StaticLayoutOwner>(WaterRenderObject::FillLayout(), nullptr);
  staticLayouts[1] = std::make_unique<StaticLayoutOwner>(FillGroundVertexLayouts(), GroundPositionLayoutStorage());
  particleGeometry = std::make_unique<ParticleGeometry>(*batchResources);
  particleContext.programs = &programCache;
  particleContext.pool = &threadPool;
  particleContext.defines = &effectDefines;
  particleContext.renderContext = renderContext;
  particleContext.geometry = particleGeometry.get();
  // The first sweep of idle paged items is due five minutes from now.
  areaGroups.deadline = SteadyNowNs() + AreaGroupTable::kSweepPeriodNs;
  // The worker pool: half the machine's threads, at least two; 0 or 1
  // reported give 2.
  threadPool.Start(WorkerCountFor(setup.hardwareThreads));
  // The scene passes.
  geometryPass = std::make_unique<GeometryPass>(&rtManager);
  forwardPass = std::make_unique<ForwardPass>(&rtManager);
  forwardPass->postChain = &postChain;
  forwardPass->geometryPass = geometryPass.get();
  forwardPass->enabled = 1;
  forwardPass->SetUpRenderTargets();
  ssaoBlurPass = std::make_unique<SsaoBlurPass>();
  ssaoBlurPass->CreateDeviceObjects();
  depthCopyPass = std::make_unique<DepthCopyPass>();
  sunlightPass = std::make_unique<SunlightPass>();
  shadowCasterPass = std::make_unique<SunShadowCascadePass>(&rtManager);
  cascadeVolumePass = std::make_unique<CascadeBoundsDebugPass>(shadowAtlas.get());
  cascadeVolumePass->CreateGpuObjects();
  // Blended over the scene, tested against its depth without writing it.
  cascadeVolumePass->blend.blendEnable = true;
  cascadeVolumePass->blend.sourceColour = GL_SRC_ALPHA;
  cascadeVolumePass->blend.destinationColour = GL_ONE_MINUS_SRC_ALPHA;
  cascadeVolumePass->depthStencil.depthTest = true;
  cascadeVolumePass->depthStencil.depthWrite = false;
  spritePass = std::make_unique<SpritePass>();
  screenQuad = std::make_unique<ScreenQuadMesh>();
  modelBatches = std::make_unique<ModelBatchRenderer>(programCache, effectDefines, renderContext);
  // The texture-unit and uniform-binding registries from the device's limits.
  const GpuCapabilities* caps = Capabilities();
  textureUnits.Init(caps != nullptr ? caps->maxTextureImageUnits : 0);
  uniformBindings.Init(caps != nullptr ? caps->maxUniformBufferBindings : 0);
}

SceneRenderer::~SceneRenderer() {
  // No frame end may reach a renderer on its way out.
  if (listenerRegistered) {
    if (RenderDevice* device = RenderDevice::Get()) device->RemoveFrameListener(this);
    listenerRegistered = false;
  }
  // The preload list is written while the programs are still known.
  programCache.SavePreloadList(RenderFrameClock::Seconds());
  // The blocks give their GPU objects back and go, then the atlas they
  // drew into.
  effectDefines.ReleaseDeviceObjects();
  effectDefines.Reset();
  cascadeVolumePass.reset();  // it reads the atlas
  shadowAtlas.reset();
  // The shared render objects.
  sharedObjects.DropAll();
  // The chain's effects, programs and pooled targets.
  postChain.ReleaseResources();
  postChain.effects.clear();
  ReleaseRenderTargets();
  ReleaseBuiltInResources();
  areaGroups.ReleaseAndReorder();
  // The workers go before any member they might use.
  threadPool.Stop();
}

bool SceneRenderer::SetUp(std::shared_ptr<FileSystemSqlStore> shaderStore) {
  // The render resolution from the window, the built-in resources, the
  // scene targets, the SSAO parameters and the post-process chain.
  uint32_t width = 1;
  uint32_t height = 1;
  WindowSize(width, height);
  ComputeRenderResolution(width, height);
  const bool builtIns = CreateBuiltInResources();
  const bool targets = ConfigureRenderTargets(sampleCount);
  ssaoParams.Reset();
  const bool chain = BuildPostChain();
  // The program cache's settings node, opened even when a step above
  // failed, and the defines every frame requests.
  programCache.SetSettingsNode(std::move(shaderStore));
  EnableStandingDefines(effectDefines);
  return builtIns && targets && chain;
}

int32_t PendingSubmitStateOf(const std::vector<PendingSubmission>& pending) {
  const auto complete = [](const PendingSubmission& p) { return p.hasStatus && p.status == 1; };
  for (const PendingSubmission& p : pending) {
    if (!p.items.empty() && p.active && !complete(p)) return 1;
  }
  for (const PendingSubmission& p : pending) {
    if (!complete(p)) return 2;
  }
  return 0;
}

void EnableStandingDefines(EffectDefineSet& defines) {
  // Every world program places its geometry through the view transforms and
  // lights it by the sun, in linear space (the post chain's output curve
  // takes the image back); the graphics settings switch the rest. A lit
  // model adds the ambient and the sun's diffuse light and multiplies them
  // by its albedo, the vertex colours: without these four terms a model
  // program draws black (no light) or flat white (no colour).
  defines.Enable(kViewTransforms);
  defines.Enable(kSunlightDirectLighting);
  defines.Enable(kGammaCorrectInputs);
  defines.Enable(kAmbientLighting);
  defines.Enable(kDiffuseLighting);
  defines.Enable(kAlbedoLighting);
  defines.Enable(kVertexColour);
  // Every program text declares the viewport lookup block, and the highlight
  // outline measures its width in pixels through it. Unrequested, the block
  // has no buffer and is never bound to the programs, so they read whatever
  // the first binding holds (the view transforms: the camera's position) and
  // the outline is pushed off the screen.
  defines.Enable(kViewportlookupscale);
  // A model asks for the tint only while its tint is set (an actor's timed
  // tint, the sky's exposure); the view must let the request through, or the
  // model's program is built without it and the tint never reaches a pixel.
  defines.Enable(kTint);
  // The sky asks for its geometry to be pushed to the far plane: its box is a
  // few hundred units round the camera, and without the push the near plane
  // clips it whole.
  defines.Enable(kPushToFarplane);
}

bool SceneRenderer::BuildPostChain() {
  if (renderContext == nullptr) return false;
  return postChain.Build(*this, *renderContext);
}

// ---------------------------------------------------------------- hosts

int32_t SceneRenderer::AcquireTextureUnit(int32_t key) {
  if (key < 0) return -1;
  const uint32_t unit = textureUnits.Acquire(static_cast<uint32_t>(key));
  return unit == BindingSlotRegistry::kNoSlot || unit > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(unit);
}

uint64_t SceneRenderer::FrameTime() const { return host_ != nullptr ? host_->FrameTimeMs() : 0; }

void SceneRenderer::BindUniformBlocks(ShaderProgram& program, PipelineState&) {
  // Only blocks that passed their set-up have buffers to bind.
  for (int32_t id = 0; id < kEffectDefineCount; ++id) {
    if (!effectDefines.Validated().Has(id)) continue;
    if (UniformBlock* block = effectDefines.Block(id)) block->BindToProgram(program);
  }
}

void SceneRenderer::ApplyEnvironment(const EnvironmentTransition& record) {
  ColourRemap remaps[3];
  for (int i = 0; i < 3; ++i) {
    // An absent pair is an empty slot, whatever weight it carries.
    const EnvironmentWeight& pair = record.current[static_cast<size_t>(i)];
    remaps[i] = pair.id >= 0 ? ColourRemap{pair.id, pair.weight} : ColourRemap{};
  }
  postSettings.SetColourRemaps(remaps);
}

void SceneRenderer::StartEnvironmentExposure(const EnvironmentRecord& record, uint64_t duration, uint64_t now) {
  if (postSettings.Size() == 0) return;
  PostChainSettings chain = postSettings.Top().chain;
  FloatTransition* values[6] = {&chain.minBlackLuminance, &chain.maxWhiteLuminance, &chain.exposureKey,
                                &chain.minAutoExposure,   &chain.maxAutoExposure,   &chain.exposureSpeed};
  for (int i = 0; i < 6; ++i) {
    const float target = record.timed[i].endValue;
    if (duration == 0) {
      values[i]->Settle(target);
    } else {
      values[i]->Start(target, duration, now);
    }
  }
  chain.eyeAdaptation = record.flagD;
  postSettings.SetChainSettings(chain);
}

void SceneRenderer::ResetPostProcessSettings(PostProcessChain& chain) {
  // The bottom record is what the chain's creation chose for this device.
  PostProcessSettings bottom;
  bottom.leading = 1;  // the default record runs the world's chain as it is
  bottom.chain = chain.settings;
  bloomPossible_ = false;
  if (auto* toneMap = chain.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom)) {
    bottom.colourGrading = toneMap->settings;
    // The chain blooms by default exactly where the device can.
    bloomPossible_ = toneMap->settings.bloom;
  }
  bottom.fxaa.enabled = postAntialiasing_;
  bottom.fxaa.preset = postAntialiasingQuality_;
  bottom.colourGrading.bloom = bloom_ && bloomPossible_;
  bottom.depthOfField.enabled = depthOfField_;
  postSettings.Reset(bottom);
}

void SceneRenderer::SetPostAntialiasing(bool on) {
  postAntialiasing_ = on;
  ApplyPostSettingSwitches();
}

void SceneRenderer::SetPostAntialiasingQuality(int32_t quality) {
  postAntialiasingQuality_ = quality;
  ApplyPostSettingSwitches();
}

void SceneRenderer::SetBloom(bool on) {
  bloom_ = on;
  ApplyPostSettingSwitches();
}

void SceneRenderer::SetDepthOfField(bool on) {
  depthOfField_ = on;
  ApplyPostSettingSwitches();
}

void SceneRenderer::ApplyPostSettingSwitches() {
  // Before the chain is built there is no record: its build takes the
  // switches.
  if (postSettings.Size() == 0) return;
  PostProcessSettings bottom = postSettings.Bottom();
  const bool bloom = bloom_ && bloomPossible_;
  if (bottom.fxaa.enabled == postAntialiasing_ && bottom.fxaa.preset == postAntialiasingQuality_ &&
      bottom.colourGrading.bloom == bloom && bottom.depthOfField.enabled == depthOfField_) {
    return;
  }
  bottom.fxaa.enabled = postAntialiasing_;
  bottom.fxaa.preset = postAntialiasingQuality_;
  bottom.colourGrading.bloom = bloom;
  bottom.depthOfField.enabled = depthOfField_;
  postSettings.ReplaceBottom(bottom);
}

std::shared_ptr<GlTexture> SceneRenderer::RemapTexture(int32_t id, bool volume) {
  return host_ != nullptr ? host_->RemapTexture(id, volume) : nullptr;
}

// ---------------------------------------------------------------- device resource

void SceneRenderer::OnDeviceReset(int32_t phase) {
  if (phase == kResetReleasePhase) {
    ReleaseResources();
    return;
  }
  if (phase != kResetRebuildPhase) return;
  // The results are not tested here: a failed step leaves its part without
  // GPU objects until the next reset or resize.
  effectDefines.CreateDeviceObjects();
  CreateBuiltInResources();
  ConfigureRenderTargets(sampleCount);
  ssaoParams.Reset();
  postChain.RecreateResources();
  // The paged items are placed again on the new device: their idle sweep is
  // next due a full period from now, not by a deadline set before the reset.
  areaGroups.deadline = SteadyNowNs() + AreaGroupTable::kSweepPeriodNs;
  // The effects rebuilt their programs at their first levels: the record
  // in force picks its own again (the FXAA quality the settings chose).
  if (postSettings.Size() != 0) postSettings.Apply(postSettings.Top());
}

void SceneRenderer::ReleaseResources() {
  areaGroups.ReleaseAndReorder();
  postChain.ReleaseResources();
  ReleaseRenderTargets();
  ReleaseBuiltInResources();
  effectDefines.ReleaseDeviceObjects();
}

void SceneRenderer::HandTargetsToPasses() {
  if (geometryPass) geometryPass->gbuffer = gbufferTarget;
  if (ssaoBlurPass) {
    ssaoBlurPass->source = gbufferTarget;
    ssaoBlurPass->output = ssaoTarget;
    if (ssaoParams.enable != nullptr) ssaoBlurPass->params = &ssaoParams;
  }
  if (sunlightPass) {
    sunlightPass->source = gbufferTarget;
    sunlightPass->output = furtherTargets[1];
  }
  if (cascadeVolumePass) cascadeVolumePass->target = forwardTarget;
}

void SceneRenderer::ReleaseRenderTargets() {
  DropSecondaryPassTargets();
  // The passes' references go first, so the pool sees the targets free.
  if (geometryPass) geometryPass->gbuffer.reset();
  if (ssaoBlurPass) {
    ssaoBlurPass->source.reset();
    ssaoBlurPass->output.reset();
  }
  if (sunlightPass) {
    sunlightPass->source.reset();
    sunlightPass->output.reset();
  }
  if (forwardPass) forwardPass->sceneInput.reset();
  if (cascadeVolumePass) cascadeVolumePass->target.reset();
  rtManager.Release(furtherTargets[1]);
  rtManager.Release(gbufferTarget);
  rtManager.Release(ssaoTarget);
  rtManager.Release(forwardTarget);
  rtManager.Release(furtherTargets[0]);
  for (std::shared_ptr<RenderTarget>& target : spriteTargets) rtManager.Release(target);
  // A handle the pool does not know stays with its holder: drop it too.
  for (std::shared_ptr<RenderTarget>* handle : {&gbufferTarget, &ssaoTarget, &forwardTarget, &furtherTargets[0],
                                                &furtherTargets[1], &spriteTargets[0], &spriteTargets[1],
                                                &spriteTargets[2]}) {
    handle->reset();
  }
  rtManager.Sweep(kSweepAll);
}

void SceneRenderer::ReleaseBuiltInResources() {
  if (probeCapture) probeCapture->Release();
  if (scatteringHolder) {
    if (scatteringHolder->inUse && renderContext != nullptr) RenderContext::MarkInUse(&scatteringHolder->vertexBuffer);
    scatteringHolder->depthStencil = ScatteringHolder::DepthStencilRecord{};
    VertexBuffer::Release(scatteringHolder->vertexBuffer);
    scatteringHolder->inUse = false;
  }
  // The shared batch objects (the particle quads' indices among them); the
  // object itself stays.
  if (batchResources) batchResources->ReleaseGpuObjects();
  // The particle sets' programs and atlases, and the particle stream.
  particleContext.ReleaseSetResources();
  if (particleGeometry) {
    particleGeometry->Release();
    particleGeometry->quadIndices = nullptr;
  }
}

bool SceneRenderer::CreateBuiltInResources() {
  // Water: its four units, and the caustics unit only where its effect can be drawn at all.
  waterHolder->textureUnits.clear();
  for (uint32_t id : kWaterUnitIds) waterHolder->textureUnits.push_back(textureUnits.Acquire(id));
  const GpuCapabilities* caps = Capabilities();
  const bool causticsUsable =
      caps != nullptr && caps->hasUniformBuffers && caps->canRenderR8 && caps->shaderLevel > 2;
  if (causticsUsable) waterHolder->textureUnits.push_back(textureUnits.Acquire(kCausticsUnitId));
  // Ground, particles, tiles and billboards share two units.
  for (BuiltInHolder* holder : {groundHolder.get(), static_cast<BuiltInHolder*>(particleHolder.get()), tileHolder.get(),
                                billboardHolder.get()}) {
    holder->textureUnits = {textureUnits.Acquire(kSharedUnitIdA), textureUnits.Acquire(kSharedUnitIdB)};
  }
  // The particle quads' index buffer: four vertices and six indices a quad.
  particleHolder->vertexCapacity = ParticleGeometryHolder::kQuads * 4;
  particleHolder->indexCount = ParticleGeometryHolder::kQuads * 6;
  std::vector<uint16_t> indices;
  BuildQuadIndices(ParticleGeometryHolder::kQuads, indices);
  IndexBuffer::Release(batchResources->indexBuffer);
  const bool particleIndices = CreateIndexBuffer(batchResources->indexBuffer,
                                                 static_cast<uint32_t>(indices.size() * sizeof(uint16_t)),
                                                 indices.data(), GL_UNSIGNED_SHORT);
  // A release emptied the shared layout: the particles' is filled again.
  FillParticleVertexLayout(*batchResources->batchLayout);
  if (particleGeometry) {
    particleGeometry->quadIndices = particleIndices ? &batchResources->indexBuffer : nullptr;
    particleGeometry->atlasUnit = static_cast<int32_t>(particleHolder->textureUnits[0]);
    particleGeometry->settingsUnit = static_cast<int32_t>(particleHolder->textureUnits[1]);
  }
  // Scattering: zeroed vertices (kept across resets) and its depth-stencil state.
  if (scatteringHolder->vertexData.empty()) scatteringHolder->vertexData.assign(ScatteringHolder::kVertexBytes, 0);
  VertexBuffer::Release(scatteringHolder->vertexBuffer);
  GpuBuffer::Create(scatteringHolder->vertexBuffer, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
                    ScatteringHolder::kVertexBytes, 0, scatteringHolder->vertexData.data());
  ScatteringHolder::DepthStencilRecord& ds = scatteringHolder->depthStencil;
  ds.stencilFail = GL_KEEP;
  ds.depthFail = GL_KEEP;
  ds.pass = GL_KEEP;
  ds.function = GL_ALWAYS;
  ds.stencilEnable = 1;
  ds.depthEnable = 1;
  ds.depthValue = 1.0f;
  ds.depthFunction = GL_LEQUAL;
  ds.masks[0] = 0x00;
  ds.masks[1] = 0xFF;
  ds.masks[2] = 0xFF;
  // The probe captures' sphere, capture target and read-back sets.
  const bool probes = probeCapture->Setup();
  return particleIndices && probes;
}

// ---------------------------------------------------------------- resolution and targets

void SceneRenderer::WindowSize(uint32_t& width, uint32_t& height) const {
  int w = 1;
  int h = 1;
  RenderWindow* window = renderContext != nullptr ? renderContext->GetWindow() : nullptr;
  SDL_Window* sdl = window != nullptr ? window->GetSdlWindow() : nullptr;
  if (sdl != nullptr) SDL_GetWindowSize(sdl, &w, &h);
  width = w > 0 ? static_cast<uint32_t>(w) : 1u;
  height = h > 0 ? static_cast<uint32_t>(h) : 1u;
}

bool SceneRenderer::OnWindowResized() {
  ReleaseRenderTargets();
  uint32_t width = 1;
  uint32_t height = 1;
  WindowSize(width, height);
  ComputeRenderResolution(width, height);
  const bool targets = ConfigureRenderTargets(sampleCount);
  // A new size is a reconfiguration: the chain is built again for it.
  const bool chain = BuildPostChain();
  return targets && chain;
}

void SceneRenderer::ComputeRenderResolution(uint32_t windowWidth, uint32_t windowHeight) {
  WindowDisplaySettings settings;
  if (host_ == nullptr || !host_->DisplaySettings(settings)) {
    renderWidth = windowWidth;
    renderHeight = windowHeight;
    return;
  }
  uint32_t baseWidth = windowWidth;
  uint32_t baseHeight = windowHeight;
  if (settings.fixedSizeEnabled) {
    baseWidth = settings.fixedWidth;
    baseHeight = settings.fixedHeight;
  } else if (settings.maximumWidth != 0 && settings.maximumHeight != 0) {
    baseWidth = std::min(windowWidth, settings.maximumWidth);
    baseHeight = std::min(windowHeight, settings.maximumHeight);
  }
  // Truncated toward zero; a scale that is not a finite positive number
  // keeps the base size rather than overflowing the conversion.
  auto scaled = [&settings](uint32_t base) -> uint32_t {
    const float value = static_cast<float>(base) * settings.renderScale;
    if (!(value >= 0.0f) || value >= 4294967040.0f) return base;
    return static_cast<uint32_t>(value);
  };
  const uint32_t width = scaled(baseWidth);
  const uint32_t height = scaled(baseHeight);
  renderWidth = width != 0 ? width : windowWidth;
  renderHeight = height != 0 ? height : windowHeight;
}

bool SceneRenderer::ConfigureRenderTargets(int32_t requestedSamples) {
  const GpuCapabilities* caps = Capabilities();
  if (caps == nullptr || renderContext == nullptr) return false;
  // The lighting format: the most compact float format the device renders
  // into, else 8-bit colour.
  int lightingFormat = kFormatRgb8;
  if (caps->canRenderR11fG11fB10f) {
    lightingFormat = kFormatR11fG11fB10f;
  } else if (caps->canRenderRgba16f) {
    lightingFormat = kFormatRgba16f;
  } else if (caps->canRenderRgba32f) {
    lightingFormat = kFormatRgba32f;
  }
  // The depth formats to try, in order.
  int depthCandidates[4];
  int depthCount = 0;
  if (caps->hasDepthTexturesB) depthCandidates[depthCount++] = kFormatDepth32;
  if (caps->hasDepthStencil || caps->hasPackedDepthStencil) {
    depthCandidates[depthCount++] = kFormatDepth24;
    depthCandidates[depthCount++] = kFormatDepth24Stencil8;
  }
  depthCandidates[depthCount++] = kFormatDepth16;
  // The size.
  if (renderWidth == 0 && renderHeight == 0) return false;
  // The pool takes signed sizes; a size beyond them cannot be a target.
  if (renderWidth > 0x7FFFFFFFu || renderHeight > 0x7FFFFFFFu) return false;
  const int32_t width = static_cast<int32_t>(renderWidth);
  const int32_t height = static_cast<int32_t>(renderHeight);
  // The sample count, within the device's limits.
  int32_t samples = 1;
  if (caps->hasMultisampleTextures) {
    samples = std::min({requestedSamples, caps->maxColorTextureSamples, caps->maxDepthTextureSamples});
    if (samples < 1) samples = 1;
  }
  TextureDesc colour;
  colour.width = width;
  colour.height = height;
  colour.samples = samples;
  TextureDesc depth;
  depth.width = width;
  depth.height = height;
  depth.depth = 1;
  depth.samples = samples;
  if (caps->hasDepthTextures) {
    // The G-buffer path.
    colour.format = kFormatRgb8;
    for (int i = 0; i < depthCount && !gbufferTarget; ++i) {
      depth.format = depthCandidates[i];
      gbufferTarget = rtManager.CreateNamedRenderTarget(kGBufferName, GL_TEXTURE_2D, &colour, 1, depth,
                                                           RenderTargetFlags::kDiscardContents);
    }
    if (!gbufferTarget) {
      ReleaseRenderTargets();
      return false;
    }
    PointClamp(FirstColour(*gbufferTarget));
    PointClamp(gbufferTarget->depthTexture);
    colour.format = lightingFormat;
    TextureDesc noDepth;
    forwardTarget = rtManager.CreateNamedRenderTarget(kForwardName, GL_TEXTURE_2D, &colour, 1, noDepth,
                                                      kForwardTargetFlags);
    if (!forwardTarget) {
      ReleaseRenderTargets();
      return false;
    }
    // Both targets share one depth buffer.
    ShareDepth(*renderContext, forwardTarget, gbufferTarget->depthTexture);
    colour.samples = 1;
    colour.format = caps->canRenderR8 ? kFormatR8 : kFormatRgb565;
    ssaoTarget = rtManager.CreateNamedRenderTarget(kSsaoName, GL_TEXTURE_2D, &colour, 1, noDepth,
                                                    RenderTargetFlags::kDiscardContents);
    if (!ssaoTarget) {
      ReleaseRenderTargets();
      return false;
    }
    PointClamp(FirstColour(*ssaoTarget));
  } else {
    // Forward only, with a depth attachment of its own.
    colour.format = lightingFormat;
    for (int i = 0; i < depthCount && !forwardTarget; ++i) {
      depth.format = depthCandidates[i];
      forwardTarget = rtManager.CreateNamedRenderTarget(kForwardName, GL_TEXTURE_2D, &colour, 1, depth,
                                                        kForwardTargetFlags);
    }
    if (!forwardTarget) {
      ReleaseRenderTargets();
      return false;
    }
  }
  // The forward target is sampled point by point.
  PointClamp(FirstColour(*forwardTarget));
  PointClamp(forwardTarget->depthTexture);
  // The targets to the passes that read them, with the sample count in force.
  HandTargetsToSecondaryPasses();
  sampleCount = samples;
  HandTargetsToPasses();
  return true;
}

// ---------------------------------------------------------------- frame and tick

void SceneRenderer::OnFrameEnd() {
  frameEndCount_ += 1;
  if (renderContext == nullptr) return;
  // Query results of the shared objects still in use.
  sharedObjects.ReadPendingQueries(*renderContext);
  // The forward target follows the G-buffer's current depth texture.
  if (gbufferTarget && forwardTarget && forwardTarget->depthTexture != gbufferTarget->depthTexture) {
    ShareDepth(*renderContext, forwardTarget, gbufferTarget->depthTexture);
  }
  // Targets idle for the pool's limit go.
  rtManager.Sweep(kSweepIdle);
  // Particle vertex blocks the GPU is done with go back to their pool.
  if (particleGeometry) particleGeometry->Age();
}

void SceneRenderer::Tick() {
  tickCount_ += 1;
  // Idle paged items leave their pages.
  areaGroups.EvictIdle(SteadyNowNs());
  // The texture parameters, once their archive is local.
  if (!textureParams.Loaded() && !textureParams.Unavailable() && cache_ != nullptr) textureParams.LoadIfReady(*cache_);
  // A pending interface-size percentage.
  interfaceScale.ApplyPendingPercent();
}

}  // namespace hlx
