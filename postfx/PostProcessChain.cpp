/*
 * Builds the post-processing stages and drives one scene image through them. Build has to come
 * before Run, since Run returns at once while no target manager is known. A run collects what the
 * active effects need, fills the shared intermediates, then hands the image from effect to effect
 * through two work targets that swap roles after each step. Effects are passed the chain itself
 * and can read its luminance stage and downsample targets, so these stay in place until
 * ReturnTargets. ReleaseResources drops GPU objects but keeps the effect list and the settings,
 * which is what RecreateResources builds on.
 */
#include "postfx/PostProcessChain.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

#include "postfx/PostEffects.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/programs/CopyShaderSet.h"
#include "render/resources/RendererConstants.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

constexpr int32_t kDepthPyramidFormat = 22;  // 16-bit depth

// Takes a single-level work target with the size and format of `colour`. It gets a depth
// attachment only when `depth` is given; otherwise the depth description stays at its defaults.
// The contents are not kept from an earlier use, so a pass must write the target before another
// reads it.
std::shared_ptr<RenderTarget> AcquireWork(GlobalRTManager& targets, const char* name, const GlTexture& colour,
                                          const GlTexture* depth) {
  TextureDesc desc;
  desc.width = colour.desc.width;
  desc.height = colour.desc.height;
  desc.format = colour.desc.format;
  desc.levels = 1;
  TextureDesc depthDesc;
  if (depth != nullptr) {
    depthDesc.width = depth->desc.width;
    depthDesc.height = depth->desc.height;
    depthDesc.format = depth->desc.format;
    depthDesc.levels = 1;
  }
  std::shared_ptr<RenderTarget> target = targets.CreateNamedRenderTarget(name, GL_TEXTURE_2D, &desc, 1, depthDesc,
                                                                                RenderTargetFlags::kDiscardContents);
  // Run dereferences the colour texture of a work target, so a target without one is handed back
  // here.
  if (target && ColourTexture(target.get()) == nullptr) targets.Release(target);
  return target;
}

// The quad uploads when it is made, so it is made with the chain's programs.
void EnsureQuad(std::unique_ptr<ScreenQuadMesh>& quad) {
  // ReleaseResources calls Release on the mesh but keeps the object, so a later Build or
  // RecreateResources finds it here and revives it instead of allocating another.
  if (quad) {
    quad->Ensure();
  } else {
    quad = std::make_unique<ScreenQuadMesh>();
  }
}

}  // namespace

PostChainSettings PostChainSettings::Defaults() {
  PostChainSettings s;
  s.minBlackLuminance = TimedFloat::Constant(0.01f);
  s.maxWhiteLuminance = TimedFloat::Constant(kDefaultWhiteLuminance);
  s.exposureKey = TimedFloat::Constant(0.55f);
  s.minAutoExposure = TimedFloat::Constant(0.0f);
  s.maxAutoExposure = TimedFloat::Constant(3.0f);
  s.exposureSpeed = TimedFloat::Constant(0.5f);
  s.eyeAdaptation = true;
  return s;
}

PostProcessChain::PostProcessChain() : settings(PostChainSettings::Defaults()) {}

PostProcessChain::~PostProcessChain() { ReleaseResources(); }

// Before the first Build there is no host and so no clock; time 0 is used then.
float PostProcessChain::ValueNow(const FloatTransition& value) const {
  return value.At(host != nullptr ? host->PostFrameTime() : 0);
}

// Put together anew for each use, because Run replaces the context and the quad is only borrowed
// from the chain. A copy should not be kept beyond the pass it was made for.
BlurServices PostProcessChain::Services() const {
  BlurServices services;
  services.context = context;
  services.targets = targets;
  services.quad = quad.get();
  services.binder = host;
  return services;
}

