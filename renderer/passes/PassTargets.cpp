/*
 * Helpers the passes share for choosing a context, setting pipeline state, clearing a view and
 * building framebuffers around borrowed textures, plus an in-order draw of one queue. The state
 * helpers only fill the PipelineState they are given, while the clear and attach helpers act on
 * the context directly. TargetDepth and TargetColour are the common way to ask a target for its
 * textures, and both accept null.
 */
#include "renderer/passes/PassTargets.h"

#include <GL/glew.h>

#include <string>

#include "postfx/FullScreenPass.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/staging/ReadbackRing.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

namespace {

void KeepForFrame(RenderContext& context, RenderTarget& target) {
  context.MarkInUse(&target);
  target.KeepAliveForFrame();
}

}  // namespace

// Prefers the renderer's own context, then the device's main one; the result is null when there is
// neither, so callers must check it.
RenderContext* PassContext(SceneRenderer* renderer) {
  if (renderer != nullptr && renderer->renderContext != nullptr) return renderer->renderContext;
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// An index outside its preset table, such as -1, leaves that part of the block as it was. The
// block keeps pointers into the shared presets, not copies.
void SetPassPresets(PipelineState& state, int32_t blend, int32_t raster, int32_t depth) {
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  RenderStateBlock& block = state.GetRenderState();
  if (blend >= 0 && static_cast<uint32_t>(blend) < DefaultRenderStates::kBlendPresets) {
    block.blend = &presets.blend[blend];
  }
  if (raster >= 0 && static_cast<uint32_t>(raster) < DefaultRenderStates::kRasterPresets) {
    block.raster = &presets.raster[raster];
  }
  if (depth >= 0 && static_cast<uint32_t>(depth) < DefaultRenderStates::kDepthStencilPresets) {
    block.depthStencil = &presets.depthStencil[depth];
  }
}

void SetViewOutput(PipelineState& state, const RenderView& view) {
  OutputState& output = state.GetOutput();
  output.SetViewports(view.viewports.data(), view.viewports.size());
  output.framebuffer = view.target;
}

// The directly set depth texture comes before the main one.
GlTexture* TargetDepth(const RenderTarget* target) {
  if (target == nullptr) return nullptr;
  return target->depthTexture != nullptr ? target->depthTexture : target->mainDepthTexture;
}

GlTexture* TargetColour(const RenderTarget* target) {
  if (target == nullptr) return nullptr;
  if (!target->colourTextures.empty()) return target->colourTextures.front();
  return target->mainColourTextures.empty() ? nullptr : target->mainColourTextures.front();
}

// Clears what the view's flags ask for, limited to its first viewport; with none of the three
// flags set, no state is touched.
void ClearViewTarget(RenderContext& context, const RenderView& view) {
  if ((view.clearFlags & (RenderView::kClearColour | RenderView::kClearDepth | RenderView::kClearStencil)) == 0) {
    return;
  }
  RenderTarget* target = view.target;
  const Viewport v = view.viewports.empty() ? Viewport{} : view.viewports[0];
  bool scissor = false;
  if (!view.viewports.empty()) {
    // The default framebuffer is the window, the context's size.
    int32_t w = context.Width();
    int32_t h = context.Height();
    if (target != nullptr) {
      const GlTexture* colour = TargetColour(target);
      w = colour != nullptr ? colour->desc.width : target->width;
      h = colour != nullptr ? colour->desc.height : target->height;
    }
    // GL clears ignore the viewport but obey the scissor, so the scissor is needed when the
    // viewport leaves part of the target uncovered. On a 1920 x 1080 target, a viewport of 0, 0,
    // 960, 1080 turns it on; the full 1920 x 1080 does not.
    scissor = !(v.x <= 0 && v.y <= 0 && v.x + v.width >= w && v.y + v.height >= h);
  }
  context.SetScissor(scissor, v.x, v.y, v.width, v.height);
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  if ((view.clearFlags & RenderView::kClearColour) != 0) {
    // Colour clears obey the colour write mask, so the blend preset is set first.
    context.SetBlendState(presets.blend[0]);
    context.Clear(target, view.clearColour[0], view.clearColour[1], view.clearColour[2], view.clearColour[3]);
  }
  if ((view.clearFlags & (RenderView::kClearDepth | RenderView::kClearStencil)) != 0) {
    context.SetDepthStencilState(presets.depthStencil[0]);
    context.ClearDepthStencil(target, view.clearFlags & (RenderView::kClearDepth | RenderView::kClearStencil),
                              view.clearDepth, view.clearStencil);
  }
  // Switched off again so that later draws are not cut to this rectangle.
  context.SetScissor(false, v.x, v.y, v.width, v.height);
}

// Builds a framebuffer around textures owned elsewhere. True means the framebuffer exists and
// passed the completeness check.
bool CreateWithDepthTexture(RenderContext& context, RenderTarget& target, const std::vector<GlTexture*>& colours,
                            GlTexture* depth, RenderTargetFlags flags) {
  KeepForFrame(context, target);
  // The size comes from the first colour, else from the depth, else it is 1 x 1.
  const GlTexture* first = !colours.empty() && colours.front() != nullptr ? colours.front() : depth;
  const int32_t w = first != nullptr ? first->desc.width : 1;
  const int32_t h = first != nullptr ? first->desc.height : 1;
  RenderTarget* raw = &target;
  RenderCommandClosure closure;
  // The colour list is captured by value, but the target by raw pointer, so the target must
  // outlive the closure.
  MakeRenderClosure(closure, [raw, colours, depth, w, h, flags](RenderContext& executing) {
    if (!raw->CreateFramebuffer(w, h)) return;
    raw->created = true;
    raw->flags = flags;
    if (!colours.empty()) RenderTarget::AttachColourList(*raw, colours, 0, 0, 0, executing);
    RenderTarget::AttachDepth(*raw, depth, executing);
    raw->BindForEdit(executing);
    // With no colour attachment, older GL rules count a framebuffer as incomplete unless its draw
    // and read buffers are GL_NONE.
    if (colours.empty()) {
      Gl().DrawBuffer(GL_NONE);
      Gl().ReadBuffer(GL_NONE);
    }
    const GLenum status = Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
    // BindForEdit bound this target, so the one the cache holds as current is bound again before
    // leaving.
    executing.cache.BindFramebuffer(executing.cache.currentRenderTarget);
    if (status != GL_FRAMEBUFFER_COMPLETE) raw->created = false;
  });
  context.RunOnRenderThread(closure, false);
  target.mainColourTextures = colours;
  target.mainDepthTexture = depth;
  return target.framebuffer != 0 && target.created;
}

// Needs a framebuffer already made; a null depth is passed on, which is how a pass detaches.
bool AttachPassDepth(RenderContext& context, RenderTarget& target, GlTexture* depth) {
  if (target.framebuffer == 0) return false;
  AttachDepthTexture(context, target, depth);
  return true;
}

}  // namespace hlx

