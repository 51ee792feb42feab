#include "renderer/passes/ForwardPass.h"

#include <GL/glew.h>

#include <algorithm>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "postfx/FullScreenPass.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/RendererConstants.h"
#include "render/programs/CopyShaderSet.h"
#include "render/shaders/ShaderProgram.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/SceneDrawContext.h"
#include "renderer/passes/ScreenPasses.h"

namespace hlx {

namespace {

constexpr uint32_t kRefractionCopyFlags = 0x30004100u;
// The draw lists test the objects' extents as they are.
constexpr float kUnscaledExtent = 1.0f;
// Each refraction layer is blurred from the one before in one iteration.
constexpr int32_t kLayerBlurIterations = 1;
constexpr uint32_t kSceneCopyFlags = kCopyColour | kCopyDepth;
constexpr const char* kVolumetricTargetNames[4] = {"ResolvedRT", "HalfResDepthRT", "HalfResVolumetricsRT1",
                                                   "HalfResVolumetricsRT2"};

// The bilinear, clamp-to-edge sampler state of the upsample's textures.
const SamplerState& BilinearClampSampler() {
  static const SamplerState state = [] {
    SamplerState s = GetSamplerPreset(kPresetPointClamp);
    s.filter = 8;  // linear minification and magnification, no mipmaps
    return s;
  }();
  return state;
}

void SetStates(PipelineState& state, const BlendState& blend, const DepthStencilState& depth) {
  RenderStateBlock& render = state.GetRenderState();
  render.blend = &blend;
  render.depthStencil = &depth;
  render.raster = &ScenePresets::DefaultRaster();
}

// Sorts sub-list `subList` of the forward block by key and draws every
// entry, without re-keying and without occlusion tests.
size_t DrawSortedUntested(DrawQueueTable& lists, uint32_t subList, const QueueDrawArguments& arguments) {
  lists.SortQueue(kForwardPassId, subList);
  std::vector<DrawQueueEntry>& entries = lists.Queue(kForwardPassId, subList).entries;
  size_t drawn = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    DrawItem* record = entries[i].record;
    if (record == nullptr) continue;
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    record->Draw(arguments);
    drawn += 1;
  }
  return drawn;
}

// A define block's values for a full-screen draw of a program that does not
// come from the program cache: its uniform block bound to the program and
// its buffer appended to the state's bindings.
void ApplyBlockTo(UniformBlock* block, PipelineState& state, ShaderProgram& program) {
  if (block == nullptr) return;
  block->BindToProgram(program);
}

// The draw's two uniform-buffer binding lists; the second is applied after the first.
enum class BindingList { kFirst, kSecond };

void AppendBuffer(const BlockUniformBuffer& buffer, PipelineState& state, BindingList list) {
  buffer.AppendTo(state, list == BindingList::kFirst, list == BindingList::kSecond);
}

void ApplyViewportLookupBlock(EffectDefineSet& defines, PipelineState& state, ShaderProgram& program) {
  auto* block = defines.BlockAs<ViewportLookupScaleBlock>(kViewportlookupscale);
  if (block == nullptr) return;
  ApplyBlockTo(block, state, program);
  AppendBuffer(block->buffer, state, BindingList::kSecond);
}

void ApplySunlightBlock(EffectDefineSet& defines, PipelineState& state, ShaderProgram& program) {
  auto* block = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  if (block == nullptr) return;
  ApplyBlockTo(block, state, program);
  AppendBuffer(block->state.buffer, state, BindingList::kSecond);
}

void ApplySunlightShadowsBlock(EffectDefineSet& defines, PipelineState& state, ShaderProgram& program) {
  auto* block = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  if (block == nullptr) return;
  ApplyBlockTo(block, state, program);
  AppendBuffer(block->viewBuffer, state, BindingList::kFirst);
  AppendBuffer(block->buffer, state, BindingList::kSecond);
  if (block->atlas == nullptr) return;
  const RenderDevice* device = RenderDevice::Get();
  const bool depthTextures = device != nullptr && device->capabilities.hasDepthTextures;
  BindPassTexture(state, program, "uSunlightShadowMap", block->atlas->ShadowMapTexture(),
                  std::max(block->shadowMapUnit, 0));
  if (depthTextures) {
    BindPassTexture(state, program, "uSunlightShadowTranslucencyMap", block->atlas->ShadowTranslucencyTexture(),
                    std::max(block->translucencyUnit, 0));
  }
}

TextureDesc DescOf(const GlTexture* texture) { return texture != nullptr ? texture->desc : TextureDesc{}; }

// Makes layer `layer` (mip 0) of the target's first colour texture its
// colour attachment: a render command on the context.
void AttachColourLayer(RenderContext& context, RenderTarget& target, int32_t layer) {
  RenderTarget* raw = &target;
  context.Submit([raw, layer](RenderContext& executing) { RenderTarget::AttachColour(*raw, 0, 0, layer, executing); });
}

// The volumetric step's copy of the scene: made again whenever the depth it
// copies changes size or sample count (`recreated` then says so); false
// when it could not be made.
bool EnsureResolvedTarget(GlobalRTManager& manager, VolumetricScatteringBlock& v, const TextureDesc& c,
                          const TextureDesc& z, bool& recreated) {
  std::shared_ptr<RenderTarget>& resolved = v.targets[0];
  const GlTexture* resolvedDepth = resolved ? DepthTexture(resolved.get()) : nullptr;
  if (!resolved || resolvedDepth == nullptr || resolvedDepth->desc.width != z.width ||
      resolvedDepth->desc.height != z.height || resolvedDepth->desc.samples != z.samples) {
    if (resolved) manager.Release(resolved);
    resolved = manager.CreateNamedRenderTarget(kVolumetricTargetNames[0], GL_TEXTURE_2D, &c, 1, z,
                                             RenderTargetFlags::kDiscardContents);
    if (resolved) {
      if (GlTexture* colour = ColourTexture(resolved.get())) colour->ApplyNearestClampSampler();
      if (GlTexture* depth = DepthTexture(resolved.get())) depth->ApplyNearestClampSampler();
    }
    recreated = true;
  }
  return static_cast<bool>(resolved);
}

// The half-resolution depth and the two half-resolution colour targets:
// made with a new scene copy, released when half resolution is off. False
// when half resolution is on and one of them is missing.
bool EnsureHalfResolutionTargets(GlobalRTManager& manager, VolumetricScatteringBlock& v, const TextureDesc& c,
                                 const TextureDesc& z, bool recreated) {
  if (v.halfResolution && (recreated || !v.targets[1])) {
    for (int i = 1; i < 4; ++i) {
      if (v.targets[i]) manager.Release(v.targets[i]);
    }
    TextureDesc halfDepth = z;
    halfDepth.width = z.width >> 1;
    halfDepth.height = z.height >> 1;
    halfDepth.samples = 1;
    v.targets[1] = manager.CreateNamedRenderTarget(kVolumetricTargetNames[1], GL_TEXTURE_2D, nullptr, 0, halfDepth,
                                                  RenderTargetFlags::kDiscardContents);
    if (v.targets[1]) {
      if (GlTexture* depth = DepthTexture(v.targets[1].get())) depth->ApplyNearestClampSampler();
    }
    TextureDesc halfColour = c;
    halfColour.width = c.width >> 1;
    halfColour.height = c.height >> 1;
    halfColour.samples = 1;
    const TextureDesc none;
    for (int i = 2; i < 4; ++i) {
      v.targets[i] = manager.CreateNamedRenderTarget(kVolumetricTargetNames[i], GL_TEXTURE_2D, &halfColour, 1, none,
                                                    RenderTargetFlags::kDiscardContents);
    }
  } else if (!v.halfResolution && v.targets[1]) {
    for (int i = 1; i < 4; ++i) manager.Release(v.targets[i]);
  }
  return !v.halfResolution || (v.targets[1] && v.targets[2] && v.targets[3]);
}

}  // namespace