bool PostProcessChain::Build(PostProcessHost& buildHost, RenderContext& buildContext) {
  host = &buildHost;
  context = &buildContext;
  targets = &buildHost.PostRenderTargets();
  RenderDevice* device = RenderDevice::Get();
  static const GpuCapabilities kNone;
  const GpuCapabilities& caps = device != nullptr ? device->capabilities : kNone;
  // The old effects go first: their programs and targets return to the pools.
  for (const auto& effect : effects) effect->ReleasePrograms();
  // AddEffect recognises duplicates by pointer, so the new objects would join the old ones if the
  // list were not emptied first. Effects added by a caller go as well.
  effects.clear();
  // 1. Average luminance.
  if (averageLuminance) averageLuminance->ReleaseResources();
  averageLuminance = std::make_unique<AverageLuminance>(*targets);
  // A stage that cannot be created is dropped without changing the return value. The null pointer
  // is then what switches tone mapping and bloom off further down.
  if (!averageLuminance->Create(caps)) averageLuminance.reset();
  // 2. The chain's programs.
  EnsureQuad(quad);
  // In the lines that follow, the call stands to the left of `&&` so that it still runs after an
  // earlier failure. With `ok` first, short-circuiting would leave the remaining programs unbuilt.
  bool ok = gaussianBlur.CreatePrograms();
  ok = kawaseBlur.CreatePrograms() && ok;
  ok = dualFilteringBlur.CreatePrograms() && ok;
  ok = depthDownsample.CreatePrograms() && ok;
  // 3. Tone mapping with bloom and colour grading.
  auto toneMap = std::make_shared<ToneMapBloomEffect>();
  toneMap->targets = targets;
  // Set before CreatePrograms, which already depends on both values: volumeLuts decides the shape
  // of the identity table and a shader define, and the luminance encoding changes the generated
  // shader text.
  toneMap->settings.volumeLuts = caps.hasTexture3D;
  if (averageLuminance) toneMap->settings.luminanceEncoding = averageLuminance->encoding;
  ok = toneMap->CreatePrograms() && ok;
  toneMap->enabled = true;
  // 4. FXAA at level 1.
  auto fxaa = std::make_shared<FxaaEffect>();
  ok = fxaa->CreatePrograms() && ok;
  fxaa->enabled = false;
  // 5. Outline, cube map, depth of field.
  auto outline = std::make_shared<OutlineAndShadowEffect>();
  auto cube = std::make_shared<CubemapToEquirectangularEffect>();
  auto dof = std::make_shared<DepthOfFieldEffect>();
  dof->targets = targets;
  for (PostEffect* effect : std::initializer_list<PostEffect*>{outline.get(), cube.get(), dof.get()}) {
    ok = effect->CreatePrograms() && ok;
    effect->enabled = false;
  }
  // 6. The run order comes from the orders: cube map, depth of field, tone
  // map, FXAA, outline.
  AddEffect(toneMap);
  AddEffect(fxaa);
  AddEffect(outline);
  AddEffect(cube);
  AddEffect(dof);
  // 7. The default record.
  settings = PostChainSettings::Defaults();
  // One renderable float format is enough for bloom, but it also needs the luminance stage; tone
  // mapping needs the stage alone. Changing these switches after CreatePrograms is possible
  // because the effect fetches a program variant by its settings when it draws.
  const bool floatTargets = caps.canRenderRgba16f || caps.canRenderRgba32f || caps.canRenderR11fG11fB10f;
  toneMap->settings.toneMapping = averageLuminance != nullptr;
  toneMap->settings.bloom = averageLuminance != nullptr && floatTargets;
  // Comes last, when the effect list and the settings are complete, because the host applies its
  // default record to the chain during this call.
  buildHost.ResetPostProcessSettings(*this);
  return ok;
}

void PostProcessChain::AddEffect(const std::shared_ptr<PostEffect>& effect) {
  if (!effect) return;
  // Identity is the pointer, not the kind: two objects of one kind can both be in the list, and
  // FindEffect then returns the one that runs first.
  if (std::find(effects.begin(), effects.end(), effect) != effects.end()) return;
  effects.push_back(effect);
  // Sorting happens only here, so an effect whose `order` changes later keeps its place until the
  // next AddEffect. Orders 1, 3, 2 end up as 3, 2, 1.
  std::stable_sort(effects.begin(), effects.end(),
                   [](const std::shared_ptr<PostEffect>& a, const std::shared_ptr<PostEffect>& b) {
                     return a->order > b->order;
                   });
}

// Disabled effects are found too, which lets callers switch them on.
PostEffect* PostProcessChain::FindEffect(int32_t kind) const {
  for (const auto& effect : effects) {
    if (effect->kind == kind) return effect.get();
  }
  return nullptr;
}

