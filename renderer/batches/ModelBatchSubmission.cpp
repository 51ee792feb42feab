#include "renderer/batches/ModelBatchSubmission.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/scene/Scene.h"
#include "lighting/scene/VisibleNodes.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/ModelDrawSubmission.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/SceneDrawContext.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneNode.h"

namespace hlx {

namespace {

// Mesh records in the lists: the entries whose record is a model batch's.
size_t CountMeshRecords(const DrawQueueTable& lists) {
  size_t count = 0;
  for (const DrawQueue& queue : lists.queues) {
    for (const DrawQueueEntry& entry : queue.entries) {
      if (dynamic_cast<const BatchDrawItem*>(entry.record) != nullptr) ++count;
    }
  }
  return count;
}

}  // namespace

DrawQueueRenderer* SceneQueueRenderer(SceneRenderer* renderer) {
  return renderer != nullptr ? renderer->modelBatches.get() : nullptr;
}

void BeginModelBatches(SceneRenderer& renderer, Scene* scene, const RenderView& view) {
  if (!renderer.modelBatches) return;
  ModelBatchRenderer& batches = *renderer.modelBatches;
  batches.visible = scene != nullptr ? &scene->viewState.visible : nullptr;
  const uint64_t now = renderer.FrameTime();
  batches.SetFrameTime(now, static_cast<float>(static_cast<double>(now % 65535000ull) / 1000.0));
  batches.SetView(&view);
}

void EndModelBatches(SceneRenderer& renderer) {
  if (!renderer.modelBatches) return;
  renderer.modelBatches->SetView(nullptr);
  renderer.modelBatches->visible = nullptr;
}

FeatureSet ViewFeatures(const EffectDefineSet& defines) {
  FeatureSet features;
  features.allowed[0] = defines.Requested().words[0];
  features.allowed[1] = defines.Requested().words[1];
  // Without it every model would lie beyond the shadows' reach and none
  // would look its shadows up.
  features.shadowDistance = SunShadowDistance(defines);
  // Left at 0, every model in reach would ask for the fog's program
  // variant, even those standing where the fog adds nothing.
  features.fogDistance = FogStartDistance(defines);
  return features;
}

float FogStartDistance(const EffectDefineSet& defines) {
  const auto* fog = defines.BlockAs<DistanceFogBlock>(kFogDistance);
  if (fog == nullptr) return FLT_MAX;
  // A start behind the camera fogs everything.
  return std::max(0.0f, fog->evaluatedDistances[0]);
}

float SunShadowDistance(const EffectDefineSet& defines) {
  const auto* block = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  return block != nullptr ? block->settings.maxDistance : FLT_MAX;
}

size_t SubmitVisibleEntities(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists,
                             EffectDefineSet& defines, uint32_t passFlags) {
  if (renderer == nullptr || !renderer->modelBatches || view.passes.empty()) return 0;
  ModelBatchRenderer& batches = *renderer->modelBatches;
  ++batches.submissions;
  const std::vector<VisibleEntry>* visible = batches.visible;
  if (visible == nullptr || visible->empty()) return 0;
  const FeatureSet features = ViewFeatures(defines);
  const size_t before = CountMeshRecords(lists);
  SceneDrawPass pass;
  pass.lists = &lists;
  pass.host = &batches;
  pass.view = &view;
  pass.features = &features;
  pass.flags = passFlags;
  // The visible nodes are the render-item candidates: their items are
  // collected in slices on the renderer's pool, then filed here, in slice
  // order (filing draw records is the recording thread's work).
  std::vector<RenderItemEntry>& candidates = batches.itemCandidates;
  candidates.clear();
  for (const VisibleEntry& entry : *visible) {
    if (entry.component == nullptr) continue;
    candidates.push_back(RenderItemEntry{0, entry.component});
    ++batches.nodesAsked;
    if (entry.component->IsActor()) ++batches.actorsAsked;
  }
  RenderItemView itemView;
  std::memcpy(itemView.view, view.viewMatrix.m, sizeof itemView.view);
  std::vector<RenderItemOutput>& items = batches.itemOutputs;
  batches.itemSlicesOnPool +=
      RenderItemCollector::Collect(renderer->threadPool, candidates, itemView, passFlags, items, batches.itemScratch);
  for (const RenderItemOutput& slice : items) {
    for (const RenderItemEntry& item : slice.items) {
      auto* node = static_cast<SceneNode*>(item.object);
      if (!node->SubmitRenderItem(pass)) continue;
      ++batches.nodesDrawn;
      if (node->IsActor()) ++batches.actorsDrawn;
    }
  }
  const size_t filed = CountMeshRecords(lists) - before;
  batches.meshRecordsFiled += filed;
  return filed;
}

}  // namespace hlx