ForwardPass::ForwardPass(GlobalRTManager* rtManager) : RenderPass(kForwardPassId, rtManager) {
  minimumBatchCount = kMinimumBatches;
  ownDepth.depthFunc = GL_LEQUAL;
  ownDepth.depthWrite = false;
}

ForwardPass::~ForwardPass() { sceneInput.reset(); }

void ForwardPass::Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) {
  // The statistics and the occlusion update of every pass.
  RenderPass::Prepare(renderer, defines, view, lists);
  if (view.preparePasses == 0) return;
  // Nothing more when the geometry pass culls this frame.
  if (geometryPass != nullptr && geometryPass->IsActive() && geometryPass->readback.ChangedRecently()) return;
  // The drawn objects' stamps: this pass's own, then the geometry pass's,
  // which exempts them from its culling for the next frames.
  UpdatePassStamps(kForwardPassId, lists);
  const uint32_t frame = gSceneFrameNumber.load();
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    for (DrawQueueEntry& entry : lists.Queue(kForwardPassId, slot).entries) {
      if (entry.passStamps != nullptr) entry.passStamps[kGeometryPassId] = frame + kUntestedFrames;
    }
  }
}

void ForwardPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                        DrawQueueTable&) {
  SetViewOutput(state, view);
  if (context != nullptr) ClearViewTarget(*context, view);
}

void ForwardPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                          DrawQueueTable& lists) {
  lastRun = LastRun{lastRun.executions + 1};
  if (renderer == nullptr || defines == nullptr || renderer->renderContext == nullptr) return;
  RenderContext& context = *renderer->renderContext;
  SceneDrawContext scene{renderer, defines, &view, kForwardPassId};
  // Occlusion tests only while the read-back image is recent.
  const bool occlusion = IsActive() && view.preparePasses != 0 && readback.ChangedRecently();
  // This vendor's drivers want the earlier work flushed first.
  const RenderDevice* device = RenderDevice::Get();
  if (device != nullptr && device->capabilities.vendor == kGpuVendorI) {
    context.Submit([](RenderContext&) { Gl().Flush(); });
  }
  size_t drawn = 0;
  // Opaque; over the G-buffer's depth (and in sky-box maps) test only.
  {
    PipelineState copy;
    copy.CopyFrom(state);
    const bool testOnly = sceneInput != nullptr || view.skyBoxMapView != 0;
    SetStates(copy, ScenePresets::Opaque(), testOnly ? ownDepth : ScenePresets::DefaultDepth());
    drawn += DrawList(MakePassArguments(copy, scene), view, lists, kUnscaledExtent, kOpaqueSubList, occlusion);
    drawn += DrawList(MakePassArguments(copy, scene), view, lists, kUnscaledExtent, kSecondOpaqueSubList, occlusion);
  }
  // The early blended sub-list, untested.
  {
    PipelineState copy;
    copy.CopyFrom(state);
    SetStates(copy, ScenePresets::Alpha(), ScenePresets::DefaultDepth());
    drawn += DrawSortedUntested(lists, kEarlyBlendedSubList, MakePassArguments(copy, scene));
  }
  // Volumetric scattering, when it has something to draw.
  RenderTarget* target = state.Output() != nullptr ? state.Output()->framebuffer : nullptr;
  auto* volumetric = defines->BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  if (target != nullptr && defines->IsRequested(kVolumetricScattering) && volumetric != nullptr &&
      !VolumetricInactive(*defines, *volumetric, renderer->FrameTime())) {
    lastRun.volumetricDrawn = DrawVolumetrics(renderer, state, *defines, view);
  }
  // The refraction copy of the scene so far, that refractive surfaces sample.
  auto* refractionBlock = defines->BlockAs<RefractionBlock>(kRefraction);
  RenderTarget* refraction =
      defines->IsRequested(kRefraction) && refractionBlock != nullptr ? refractionBlock->target.get() : nullptr;
  if (refraction != nullptr) {
    context.SetFramebuffer(target);
    context.CopyToRenderTarget(refraction, kRefractionCopyFlags);
    lastRun.refractionCopied = true;
  }
  // The occlusion image, from the depth the scene has laid down.
  if (IsActiveForView(view)) {
    RenderTarget* depthSource = renderer->gbufferTarget ? renderer->gbufferTarget.get() : renderer->forwardTarget.get();
    GlTexture* depth = depthSource != nullptr ? DepthTexture(depthSource) : nullptr;
    CaptureOcclusionImage(renderer, defines, view, lists, depth);
  }
  // The sub-list drawn over the copy.
  PipelineState opaque;
  opaque.CopyFrom(state);
  SetStates(opaque, ScenePresets::Opaque(), ScenePresets::DefaultDepth());
  drawn += DrawList(MakePassArguments(opaque, scene), view, lists, kUnscaledExtent, kOverCopySubList, occlusion);
  // The refraction layers, when something refractive samples them.
  if (refraction != nullptr && lists.Queue(kForwardPassId, kRefractiveSubList).Size() != 0) {
    DrawRefractionLayers(renderer, *defines, view, lists, *refraction, occlusion);
  }
  // The refractive surfaces.
  drawn += DrawList(MakePassArguments(opaque, scene), view, lists, kUnscaledExtent, kRefractiveSubList, occlusion);
  // The blended sub-list, last.
  {
    PipelineState copy;
    copy.CopyFrom(state);
    SetStates(copy, ScenePresets::Alpha(), ScenePresets::DefaultDepth());
    drawn += DrawList(MakePassArguments(copy, scene), view, lists, kUnscaledExtent, kBlendedSubList, occlusion);
  }
  lastRun.recordsDrawn = drawn;
}