uint32_t PostProcessChain::ActiveRequirements() const {
  uint32_t needs = 0;
  for (const auto& effect : effects) {
    if (effect->IsActive()) needs |= effect->GetRequirements();
  }
  // The luminance stage reads the second downsample level, and the pyramids start from the depth
  // copied into the source work target. With tone mapping as the one active need, for example,
  // kNeedsAverageLuminance turns into that bit plus kNeedsDownsample.
  if ((needs & kNeedsAverageLuminance) != 0) needs |= kNeedsDownsample;
  if ((needs & (kNeedsDepthMin | kNeedsDepthMax)) != 0) needs |= kNeedsDepth;
  return needs;
}

// The wrapper is a framebuffer to which a scene texture is attached when it has to be copied from.
// It is kept between runs and made again only when it is missing or has no framebuffer. Creation
// can fail, so callers test the framebuffer afterwards.
void PostProcessChain::CreateResolveTarget(RenderContext& runContext) {
  if (resolveTarget && resolveTarget->framebuffer != 0) return;
  resolveTarget = MakeSharedFramebuffer();
  RenderTarget* raw = resolveTarget.get();
  RenderCommandClosure closure;
  // The closure holds a raw pointer, so resolveTarget must keep the object alive until the closure
  // has run.
  MakeRenderClosure(closure, [raw](RenderContext&) {
    if (raw->CreateFramebuffer(1, 1)) raw->created = true;
  });
  runContext.RunOnRenderThread(closure, false);
}

