/*
 * Draws occluder depth in three steps that must run in order. Prepare settles the depth target for
 * the current depthMode, Begin points the pipeline at it and clears it if the pass owns it, and
 * Execute draws the sub-lists and hands the resulting depth to the occlusion capture. The steps
 * share occlusionDepth and privateTarget. Begin and Execute both check the target again, so a
 * failed creation in Prepare turns them into early returns.
 */
#include "renderer/passes/OcclusionDepthPass.h"

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/PassTargets.h"

namespace hlx {

namespace {

constexpr int32_t kFormatDepth32 = 12;
constexpr int32_t kFormatDepth24 = 15;
constexpr int32_t kFormatDepth16 = 22;

// Takes the first format the device's capabilities allow, in the order 32, 24, 16; without a
// device it settles for the 16 one.
int32_t OcclusionDepthFormat() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return kFormatDepth16;
  const GpuCapabilities& caps = device->capabilities;
  if (caps.hasDepthTexturesB) return kFormatDepth32;
  if (caps.hasDepthStencil || caps.hasPackedDepthStencil) return kFormatDepth24;
  return kFormatDepth16;
}

}  // namespace

GlTexture* SceneDepthTexture(SceneRenderer* renderer) {
  if (renderer == nullptr) return nullptr;
  // The choice depends on the G-buffer target existing, not on it having a depth; the forward
  // target may be null because TargetDepth accepts that.
  if (renderer->gbufferTarget) return TargetDepth(renderer->gbufferTarget.get());
  return TargetDepth(renderer->forwardTarget.get());
}

OcclusionDepthPass::OcclusionDepthPass(GlobalRTManager* manager)
    : RenderPass(kOcclusionDepthPassId, manager), privateTarget(MakeSharedFramebuffer()) {
  minimumBatchCount = kMinimumBatches;
}

OcclusionDepthPass::~OcclusionDepthPass() {
  GiveBackOcclusionDepth();
  ReleasePrivateTarget();
  ReleaseOcclusionTargets();
}

void OcclusionDepthPass::ReleasePrivateTarget() {
  if (!privateTarget) return;
  // The GPU objects go first; the pointer is then only forgotten, never freed here.
  privateTarget->ReleaseGpuObjects();
  // The scene's depth texture was only borrowed.
  privateTarget->depthTexture = nullptr;
  // TargetDepth falls back to this pointer, so leaving it set would still report the borrowed
  // texture.
  privateTarget->mainDepthTexture = nullptr;
}

// Touches no target: if the size differs, the next Prepare in mode 1 notices and makes the depth
// again.
void OcclusionDepthPass::ResetForTargets() {
  modeFlags &= ~1u;
  depthTargetSize = {kDefaultWidth, kDefaultHeight};
}

// occlusionDepth wins whenever it is set, which is why ManageDepthTarget gives it back before mode
// 2 uses the private framebuffer.
RenderTarget* OcclusionDepthPass::DrawTarget() const {
  return occlusionDepth ? occlusionDepth.get() : privateTarget.get();
}

// Safe to repeat, since an empty pointer returns at once. Without a manager only this reference is
// dropped.
void OcclusionDepthPass::GiveBackOcclusionDepth() {
  if (!occlusionDepth) return;
  if (manager != nullptr) {
    manager->Release(occlusionDepth);
  }
  occlusionDepth.reset();
}

// Takes the scene's depth off the private framebuffer but keeps the framebuffer, so mode 2 can
// attach a depth again without building a new one.
void OcclusionDepthPass::DetachPrivateDepth() {
  RenderContext* context = PassContext(nullptr);
  if (!privateTarget || TargetDepth(privateTarget.get()) == nullptr || context == nullptr) return;
  AttachPassDepth(*context, *privateTarget, nullptr);
  privateTarget->depthTexture = nullptr;
}

void OcclusionDepthPass::MakeOcclusionDepth() {
  if (manager == nullptr) return;
  TextureDesc depth;
  depth.width = depthTargetSize[0];
  depth.height = depthTargetSize[1];
  depth.depth = 1;
  depth.samples = 1;
  depth.format = OcclusionDepthFormat();
  occlusionDepth = manager->CreateNamedRenderTarget("OcclusionDepth", 0x0DE1, nullptr, 0, depth,
                                                     RenderTargetFlags::kDiscardContents);
  // A target without a framebuffer or depth is given back at once, so a non-null occlusionDepth
  // was usable when made.
  if (occlusionDepth && (occlusionDepth->framebuffer == 0 || TargetDepth(occlusionDepth.get()) == nullptr)) {
    GiveBackOcclusionDepth();
  }
}