bool ForwardPass::VolumetricInactive(const EffectDefineSet& defines, const VolumetricScatteringBlock& block,
                                     uint64_t now) {
  if (!defines.IsRequested(kSunlightDirectLighting) || !defines.IsRequested(kSunlightShadows)) return true;
  if (block.settings[0].At(now) == 0.0f) return true;
  return block.settings[1].At(now) == 0.0f && block.settings[2].At(now) == 0.0f;
}

bool ForwardPass::DrawVolumetrics(SceneRenderer* renderer, PipelineState& state, EffectDefineSet& defines,
                                  RenderView& view) {
  auto* v = defines.BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  RenderTarget* t = state.Output()->framebuffer;
  RenderTarget* s = renderer->forwardTarget.get();
  if (v == nullptr || s == nullptr || t == nullptr || v->dither == nullptr) return false;
  for (const auto& program : v->programs) {
    if (!program || program->State() != ShaderProgram::kLinked) return false;
  }
  RenderContext& context = *renderer->renderContext;
  GlobalRTManager& manager = renderer->rtManager;
  // The parameters and colours at the frame's time.
  const uint64_t now = renderer->FrameTime();
  float p[8];
  for (int i = 0; i < 8; ++i) p[i] = v->settings[i].At(now);
  const auto litBase = v->litColour.At(now);
  const auto unlitBase = v->unlitColour.At(now);
  // The targets: the scene copy, and the half-resolution ones.
  const TextureDesc c = DescOf(ColourTexture(s));
  const TextureDesc z = DescOf(DepthTexture(s));
  bool recreated = false;
  if (!EnsureResolvedTarget(manager, *v, c, z, recreated)) return false;
  std::shared_ptr<RenderTarget>& resolved = v->targets[0];
  const bool halfReady = EnsureHalfResolutionTargets(manager, *v, c, z, recreated);
  // The programs for the copy's sampling, and the view's matrices.
  GlTexture* resolvedDepthTexture = DepthTexture(resolved.get());
  const bool multisampled = resolvedDepthTexture != nullptr && resolvedDepthTexture->desc.samples > 1;
  // The half-resolution march leaves the compositing to the upsample.
  if (multisampled != v->msaa || v->outputScatteringOnly != v->halfResolution) {
    v->msaa = multisampled;
    v->outputScatteringOnly = v->halfResolution;
    v->Configure(v->level < 0 ? 0 : v->level);
    for (const auto& program : v->programs) {
      if (!program || program->State() != ShaderProgram::kLinked) return false;
    }
  }
  Matrix viewMatrix = view.viewMatrix;
  Matrix inverseViewProjection = view.viewProjection;
  inverseViewProjection.Invert();
  float n = 0.0f;
  float f = 0.0f;
  ProjectionNearFar(view.projectionMatrix, n, f);
  const float zParams[4] = {n * f, n - f, f, f != 0.0f ? 1.0f / f : 0.0f};
  // The scene copy the draws read.
  context.SetFramebuffer(t);
  context.CopyToRenderTarget(resolved.get(), kSceneCopyFlags);
  if (!halfReady) return false;
  // The full viewport and the fog colours.
  GlTexture* tColour = ColourTexture(t);
  Viewport full;
  full.width = tColour != nullptr ? tColour->desc.width : t->width;
  full.height = tColour != nullptr ? tColour->desc.height : t->height;
  float litFog[3];
  float unlitFog[3];
  for (int i = 0; i < 3; ++i) {
    litFog[i] = litBase[i] * v->litIntensity;
    unlitFog[i] = unlitBase[i] * v->unlitIntensity;
    v->litFog[i] = litFog[i];
    v->unlitFog[i] = unlitFog[i];
  }
  std::shared_ptr<RenderTarget> keep = resolved;
  RenderTarget* depthSource = resolved.get();
  Viewport working = full;
  ScreenQuadMesh* quad = renderer->screenQuad.get();
  if (quad == nullptr || !quad->Ready()) return false;
  auto drawWith = [&](ShaderProgram& program, RenderTarget* destination, const Viewport& viewport,
                      const DepthStencilState& depth, auto&& bind) {
    PipelineState draw;
    SetStates(draw, ScenePresets::Opaque(), depth);
    draw.GetRenderState().program = &program;
    OutputState& output = draw.GetOutput();
    output.SetViewports(&viewport, 1);
    output.framebuffer = destination;
    quad->Bind(draw);
    bind(draw);
    DrawFullScreenQuad(context, draw);
  };
  // The depth downsample, in half-resolution mode.
  if (v->halfResolution) {
    RenderTarget* halfDepth = v->targets[1].get();
    GlTexture* halfDepthTexture = DepthTexture(halfDepth);
    Viewport half;
    half.width = halfDepthTexture != nullptr ? halfDepthTexture->desc.width : full.width / 2;
    half.height = halfDepthTexture != nullptr ? halfDepthTexture->desc.height : full.height / 2;
    ShaderProgram& downsample = *v->programs[1];
    drawWith(downsample, halfDepth, half, ScenePresets::AlwaysDepth(), [&](PipelineState& draw) {
      BindPassTexture(draw, downsample, "sDepthTex", resolvedDepthTexture, 0);
      ApplyViewportLookupBlock(defines, draw, downsample);
    });
    context.SetDepthStencilState(ScenePresets::NoDepth());
    working = half;
    depthSource = halfDepth;
    SetViewportLookupSize(defines, static_cast<float>(half.width), static_cast<float>(half.height));
  }
  // The scattering march.
  ShaderProgram& march = *v->programs[0];
  RenderTarget* marchTarget = v->halfResolution ? v->targets[2].get() : t;
  drawWith(march, marchTarget, working, ScenePresets::NoDepth(), [&](PipelineState& draw) {
    BindPassTexture(draw, march, "sSourceTex", ColourTexture(resolved.get()), 0);
    BindPassTexture(draw, march, "sDepthTex", DepthTexture(depthSource), 1);
    BindPassTexture(draw, march, "sDitherTex", v->dither.get(), 2);
    SetPassMatrix(march, "uViewMatrix", viewMatrix);
    SetPassMatrix(march, "uInvViewProjMatrix", inverseViewProjection);
    SetPassVec3(march, "uCameraPosition", view.cameraPosition[0], view.cameraPosition[1], view.cameraPosition[2]);
    ApplyViewportLookupBlock(defines, draw, march);
    SetPassVec4(march, "uZBufferParams", zParams[0], zParams[1], zParams[2], zParams[3]);
    SetPassInt(march, "uSampleCount", v->sampleCount);
    const float gSky = p[6];
    SetPassVec4(march, "uMieGSky", 1.0f - gSky * gSky, 1.0f + gSky * gSky, 2.0f * gSky, 0.7853982f);
    if (!v->halfResolution) {
      SetPassVec3(march, "uVolumetricLitFogColour", litFog[0], litFog[1], litFog[2]);
      SetPassVec3(march, "uVolumetricUnlitFogColour", unlitFog[0], unlitFog[1], unlitFog[2]);
    }
    const float g = p[5];
    SetPassVec4(march, "uMieG", 1.0f - g * g, 1.0f + g * g, 2.0f * g, 0.7853982f);
    SetPassVec4(march, "uVolumetricScatteringParameters", p[0] * 0.000001f * p[1], p[0] * 0.000001f * p[2], p[3],
                p[4]);
    ApplySunlightShadowsBlock(defines, draw, march);
    ApplySunlightBlock(defines, draw, march);
  });
  if (v->halfResolution) {
    // The bilateral blur, across then down.
    if (v->blurEnabled) {
      ShaderProgram& blur = *v->programs[2];
      GlTexture* halfDepthTexture = DepthTexture(v->targets[1].get());
      const float invW = working.width > 0 ? 1.0f / static_cast<float>(working.width) : 0.0f;
      const float invH = working.height > 0 ? 1.0f / static_cast<float>(working.height) : 0.0f;
      drawWith(blur, v->targets[3].get(), working, ScenePresets::NoDepth(), [&](PipelineState& draw) {
        BindPassTexture(draw, blur, "sSourceTex", ColourTexture(v->targets[2].get()), 0);
        BindPassTexture(draw, blur, "sDepthTex", halfDepthTexture, 1);
        SetPassVec4(blur, "uBilateralBlurDirectionAndDepthFalloff", invW, 0.0f, p[7], 0.0f);
      });
      drawWith(blur, v->targets[2].get(), working, ScenePresets::NoDepth(), [&](PipelineState& draw) {
        BindPassTexture(draw, blur, "sSourceTex", ColourTexture(v->targets[3].get()), 0);
        BindPassTexture(draw, blur, "sDepthTex", halfDepthTexture, 1);
        SetPassVec4(blur, "uBilateralBlurDirectionAndDepthFalloff", 0.0f, invH, p[7], 0.0f);
      });
    }
    // The upsample into the scene.
    ShaderProgram& upsample = *v->programs[3];
    SetViewportLookupSize(defines, static_cast<float>(full.width), static_cast<float>(full.height));
    drawWith(upsample, t, full, ScenePresets::NoDepth(), [&](PipelineState& draw) {
      const SamplerState* bilinear = &BilinearClampSampler();
      BindPassTexture(draw, upsample, "sSourceTex", ColourTexture(resolved.get()), 0, bilinear);
      BindPassTexture(draw, upsample, "sDepthTex", resolvedDepthTexture, 1, bilinear);
      BindPassTexture(draw, upsample, "sHalfResSourceTex", ColourTexture(v->targets[2].get()), 2, bilinear);
      BindPassTexture(draw, upsample, "sHalfResDepthTex", DepthTexture(v->targets[1].get()), 3, bilinear);
      ApplyViewportLookupBlock(defines, draw, upsample);
      SetPassVec4(upsample, "uZBufferParams", zParams[0], zParams[1], zParams[2], zParams[3]);
      SetPassVec3(upsample, "uVolumetricLitFogColour", litFog[0], litFog[1], litFog[2]);
      SetPassVec3(upsample, "uVolumetricUnlitFogColour", unlitFog[0], unlitFog[1], unlitFog[2]);
      ApplySunlightBlock(defines, draw, upsample);
    });
  }
  // The lookup size back at the full viewport.
  SetViewportLookupSize(defines, static_cast<float>(full.width), static_cast<float>(full.height));
  return true;
}