void PostProcessChain::Run(RenderContext& runContext, RenderTarget* output, GlTexture* sceneColour,
                           GlTexture* sceneDepth, const Viewport& viewport, float timeDelta,
                           const CameraMatrices& view) {
  // A fresh record that keeps the storage of the executed list.
  std::vector<int32_t> executed = std::move(lastRun.executed);
  executed.clear();
  lastRun = RunRecord{};
  lastRun.executed = std::move(executed);
  // Placed after the record is reset, so that a run stopping here leaves an empty record and not
  // the previous run's.
  if (sceneColour == nullptr || targets == nullptr) return;
  context = &runContext;
  // 1. The view's camera.
  camera = view;
  // 2. Nothing enabled: one colour copy of the scene.
  const bool anyEnabled =
      std::any_of(effects.begin(), effects.end(), [](const std::shared_ptr<PostEffect>& e) { return e->enabled; });
  if (!anyEnabled) {
    GlTexture* outputColour = ColourTexture(output);
    // An output without a colour texture has no format to compare and takes the image copy.
    if (outputColour != nullptr && outputColour->desc.format != sceneColour->desc.format) {
      // An image copy cannot change the format (a float scene into an 8-bit
      // output): draw the copy instead.
      blit.Draw(runContext, quad.get(), output, sceneColour, SamplerState::PointClamp(), &viewport);
    } else {
      CreateResolveTarget(runContext);
      if (!resolveTarget || resolveTarget->framebuffer == 0) return;
      AttachColourTexture(runContext, *resolveTarget, sceneColour);
      runContext.SetFramebuffer(resolveTarget.get());
      runContext.CopyToRenderTarget(output, kCopyColour);
      runContext.RestoreDefaultFramebuffer();
      // The wrapper outlives the run, so it must not stay attached to the caller's texture.
      DetachTextures(runContext, *resolveTarget);
    }
    lastRun.blitOnly = true;
    return;
  }
  // 3. What the active effects need.
  uint32_t needs = ActiveRequirements();
  // Recorded before the depth bits are removed: it tells what the effects asked for, even when no
  // scene depth was supplied.
  lastRun.requirements = needs;
  // Without scene depth the effects still run; they are handed a null depth texture.
  if (sceneDepth == nullptr) needs &= ~(kNeedsDepth | kNeedsDepthMin | kNeedsDepthMax);
  // 4. The work targets.
  source = AcquireWork(*targets, "PostProcessEffectSrcRT", *sceneColour, (needs & kNeedsDepth) ? sceneDepth : nullptr);
  destination =
      AcquireWork(*targets, "PostProcessEffectDstRT", *sceneColour, (needs & kNeedsDepth) ? sceneDepth : nullptr);
  // 5. The resolve wrapper.
  CreateResolveTarget(runContext);
  const BlurServices services = Services();
  // 6. Half and quarter copies.
  if (needs & kNeedsDownsample) {
    downsampleTargets.Resize(2);
    int32_t w = sceneColour->desc.width;
    int32_t h = sceneColour->desc.height;
    static const char* kNames[2] = {"PostProcessDownsampleRT0", "PostProcessDownsampleRT1"};
    for (int level = 0; level < 2; ++level) {
      // Each level halves the one before, rounding down and stopping at 1: 1920x1080 gives 960x540
      // and 480x270, while a width of 1 would shift to 0 without the clamp.
      w = std::max(w >> 1, 1);
      h = std::max(h >> 1, 1);
      TextureDesc desc;
      desc.width = w;
      desc.height = h;
      desc.format = sceneColour->desc.format;
      desc.levels = 1;
      const TextureDesc noDepth;
      downsampleTargets[level] = targets->CreateNamedRenderTarget(kNames[level], GL_TEXTURE_2D, &desc, 1, noDepth,
                                                                    RenderTargetFlags::kDiscardContents);
    }
  }
  // 7. Depth pyramids.
  if (needs & (kNeedsDepthMin | kNeedsDepthMax)) {
    depthMinTargets.Resize(2);
    depthMaxTargets.Resize(2);
    int32_t w = sceneDepth->desc.width;
    int32_t h = sceneDepth->desc.height;
    for (int level = 0; level < 2; ++level) {
      w = std::max(w >> 1, 1);
      h = std::max(h >> 1, 1);
      // These targets hold depth alone: the colour count passed below is 0, and this description
      // only supplies the size.
      TextureDesc noColour;
      noColour.width = w;
      noColour.height = h;
      TextureDesc depthDesc;
      depthDesc.width = w;
      depthDesc.height = h;
      depthDesc.format = kDepthPyramidFormat;
      depthDesc.levels = 1;
      if (needs & kNeedsDepthMin) {
        depthMinTargets[level] = targets->CreateNamedRenderTarget("PostProcessDownsampleDepthMinRT", GL_TEXTURE_2D,
                                                                  &noColour, 0, depthDesc, RenderTargetFlags::kDiscardContents);
      }
      if (needs & kNeedsDepthMax) {
        depthMaxTargets[level] = targets->CreateNamedRenderTarget("PostProcessDownsampleDepthMaxRT", GL_TEXTURE_2D,
                                                                  &noColour, 0, depthDesc, RenderTargetFlags::kDiscardContents);
      }
    }
  }
  // 8. The scene into the source work target when needed.
  GlTexture* firstSource = sceneColour;
  GlTexture* depth = nullptr;
  // Either sign is enough. A multisampled texture cannot be read through an ordinary 2D sampler,
  // so it has to be resolved into the single-sampled work target first.
  const bool multisampled = sceneColour->desc.samples >= 2 || sceneColour->target == GL_TEXTURE_2D_MULTISAMPLE;
  // A single-sampled scene with no depth need is read directly, which saves a full-size copy.
  if (source && resolveTarget && resolveTarget->framebuffer != 0 && ((needs & kNeedsDepth) || multisampled)) {
    AttachColourTexture(runContext, *resolveTarget, sceneColour);
    uint32_t mask = kCopyColour;
    if (needs & kNeedsDepth) {
      AttachDepthTexture(runContext, *resolveTarget, sceneDepth);
      mask |= kCopyDepth;
    }
    runContext.SetFramebuffer(resolveTarget.get());
    runContext.CopyToRenderTarget(source.get(), mask);
    runContext.RestoreDefaultFramebuffer();
    firstSource = ColourTexture(source.get());
    // Depth reaches the pyramids and the effects only through this copy; without it the pointer
    // stays null.
    if (needs & kNeedsDepth) depth = DepthTexture(source.get());
    lastRun.copiedScene = true;
  }
  // 9. The downsample levels.
  if ((needs & kNeedsDownsample) && downsampleTargets[0] && downsampleTargets[1]) {
    const SamplerState& filtered = GetSamplerPreset(kPresetTrilinearClamp);
    // At exactly half size, the centre of an output pixel falls on the corner shared by four
    // source texels (pixel 0 at 0.5 lands on 1.0, between centres 0.5 and 1.5), so one filtered
    // read averages all four. The second level is drawn from the first for the same reason.
    blit.Draw(runContext, quad.get(), downsampleTargets[0].get(), firstSource, filtered, nullptr);
    blit.Draw(runContext, quad.get(), downsampleTargets[1].get(), ColourTexture(downsampleTargets[0].get()), filtered,
              nullptr);
  }
  // 10. Depth pyramids.
  if ((needs & kNeedsDepthMin) && depth != nullptr) depthDownsample.Run(services, depthMinTargets, depth, 2, false);
  if ((needs & kNeedsDepthMax) && depth != nullptr) depthDownsample.Run(services, depthMaxTargets, depth, 2, true);
  // 11. Average luminance and adaptation on the quarter-size copy.
  if ((needs & kNeedsAverageLuminance) && averageLuminance && downsampleTargets.Length() >= 2 &&
      downsampleTargets[1]) {
    // Runs before the effects because tone mapping reads its result. It measures the scene before
    // any effect has changed it.
    averageLuminance->Run(*this, ColourTexture(downsampleTargets[1].get()), timeDelta,
                          ValueNow(settings.exposureSpeed));
  }
  // 12. The effects; the last active one writes the output.
  std::vector<PostEffect*>& active = activeEffects_;
  // The pointers are owned by `effects`, so no effect may leave that list while the loop below
  // runs.
  active.clear();
  for (const auto& effect : effects) {
    if (effect->IsActive()) active.push_back(effect.get());
  }
  GlTexture* current = firstSource;
  for (size_t i = 0; i < active.size(); ++i) {
    // With effects A, B and C, A reads the scene and writes a work target, B reads that and writes
    // the other one, and C writes the output. A lone effect goes straight from the scene to the
    // output.
    const bool last = i + 1 == active.size();
    if (last) {
      active[i]->Execute(runContext, output, current, depth, viewport, *this);
    } else {
      if (!destination || !source) break;  // no work target: nothing to ping-pong through
      GlTexture* into = ColourTexture(destination.get());
      // Intermediate steps cover the whole work target. The caller's viewport applies to the last
      // step alone, so its offset is not applied more than once.
      const Viewport whole{0, 0, static_cast<int32_t>(into->desc.width), static_cast<int32_t>(into->desc.height), 0.0f,
                           1.0f};
      active[i]->Execute(runContext, destination.get(), current, depth, whole, *this);
      // The second step writes into the former source, so a scene colour copied there is gone from
      // then on; effects should use the texture they are given.
      std::swap(source, destination);
      current = ColourTexture(source.get());
    }
    lastRun.executed.push_back(active[i]->kind);
  }
  // 13. Everything back to the pool.
  ReturnTargets();
  // The scene copy above leaves the caller's textures attached to the wrapper; they are taken off
  // here.
  if (resolveTarget && (resolveTarget->mainColourTextures.size() || resolveTarget->mainDepthTexture)) {
    DetachTextures(runContext, *resolveTarget);
  }
}

