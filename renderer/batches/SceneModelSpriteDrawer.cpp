#include "renderer/batches/SceneModelSpriteDrawer.h"

#include <algorithm>
#include <utility>

#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/WorldBlocksScope.h"
#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

namespace {

constexpr uint32_t kSpriteForwardPass = 3;
constexpr uint32_t kRasterNoCull = 3;

// The posed copy's players and bone matrices lent to the drawn model's
// meshes of the same geometry for one draw.
class LentPoses {
 public:
  LentPoses(RenderModel& drawn, const RenderModel* posed) {
    if (posed == nullptr || posed == &drawn) return;
    const size_t count = std::min(drawn.meshes.size(), posed->meshes.size());
    for (size_t i = 0; i < count; ++i) {
      MeshRenderable* target = drawn.meshes[i].get();
      MeshRenderable* source = posed->meshes[i].get();
      if (target == nullptr || source == nullptr || source->geometry != target->geometry) continue;
      if (source->player == nullptr) continue;
      std::swap(target->pose, source->pose);
      std::swap(target->player, source->player);
      lent_.emplace_back(target, source);
    }
  }
  ~LentPoses() {
    for (auto& [target, source] : lent_) {
      std::swap(target->pose, source->pose);
      std::swap(target->player, source->player);
    }
  }
  LentPoses(const LentPoses&) = delete;
  LentPoses& operator=(const LentPoses&) = delete;

 private:
  std::vector<std::pair<MeshRenderable*, MeshRenderable*>> lent_;
};

bool HasDrawableMesh(const RenderModel& model) {
  for (const MeshHandle& mesh : model.meshes) {
    if (mesh && mesh->geometry && mesh->geometry->noDraw == 0 && mesh->state.indexBufferCount > 0) return true;
  }
  return false;
}

}  // namespace

bool SceneSpriteView::SetFeature(const std::string& name, bool on) {
  const int32_t id = EffectDefineSet::FindId(name.c_str());
  if (renderer_ == nullptr || id < 0) return false;
  EffectDefineSet& defines = renderer_->effectDefines;
  const bool previous = defines.IsRequested(id);
  // Switching a define on goes through its block's own checks.
  defines.Set(id, on);
  return previous;
}

const AssetStatus& SceneModelSpriteDrawer::DrawModel(RenderContext& context, RenderModel& model,
                                                     const SpriteModelView& spriteView) {
  if (model.buildStage != 4 || !HasDrawableMesh(model)) return kAssetDone;
  if (renderer_ == nullptr || !renderer_->modelBatches) return kAssetPending;
  if (context.IsDeferred() || !context.OnOwningThread()) return kAssetPending;
  ModelBatchRenderer& batches = *renderer_->modelBatches;
  EffectDefineSet& defines = renderer_->effectDefines;

  {
    auto* transforms = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
    auto* sun = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
    WorldBlocksScope world(transforms, sun);
    // The model's world is the component's view space: the camera stands at
    // its origin with an identity view.
    Matrix projection;
    std::copy(spriteView.projection, spriteView.projection + 16, projection.m);
    const Matrix identity;
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    if (transforms != nullptr) transforms->Write(eye, identity, projection, projection);
    if (sun != nullptr) {
      const uint64_t now = renderer_->FrameTime();
      LightingParams& params = sun->state.params;
      params.sunDirection.Settle(
          {spriteView.lightDirection[0], spriteView.lightDirection[1], spriteView.lightDirection[2]});
      params.sunColour.Settle({spriteView.lightColour[0], spriteView.lightColour[1], spriteView.lightColour[2]});
      params.ambientColour.Settle(
          {spriteView.ambientColour[0], spriteView.ambientColour[1], spriteView.ambientColour[2]});
      sun->state.Update(now);
    }

    RenderView view;
    RenderView::Reset(view);
    view.passes.push_back({kSpriteForwardPass, 0, 0});
    view.passMask = 1u << kSpriteForwardPass;
    view.projectionMatrix = projection;
    view.viewProjection = projection;
    const RenderView* previousView = batches.PassContext().view;
    batches.SetView(&view);

    LentPoses poses(model, spriteView.posed);
    model.drawFields.world = spriteView.modelView;
    model.drawFields.position[0] = spriteView.modelView.m[12];
    model.drawFields.position[1] = spriteView.modelView.m[13];
    model.drawFields.position[2] = spriteView.modelView.m[14];
    DrawQueueTable lists;
    const FeatureSet features = ViewFeatures(defines);
    model.Draw(lists, batches, view, features, nullptr);

    // The records draw into the target the caller bound, on its viewport.
    PipelineState state;
    OutputState& output = state.GetOutput();
    output.framebuffer = context.cache.currentRenderTarget;
    output.SetViewports(&context.cache.viewport, 1);
    const DefaultRenderStates& presets = DefaultRenderStates::Get();
    state.GetRenderState().depthStencil = &presets.depthStencil[0];
    state.GetRenderState().raster = &presets.raster[kRasterNoCull];
    QueueDrawArguments arguments;
    arguments.renderer = &batches;
    arguments.pipelineState = &state;
    arguments.passKind = kSpriteForwardPass;
    size_t filed = 0;
    const uint64_t before = batches.meshRecordsDrawn;
    for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
      filed += lists.Queue(kSpriteForwardPass, slot).Size();
      lists.SortQueue(kSpriteForwardPass, slot);
      lists.ExecuteQueue(arguments, slot);
    }
    const uint64_t drawn = batches.meshRecordsDrawn - before;
    recordsDrawn_ += drawn;
    lists.ReleaseAll();
    state.Release();
    batches.SetView(previousView);
    return drawn >= filed ? kAssetDone : kAssetPending;
  }
}

}  // namespace hlx
