/*
 * Runs the main view's passes in either forward or deferred form over one set of draw lists. A
 * forward frame submits its entities and draws them within DrawMainView. A deferred frame submits
 * them once, in PreDrawGbuffer, and DrawMainView later runs over those same records, so the
 * pre-draw has to come first and the lists must not be released in between. RunScreenSpacePasses
 * belongs before the main draw, because it sets the shadow target in the defines' block.
 */
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/views/MainViewPasses.h"

#include <algorithm>
#include <iterator>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/shadows/CascadeBoundsDebugPass.h"
#include "model/draw/DrawProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/passes/SsaoBlurPass.h"
#include "renderer/passes/SunlightPass.h"
#include "renderer/views/ViewPasses.h"
#include "scene/node/SceneDrawPass.h"

namespace hlx {

namespace {

constexpr int32_t kPackedDepthStencilFormat = 14;

// Restoring in the destructor covers every return path of the functions that use it. With a null
// renderer both ends do nothing.
struct ClipRectScope {
  explicit ClipRectScope(SceneRenderer* r) : renderer(r) {
    if (renderer != nullptr) std::copy(std::begin(renderer->clipRect), std::end(renderer->clipRect), saved);
  }
  ~ClipRectScope() {
    if (renderer != nullptr) std::copy(std::begin(saved), std::end(saved), renderer->clipRect);
  }
  SceneRenderer* renderer;
  // The copy in is bounded by clipRect and the copy back by this array, so the two have to stay
  // the same length.
  int32_t saved[6] = {};
};

}  // namespace

void DrawViewPasses(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines,
                    uint32_t mask) {
  SetUpViewPasses(view, renderer, lists, &defines, &mask);
  RunViewPasses(view, renderer, renderer != nullptr ? renderer->renderContext : nullptr, lists, &defines, &mask);
  // A second loop, so AfterDraw starts only once RunViewPasses has returned for the whole list.
  // Passes outside the mask are left out: in the G-buffer pre-draw the forward pass gets no
  // AfterDraw until DrawMainView.
  for (size_t i = 0; i < view.passList.size(); ++i) {
    RenderPassBase* pass = view.passList[i];
    if (pass != nullptr && PassSelected(*pass, &mask)) pass->AfterDraw(lists);
  }
}

void PreDrawGbuffer(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines) {
  if (renderer == nullptr || !renderer->geometryPass || !renderer->forwardPass) return;
  RenderView::AddPass(view, renderer->geometryPass.get());
  RenderView::AddPass(view, renderer->forwardPass.get());
  // Both passes have to be on the list by now, since this one submission files the records for the
  // pre-draw and for the later main draw.
  SubmitVisibleEntities(view, renderer, lists, defines, SceneDrawPass::kFrameView);
  // The mask has one bit per pass id: id 2 gives 1 << 2 = 4.
  DrawViewPasses(view, renderer, lists, defines, 1u << kGeometryPassId);
  RenderView::PopPass(view);
  RenderView::PopPass(view);
}

void SwitchMainPasses(SceneRenderer* renderer, bool deferred, bool cheapView) {
  // The switches live in the renderer's pass objects, so a cheap view runs with whatever the last
  // full view chose.
  if (renderer == nullptr || cheapView) return;
  if (renderer->geometryPass) renderer->geometryPass->SetEnabled(deferred);
  if (renderer->forwardPass) renderer->forwardPass->SetEnabled(!deferred);
}

void BindSsaoTarget(SceneRenderer* renderer, EffectDefineSet& defines) {
  if (renderer == nullptr) return;
  if (auto* block = defines.BlockAs<SsaoBlock>(kSsao)) block->target = renderer->ssaoTarget;
}

void RunScreenSpacePasses(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines,
                          bool deferred) {
  if (renderer == nullptr) return;
  ClipRectScope clip(renderer);
  if (!deferred) return;
  auto* shadows = defines.BlockAs<DeferredShadowsBlock>(kDeferredShadows);
  // The entry length serves twice: it shows whether a pass was added at all, and it tells the pop
  // loop where to stop, so the caller's own passes stay on the list.
  const size_t before = view.passList.size();
  // The cascade volumes go first, so that they are popped last.
  if (defines.IsRequested(kSunlightShadowsCascadeTextureSelection) && renderer->cascadeVolumePass) {
    RenderView::AddPass(view, renderer->cascadeVolumePass.get());
  }
  if (defines.IsRequested(kDeferredShadows) && renderer->sunlightPass) {
    RenderView::AddPass(view, renderer->sunlightPass.get());
    if (shadows != nullptr) shadows->target = renderer->furtherTargets[1];
  } else if (shadows != nullptr) {
    // With no shadow pass to run this frame, the block lets go of its target, so an image from an
    // earlier frame is not left bound there.
    shadows->target.reset();
  }
  if (view.passList.size() == before) return;
  DrawViewPasses(view, renderer, lists, defines, 0);
  while (view.passList.size() > before) RenderView::PopPass(view);
}

void DrawMainView(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet& defines,
                  RenderTarget* target, bool deferred, const Viewport& viewport) {
  // Set ahead of the null checks, so the view carries its target and clear values even when
  // nothing is drawn.
  view.target = target;
  view.clearDepth = 1.0f;
  view.clearStencil = 0;
  if (renderer == nullptr || !renderer->forwardPass) return;
  ClipRectScope clip(renderer);
  // Only the first four entries change; the guard above puts all of them back on return.
  renderer->clipRect[0] = viewport.x;
  renderer->clipRect[1] = viewport.y;
  renderer->clipRect[2] = viewport.width;
  renderer->clipRect[3] = viewport.height;
  ForwardPass& forward = *renderer->forwardPass;
  if (!deferred) {
    view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
    // Stencil joins the clear only when the target has a depth texture of the packed format. A
    // null target or a missing depth texture clears just colour and depth.
    if (target != nullptr && target->depthTexture != nullptr &&
        target->depthTexture->formatIndex == kPackedDepthStencilFormat) {
      view.clearFlags |= RenderView::kClearStencil;
    }
    RenderView::AddPass(view, &forward);
    // The forward pass object is reused between frames, so a G-buffer input set by a deferred draw
    // must not carry over into this one.
    forward.sceneInput.reset();
    SubmitVisibleEntities(view, renderer, lists, defines, SceneDrawPass::kFrameView);
    DrawViewPasses(view, renderer, lists, defines, 0);
    RenderView::PopPass(view);
    return;
  }
  view.clearFlags = RenderView::kClearColour;
  // The blur pass is optional, so the number of passes to pop varies: from an entry length of 0
  // the list grows to 2 with it and to 1 without.
  const size_t before = view.passList.size();
  if (renderer->ssaoBlurPass) RenderView::AddPass(view, renderer->ssaoBlurPass.get());
  RenderView::AddPass(view, &forward);
  // Stays set after this function returns; SceneView::Render resets it at the end of the frame.
  forward.sceneInput = renderer->gbufferTarget;
  // The records were filed by the G-buffer pre-draw: the passes only run.
  const uint32_t all = 0;
  // Called directly instead of through DrawViewPasses, so SetUpViewPasses does not run again here
  // and AfterDraw has to be called by the loop below.
  RunViewPasses(view, renderer, renderer->renderContext, lists, &defines, &all);
  // Starts at the entry length, so passes the caller already had on the list get no AfterDraw. The
  // entries from there on were added above from existing passes, so they need no null check.
  for (size_t i = before; i < view.passList.size(); ++i) view.passList[i]->AfterDraw(lists);
  while (view.passList.size() > before) RenderView::PopPass(view);
}

}  // namespace hlx