void ForwardPass::DrawRefractionLayers(SceneRenderer* renderer, EffectDefineSet& defines, RenderView& view,
                                       DrawQueueTable& lists, RenderTarget& refraction, bool occlusion) {
  RenderContext& context = *renderer->renderContext;
  GlTexture* layers = ColourTexture(&refraction);
  SceneDrawContext scene{renderer, &defines, &view, kForwardPassId};
  // Drawn into the layers' target at its size, without the water's features.
  PipelineState state;
  Viewport viewport;
  viewport.width = layers != nullptr ? layers->desc.width : refraction.width;
  viewport.height = layers != nullptr ? layers->desc.height : refraction.height;
  OutputState& output = state.GetOutput();
  output.SetViewports(&viewport, 1);
  output.framebuffer = &refraction;
  SetStates(state, ScenePresets::Opaque(), ScenePresets::DefaultDepth());
  SetViewportLookupSize(defines, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
  renderer->waterFeatureFlags = {0.0f, 0.0f, 0.0f, 0.0f};
  // What lies behind the refractive surfaces: the sub-list over the copy, then the blended one.
  DrawList(MakePassArguments(state, scene), view, lists, kUnscaledExtent, kOverCopySubList, occlusion);
  {
    PipelineState blended;
    blended.CopyFrom(state);
    SetStates(blended, ScenePresets::Alpha(), ScenePresets::DefaultDepth());
    DrawList(MakePassArguments(blended, scene), view, lists, kUnscaledExtent, kBlendedSubList, occlusion);
  }
  // The water's features and the view's lookup size back.
  renderer->waterFeatureFlags = kWaterFeatureFlagsDefault;
  if (!view.viewports.empty()) {
    SetViewportLookupSize(defines, static_cast<float>(view.viewports[0].width),
                          static_cast<float>(view.viewports[0].height));
  }
  // Each further layer blurred from the one before; layer 0 stays sharp.
  if (!defines.IsRequested(kTransblurency) || layers == nullptr || postChain == nullptr) return;
  const int32_t count = layers->desc.depth;
  for (int32_t k = 1; k < count; ++k) {
    AttachColourLayer(context, refraction, k);
    // Layer k is blurred with a standard deviation of 2k.
    const float sigma = 2.0f * static_cast<float>(k);
    postChain->gaussianBlur.Run(postChain->Services(), &refraction, layers, kLayerBlurIterations, k - 1, sigma);
    lastRun.refractionLayersBlurred += 1;
  }
  AttachColourLayer(context, refraction, 0);
}

}  // namespace hlx
