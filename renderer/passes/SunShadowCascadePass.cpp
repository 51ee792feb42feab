#include "renderer/passes/SunShadowCascadePass.h"

#include "core/math/Obb.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "model/draw/DrawQueueTable.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/core/SceneShadowHost.h"
#include "renderer/passes/SceneDrawContext.h"

namespace hlx {

SunShadowCascadePass::SunShadowCascadePass(GlobalRTManager* rtManager) : RenderPass(kShadowCasterPassId, rtManager) {
  enabled = 1;
}

std::string SunShadowCascadePass::GetOcclusionName() const {
  return CascadeOcclusionName(cascade != nullptr ? cascade->CascadeIndex() : 0);
}

void SunShadowCascadePass::Prepare(SceneRenderer* renderer, EffectDefineSet*, RenderView& view, DrawQueueTable&) {
  // No read-back of its own: only the frame statistics.
  CountPrepare();
  if (cascade == nullptr || renderer == nullptr) return;
  // The cascade schedules this frame's receiver grid from the renderer's
  // occlusion read-backs and takes the one scheduled last frame.
  cascade->enoughBatches = hasEnoughBatches != 0;
  SceneShadowHost host(*renderer);
  cascade->Prepare(host, view.viewProjection, view.preparePasses != 0);
}

void SunShadowCascadePass::Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines,
                                 RenderView& view, DrawQueueTable& lists) {
  if (cascade == nullptr || context == nullptr) return;
  RenderTarget* atlas = view.target;
  OutputState& output = state.GetOutput();
  output.framebuffer = atlas;
  output.SetViewports(&cascade->viewport, 1);
  // Triangles crossing a region's edge stay inside it.
  ScissorRect region;
  region.x = cascade->viewport.x;
  region.y = cascade->viewport.y;
  region.width = cascade->viewport.width;
  region.height = cascade->viewport.height;
  output.scissors.assign(&region, 1);

  // The casters of the cascade's lists and the receivers of the main view.
  items_.clear();
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    for (const DrawQueueEntry& entry : lists.Queue(static_cast<uint32_t>(passId), slot).entries) {
      ShadowDrawItem item;
      if (entry.record != nullptr && entry.record->OcclusionBounds(item.box)) {
        item.flags = 1;
        items_.push_back(item);
      }
    }
  }
  items_.insert(items_.end(), receivers.begin(), receivers.end());
  cascade->Begin(*context, atlas, items_.data(), items_.size());

  // The caster programs read the cascade camera from the view transforms.
  if (defines != nullptr) {
    if (auto* transforms = defines->BlockAs<ViewTransformsBlock>(kViewTransforms)) {
      cascade->FillViewTransforms(transforms->image);
      transforms->buffer.Upload(&transforms->image);
    }
  }
}

void SunShadowCascadePass::Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines,
                                   RenderView& view, DrawQueueTable& lists) {
  lastDrawn = 0;
  if (cascade == nullptr || renderer == nullptr || defines == nullptr) return;
  const SceneDrawContext scene{renderer, defines, &view, passId};
  state_ = &state;
  view_ = &view;
  lists_ = &lists;
  scene_ = &scene;
  const RenderDevice* device = RenderDevice::Get();
  cascade->Execute(*this, device != nullptr && device->capabilities.hasDepthTextures);
  state_ = nullptr;
  view_ = nullptr;
  lists_ = nullptr;
  scene_ = nullptr;
}

void SunShadowCascadePass::DrawList(int32_t listIndex, const RasterState& raster, const BlendState& blend,
                                    const DepthStencilState& depth, bool useGrid) {
  if (state_ == nullptr || listIndex < 0) return;
  PipelineState copy;
  copy.CopyFrom(*state_);
  RenderStateBlock& render = copy.GetRenderState();
  render.raster = &raster;
  render.blend = &blend;
  render.depthStencil = &depth;
  // A context that runs its commands at once counts the draw calls the
  // records made (a record may draw nothing: a program still building); a
  // recording one is judged by the records.
  RenderContext* context = scene_->renderer != nullptr ? scene_->renderer->renderContext : nullptr;
  const bool counted = context != nullptr && context->OnOwningThread();
  const int32_t callsBefore = counted ? context->cache.frame.drawCalls : 0;
  const ModelBatchRenderer* models = scene_->renderer->modelBatches.get();
  const uint64_t modelsBefore = models != nullptr ? models->meshRecordsDrawn : 0;
  const size_t drawn = RenderPass::DrawList(MakePassArguments(copy, *scene_), *view_, *lists_, 1.0f,
                                           static_cast<uint32_t>(listIndex), false,
                                           useGrid ? cascade : nullptr);
  lastDrawn += drawn;
  recordsDrawn += drawn;
  if (models != nullptr) modelCastersDrawn += models->meshRecordsDrawn - modelsBefore;
  const bool cast = counted ? context->cache.frame.drawCalls != callsBefore : drawn != 0;
  if (!cast) return;
  // Where the list's casters lie (those the grid skipped among them), for
  // the ground that may then skip its lookups away from them; one without
  // a box leaves the cascade's casters unknown.
  casterBoxes_.clear();
  for (const DrawQueueEntry& entry :
       lists_->Queue(static_cast<uint32_t>(passId), static_cast<uint32_t>(listIndex)).entries) {
    if (entry.record != nullptr && !entry.record->DrawnBoxes(casterBoxes_)) {
      cascade->Atlas().NoteCastersDrawn(cascade->CascadeIndex());
      return;
    }
  }
  cascade->Atlas().NoteCastersDrawn(cascade->CascadeIndex(), cascade->camera.viewProjection, casterBoxes_);
}

}  // namespace hlx