// Brings the targets in line with depthMode and does nothing when they already fit, so it can run
// on every Prepare.
void OcclusionDepthPass::ManageDepthTarget(SceneRenderer* renderer) {
  if (depthMode == 1) {
    if (depthTargetSize[0] == 0 || depthTargetSize[1] == 0) return;
    if (occlusionDepth) {
      const GlTexture* depth = TargetDepth(occlusionDepth.get());
      // Both sides must match exactly: with a 320 x 240 depth, a requested 640 x 240 gives the old
      // one back and makes another.
      if (depth != nullptr && depth->desc.width == depthTargetSize[0] && depth->desc.height == depthTargetSize[1]) {
        return;
      }
      GiveBackOcclusionDepth();
    }
    DetachPrivateDepth();
    MakeOcclusionDepth();
    return;
  }
  GiveBackOcclusionDepth();
  if (depthMode == 2) {
    // Without any scene target there is nothing to draw onto: as mode 0.
    GlTexture* scene = SceneDepthTexture(renderer);
    RenderContext* context = PassContext(renderer);
    if (scene == nullptr || context == nullptr || !privateTarget) {
      DetachPrivateDepth();
      return;
    }
    // The first use in mode 2 builds the framebuffer with no colours; later calls only swap its
    // depth attachment.
    if (privateTarget->framebuffer == 0) {
      CreateWithDepthTexture(*context, *privateTarget, {}, scene, RenderTargetFlags::kDiscardContents);
      return;
    }
    // The scene's depth texture can be replaced between frames, so the attachment is compared with
    // the current one each time.
    if (TargetDepth(privateTarget.get()) != scene) {
      AttachPassDepth(*context, *privateTarget, scene);
      privateTarget->depthTexture = scene;
    }
    return;
  }
  DetachPrivateDepth();
}

void OcclusionDepthPass::Prepare(SceneRenderer* renderer, EffectDefineSet*, RenderView& view, DrawQueueTable& lists) {
  CountPrepare();
  if (view.preparePasses != 0) {
    UpdateOcclusion(view, lists);
    // Tested again after UpdateOcclusion, so the stamps are updated only if preparePasses is still
    // non-zero.
    if (view.preparePasses != 0) UpdatePassStamps(passId, lists);
  }
  ManageDepthTarget(renderer);
}

void OcclusionDepthPass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet*, RenderView& view,
                               DrawQueueTable&) {
  if (depthMode == 0) return;
  RenderTarget* target = DrawTarget();
  GlTexture* depth = TargetDepth(target);
  if (target == nullptr || target->framebuffer == 0 || depth == nullptr || view.viewports.empty()) return;
  OutputState& output = state.GetOutput();
  // Covers the whole depth texture rather than the view's own viewport, because a private depth
  // has its own size: 320 x 240 gives 0, 0, 320, 240.
  const Viewport viewport{0, 0, depth->desc.width, depth->desc.height, 0.0f, 1.0f};
  output.SetViewports(&viewport, 1);
  output.framebuffer = target;
  SetPassPresets(state, 0, 0, 0);
  if (context == nullptr) return;
  context->SetBlendState(DefaultRenderStates::Get().blend[0]);
  if (TargetColour(target) != nullptr) context->Clear(target, 0.0f, 0.0f, 0.0f, 0.0f);
  // Only the pass's own depth is cleared. In mode 2 the target holds the scene's depth, which must
  // survive for the draws to test against.
  if (occlusionDepth && depthMode == 1) {
    // GL depth clears obey the depth write mask, so the state is set before the clear.
    context->SetDepthStencilState(DefaultRenderStates::Get().depthStencil[0]);
    const uint32_t flags = depth->formatIndex == kDepthStencilFormat ? 6u : 2u;
    context->ClearDepthStencil(target, flags, 1.0f, 0);
  }
}

void OcclusionDepthPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
                                 DrawQueueTable& lists) {
  // Reset before the early returns, so a run that draws nothing reports 0.
  lastDrawCalls = 0;
  if (depthMode == 0) return;
  RenderTarget* target = DrawTarget();
  if (target == nullptr || target->framebuffer == 0 || TargetDepth(target) == nullptr) return;
  const bool recent = IsActive() && view.preparePasses != 0 && readback.ChangedRecently();
  const SceneDrawContext drawContext{renderer, defines, &view, passId};
  const QueueDrawArguments arguments = MakePassArguments(state, drawContext);
  RenderContext* context = PassContext(renderer);
  // The context's counter runs over the whole frame; the difference before and after the lists is
  // this pass's share. A counter going from 120 to 150 gives 30.
  const int32_t callsBefore = context != nullptr ? context->cache.frame.drawCalls : 0;
  for (uint32_t subList : {0u, 1u, 2u, 3u}) DrawList(arguments, view, lists, 1.0f, subList, recent);
  // Sub-list 6 is drawn last and never gets the recent-change flag.
  DrawList(arguments, view, lists, 1.0f, 6, false);
  lastDrawCalls = context != nullptr ? context->cache.frame.drawCalls - callsBefore : 0;
  if (IsActiveForView(view)) {
    // Captured after the lists are drawn, from the depth they were drawn into: the private one in
    // mode 1, the scene's otherwise.
    GlTexture* depth = depthMode == 1 && occlusionDepth ? TargetDepth(occlusionDepth.get()) : SceneDepthTexture(renderer);
    CaptureOcclusionImage(renderer, defines, view, lists, depth);
  }
}

void OcclusionDepthPass::ReleaseRenderTargets() {
  GiveBackOcclusionDepth();
  ReleasePrivateTarget();
  ReleaseOcclusionTargets();
}

}  // namespace hlx