// Also reached from ReleaseResources and the destructor, possibly before any Build or Run. Slots
// can be empty then, so Release has to accept an empty pointer.
void PostProcessChain::ReturnTargets() {
  if (targets == nullptr) return;
  for (RenderTargetArray* array : {&downsampleTargets, &depthMinTargets, &depthMaxTargets}) {
    for (uint64_t i = 0; i < array->Length(); ++i) targets->Release((*array)[i]);
  }
  targets->Release(source);
  targets->Release(destination);
}

bool PostProcessChain::RecreateResources() {
  if (host == nullptr || targets == nullptr) return false;
  RenderDevice* device = RenderDevice::Get();
  static const GpuCapabilities kNone;
  const GpuCapabilities& caps = device != nullptr ? device->capabilities : kNone;
  // Only an existing stage is created again. One dropped after a failure returns with the next
  // Build.
  if (averageLuminance && !averageLuminance->Create(caps)) averageLuminance.reset();
  EnsureQuad(quad);
  bool ok = gaussianBlur.CreatePrograms();
  ok = kawaseBlur.CreatePrograms() && ok;
  ok = dualFilteringBlur.CreatePrograms() && ok;
  ok = depthDownsample.CreatePrograms() && ok;
  for (const auto& effect : effects) ok = effect->CreatePrograms() && ok;
  return ok;
}

void PostProcessChain::ReleaseResources() {
  if (averageLuminance) averageLuminance->ReleaseResources();
  ReleasePostProgram(brightPassProgram);
  // The bloom step compares this with its own operator, so -1 makes it build the bright-pass
  // program again at its next use.
  brightPassOperator = -1;
  gaussianBlur.ReleasePrograms();
  kawaseBlur.ReleasePrograms();
  dualFilteringBlur.ReleasePrograms();
  depthDownsample.ReleasePrograms();
  for (const auto& effect : effects) effect->ReleasePrograms();
  ReturnTargets();
  resolveTarget.reset();
  if (quad) quad->Release();
}

}  // namespace hlx
