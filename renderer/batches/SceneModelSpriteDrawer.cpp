#include "renderer/batches/SceneModelSpriteDrawer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/diag/DiagnosticSink.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/WorldBlocksScope.h"
#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/ShaderProgram.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SpritePass.h"
#include "renderer/views/ViewPasses.h"

namespace hlx {

namespace {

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
    if (mesh && mesh->geometry && mesh->geometry->noDraw == 0 && mesh->geometry->buffers.indexBufferCount > 0) return true;
  }
  return false;
}

}  // namespace

bool SceneSpriteView::WorldLighting(SpriteLighting& out) const {
  if (renderer_ == nullptr) return false;
  const auto* sun = renderer_->effectDefines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  if (sun == nullptr) return false;
  const uint64_t now = renderer_->FrameTime();
  const LightingParams& params = sun->state.params;
  const auto first = params.sunColour.At(now);
  const auto second = params.ambientColour.At(now);
  const auto third = params.furtherColour.At(now);
  LightingState::SunDirectionAt(params.sunDirection, now, out.sunDirection);
  for (int i = 0; i < 3; ++i) {
    out.firstColour[i] = first[i];
    out.secondColour[i] = second[i];
    out.thirdColour[i] = third[i];
  }
  return true;
}

const SpriteLighting& SceneSpriteView::Lighting() const {
  if (!own_ && WorldLighting(world_)) return world_;
  return lighting_;
}

void SceneSpriteView::SetLighting(const SpriteLighting& lighting) {
  SpriteLighting world;
  // The world's own values again (a sprite's scope ending): the view
  // follows the world from here on.
  own_ = !(WorldLighting(world) && world == lighting);
  lighting_ = lighting;
}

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
  const bool meshes = model.buildStage == 4 && HasDrawableMesh(model);
  if (!meshes && spriteView.records == nullptr) return kAssetDone;
  if (renderer_ == nullptr || !renderer_->modelBatches || !renderer_->spritePass) return kAssetPending;
  if (context.IsDeferred() || !context.OnOwningThread()) return kAssetPending;
  ModelBatchRenderer& batches = *renderer_->modelBatches;
  EffectDefineSet& defines = renderer_->effectDefines;

  auto* transforms = defines.BlockAs<ViewTransformsBlock>(kViewTransforms);
  auto* sun = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
  WorldBlocksScope world(transforms, sun);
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

  // The sprite's view: the model's world is the component's view space, so
  // the camera stands at its origin with an identity view; it draws into
  // the target and viewport the caller bound, through the renderer's
  // sprite pass alone.
  Matrix projection;
  std::copy(spriteView.projection, spriteView.projection + 16, projection.m);
  ViewMatrices camera;
  camera.SetIdentity();
  camera.projection = projection;
  camera.viewProjection = projection;
  RenderView view;
  RenderView::Reset(view);
  RenderView::SetCamera(view, camera);
  view.target = context.cache.currentRenderTarget;
  view.viewports.push_back(context.cache.viewport);
  RenderView::AddPass(view, renderer_->spritePass.get());
  const RenderView* previousView = batches.PassContext().view;
  batches.SetView(&view);

  LentPoses poses(model, spriteView.posed);
  model.drawFields.world = spriteView.modelView;
  model.drawFields.position[0] = spriteView.modelView.m[12];
  model.drawFields.position[1] = spriteView.modelView.m[13];
  model.drawFields.position[2] = spriteView.modelView.m[14];
  // The sprite's own table: the renderer's sprite layout, emptied when it goes.
  DrawQueueTable& lists = lists_;
  lists.Init(renderer_, kSpriteTableOverrides, kSpriteObjectReserve);
  if (meshes) model.Draw(lists, batches, view, ViewFeatures(defines), nullptr);
  const size_t filed = lists.EntryCount();
  // The sprite's other records (its particles) go into the same table, for
  // the sprite pass; they are not model records the count waits for.
  if (spriteView.records != nullptr) spriteView.records->SubmitToView(lists, view, &defines);
  const uint64_t before = batches.meshRecordsDrawn;
  const uint64_t failedBefore = batches.meshRecordsFailed;
  const uint32_t allPasses = 0;
  SetUpViewPasses(view, renderer_, lists, &defines, &allPasses);
  RunViewPasses(view, renderer_, &context, lists, &defines, &allPasses);
  const uint64_t drawn = batches.meshRecordsDrawn - before;
  const bool failed = batches.meshRecordsFailed != failedBefore;
  recordsDrawn_ += drawn;
  lists.ReleaseAll();
  batches.SetView(previousView);
  RenderView::Release(view);
  // A record whose program did not build never draws: waiting for it would
  // render the sprite again on every frame for ever.
  if (failed) {
    ReportFailedProgram(batches);
    return kAssetFailed;
  }
  return drawn >= filed ? kAssetDone : kAssetPending;
}

void SceneModelSpriteDrawer::ReportFailedProgram(const ModelBatchRenderer& batches) {
  const uint32_t rebuild = renderer_->programCache.RebuildCount();
  if (reported_ && reportedRebuild_ == rebuild) return;
  reported_ = true;
  reportedRebuild_ = rebuild;
  const ShaderProgram* program = batches.lastFailedProgram;
  std::string log = program != nullptr ? program->infoLog : std::string();
  const size_t end = log.find('\n');
  if (end != std::string::npos) log.resize(end);
  DiagnosticReport(nullptr, __FILE__, __LINE__, "%s (%s): %s", kProgramFailedReport,
                   program != nullptr && !program->name.empty() ? program->name.c_str() : "model program",
                   log.c_str());
}

}  // namespace hlx
