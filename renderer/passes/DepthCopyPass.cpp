/*
 * Fills the current slot of a pass's read-back target from a depth texture with one full-screen
 * draw. RenderPass::DrawOcclusionImage stores the source texture in the renderer's copy pass,
 * builds a fresh pipeline state aimed at the slot, and calls Execute. Execute reads the stored
 * pointer, not a parameter, so the pointer has to be set before the call. The define set is shared
 * with the caller, so the viewport lookup size changed for the draw is put back afterwards.
 */
#include "renderer/passes/DepthCopyPass.h"

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderSource.h"
#include "render/staging/ReadbackRing.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

DepthCopyPass::DepthCopyPass() : FullscreenPass(kDepthCopyPassId) { defineMask.Set(kViewportlookupscale); }

DepthCopyPass::~DepthCopyPass() { sourceTexture = nullptr; }

// The texture is borrowed, so the pointer is dropped, not freed; until DrawOcclusionImage sets a
// new one, Execute returns at its null check.
void DepthCopyPass::ReleaseDeviceObjects() {
  FullscreenPass::ReleaseDeviceObjects();
  sourceTexture = nullptr;
}

void DepthCopyPass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView&,
                            DrawQueueTable&) {
  GlTexture* source = sourceTexture;
  if (source == nullptr || renderer == nullptr || defines == nullptr || renderer->renderContext == nullptr) return;
  RenderContext& context = *renderer->renderContext;
  // 1.
  PipelineState copy;
  // The clear, program and bindings set below go into this copy, not the caller's state.
  copy.CopyFrom(state);
  const ViewportLookupSize kept = SetViewportLookupSize(*defines, static_cast<float>(source->desc.width),
                                                        static_cast<float>(source->desc.height));
  // 2. The slot is cleared before the image is drawn.
  SetFullScreenStates(copy);
  OutputState& output = copy.GetOutput();
  output.clearColours.clear();
  output.clearColours.push_back(ClearColour{0.0f, 0.0f, 0.0f, 0.0f});
  output.clearFlags = kClearColour;
  // 3.
  if (source->desc.samples > 1) {
    defineMask.Set(kMsaa);
  } else {
    SetEffect(defineMask, kMsaa, false);
  }
  const EffectMask effective = defines->Intersect(defineMask);
  // 4.
  ProgramVariant* variant =
      AcquireProgram(renderer, *defines, static_cast<uint32_t>(ProgramKind::OcclusionDepth), effective);
  // Without a variant the draw is skipped and not counted, but the lookup size is still restored.
  if (variant != nullptr) {
    RenderStateBlock& render = copy.GetRenderState();
    render.program = &variant->program;
    quad.Bind(copy);
    defines->ApplyBindings(copy, context, *variant, effective);
    // 5.
    float w = 1.0f;
    float h = 1.0f;
    if (!output.viewports.empty()) {
      w = static_cast<float>(output.viewports[0].width);
      h = static_cast<float>(output.viewports[0].height);
    }
    // The texel size comes from the output viewport, the lookup size from the source: a 1920x1080
    // depth drawn into a 480x270 slot gives 1/480 and 1/270 here. A zero side gives 0, not a
    // division by zero.
    SetPassVec2(variant->program, "uTexelSize", w > 0.0f ? 1.0f / w : 0.0f, h > 0.0f ? 1.0f / h : 0.0f);
    // 6.
    BindPassTexture(copy, variant->program, "uDepthTexture", source, 0);
    // 7.
    DrawFullScreenQuad(context, copy);
    draws += 1;
  }
  // 8.
  SetViewportLookupSize(*defines, kept.width, kept.height);
}

void RenderPass::DrawOcclusionImage(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view,
                                    DrawQueueTable& lists, GlTexture* depthTexture) {
  if (renderer == nullptr || !renderer->depthCopyPass || readbackTarget == nullptr) return;
  DepthCopyPass& copyPass = *renderer->depthCopyPass;
  // 1.
  copyPass.sourceTexture = depthTexture;
  // 2.
  RenderTarget* slot = readbackTarget->GetRenderSlot();
  if (slot == nullptr) return;
  int32_t w = 0;
  int32_t h = 0;
  // A slot without a first colour texture leaves the viewport at 0 by 0.
  if (!slot->colourTextures.empty() && slot->colourTextures.front() != nullptr) {
    w = slot->colourTextures.front()->desc.width;
    h = slot->colourTextures.front()->desc.height;
  }
  PipelineState state;
  Viewport viewport;
  viewport.width = w;
  viewport.height = h;
  OutputState& output = state.GetOutput();
  output.SetViewports(&viewport, 1);
  output.framebuffer = slot;
  // 3.
  copyPass.Execute(renderer, state, defines, view, lists);
  // 4. The descriptor is freed as it leaves.
}

}  // namespace hlx