namespace hlx {

// Draws one queue of the pass in its stored order, without sorting.
void DrawSubListInOrder(const SceneDrawContext& context, PipelineState& state, DrawQueueTable& lists,
                        uint32_t subList, uint32_t keyFlag) {
  // passId is signed, so negatives are refused before the cast; an id or sub-list beyond the table
  // draws nothing.
  if (context.passId < 0 || static_cast<uint32_t>(context.passId) >= DrawQueueTable::kPassKinds ||
      subList >= DrawQueueTable::kSlots) {
    return;
  }
  const uint32_t kind = static_cast<uint32_t>(context.passId);
  const QueueDrawArguments arguments = MakePassArguments(state, context);
  std::vector<DrawQueueEntry>& entries = lists.Queue(kind, subList).entries;
  // Indexed: a record's draw may file into another queue of the table.
  for (size_t i = 0; i < entries.size(); ++i) {
    // The flags are the key's top byte. A key of 0x0200000000000000 gives 2, so keyFlag 2 draws it
    // and keyFlag 1 skips it; keyFlag 0 takes every entry.
    if (keyFlag != 0 && ((entries[i].key >> 56) & keyFlag) == 0) continue;
    DrawItem* record = entries[i].record;
    if (record == nullptr) continue;
    // Marked before the draw call, and only for entries that pass the filter and have a record.
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    record->Draw(arguments);
  }
}

}  // namespace hlx
