/*
 * Gathers what a block level's merge needs and hands it to the asset workers as one request.
 * StartLevel asks ModelOf for each placement's model and the world for its ground height, and
 * submits once nothing is pending and the pool has room. Until then it returns an empty reference,
 * while the model records keep their progress between calls, so a later call picks up there.
 * Requests are also remembered weakly, which lets the destructor cancel those still alive.
 */
#include "app/init/world/LocationMergeWiring.h"

#include <algorithm>

#include "assets/pool/AssetWorkerPool.h"
#include "definitions/types/LocationDefinition.h"
#include "scene/node/SceneOwner.h"
#include "world/update/World.h"

namespace hlx {

SceneBuildDefinitionValues SceneBuildValuesOf(const LocationDefinition& d) {
  SceneBuildDefinitionValues v;
  // Sizes below 1 count as 1: a value14 of 0 gives sizeX 1, while 3 stays 3.
  v.sizeX = std::max(1, d.value14);
  v.sizeY = std::max(1, d.value15);
  v.vectorB = d.values164;
  v.modelOffset = {d.offsetX, d.offsetY, d.offsetZ};
  v.contourMode = d.mode;
  v.contourParameters = d.modeValue;
  // A location whose look follows a variable must stay a model of its own.
  v.linkF = d.transformVariableId != -1 || d.transformVarBitId != -1 || !d.transformList.empty();
  if (d.attachment) {
    v.hasAttachment = true;
    v.attachmentId = d.attachment->value78;
    v.attachmentInts = d.attachment->list79;
  }
  return v;
}

ClientLocationMerges::~ClientLocationMerges() {
  // A request still queued would apply its result into a world that is gone,
  // and a finished one still held by the pool keeps objects under the root.
  for (const WeakRef<SceneBuildRequest>& weak : issued_) {
    if (SharedRef<SceneBuildRequest> request = weak.Lock()) request->Cancel();
  }
  for (auto& [key, record] : models_) {
    if (record.handle.request) record.handle.request->Cancel();
  }
}

ModelRequestStatus ClientLocationMerges::ModelOf(const LocationPlacement& p, const LocationDefinition& d,
                                                 SharedRef<RenderModel>& out) {
  out.Reset();
  // Done with an empty `out` lets the merge go ahead without a model; Pending here would hold the
  // slot back for good.
  if (d.modelTypes.empty()) return ModelRequestStatus::Done;
  const uint32_t key = LocationModelKey(p.id, p.rotation, p.isType2Primary, p.type);
  ModelRecord& record = models_[key];
  if (record.failed != 0) return ModelRequestStatus::Done;
  const ModelRequestStatus status = RequestLocationModel(WorldRecipeOf(d), context_, buildAllowed, *pool_, *files_,
                                                         record.handle, p.type, p.rotation, 0, nullptr);
  if (status == ModelRequestStatus::Failed) {
    record.failed = 1;
    return ModelRequestStatus::Done;
  }
  // Stays set after the request is gone, which tells a build that ended without a model from one
  // that never got a request and may still be asked for.
  if (record.handle.request) record.requested = 1;
  if (status == ModelRequestStatus::Pending) {
    // A build that failed leaves the handle empty: it is not tried again.
    if (record.requested != 0 && !record.handle.model && !record.handle.request) {
      record.failed = 1;
      return ModelRequestStatus::Done;
    }
    return status;
  }
  out = record.handle.model;
  return ModelRequestStatus::Done;
}

void ClientLocationMerges::TrimModels() {
  if (models_.size() <= kMaxModelRecords) return;
  for (auto it = models_.begin(); it != models_.end();) {
    // Records with a request in flight are kept, so the map can stay above the limit. Dropping a
    // record also forgets its failed mark, so that model may be requested again.
    it = !it->second.handle.request ? models_.erase(it) : std::next(it);
  }
}

SharedRef<LocationLevelJob> ClientLocationMerges::StartLevel(LocationBlock& block, int32_t level,
                                                             LocationLevelSlot& slot, int32_t priority) {
  std::erase_if(issued_, [](const WeakRef<SceneBuildRequest>& r) { return r.Expired(); });
  if (pool_ == nullptr || files_ == nullptr || world == nullptr || !scene || level < 0 ||
      level >= kSceneBuildSlotCount) {
    return {};
  }
  // 1. Every placement's model and ground height, or wait.
  std::vector<SceneBuildEntry> entries;
  entries.reserve(slot.instances.size());
  bool waiting = false;
  // The loop goes on after a placement has to wait, so one pass asks for all the missing models
  // instead of one per call.
  for (const LocationSlotInstance& instance : slot.instances) {
    if (!instance.placement) continue;
    const LocationPlacement& p = *instance.placement;
    SceneBuildEntry entry;
    entry.placement = instance.placement;
    entry.flaggedLevelBelow = instance.roofLevel;
    if (const auto* d = dynamic_cast<const LocationDefinition*>(p.definition.get())) {
      entry.definition = SceneBuildValuesOf(*d);
      if (ModelOf(p, *d, entry.model) == ModelRequestStatus::Pending) waiting = true;
    }
    // Square 50 with p.x 10 is tile 50 * 64 + 10 = 3210; its centre is 3210 * 512 + 256 = 1643776
    // world units.
    const int32_t tileX = block.squareX * 64 + p.x;
    const int32_t tileY = block.squareY * 64 + p.y;
    if (!world->GroundHeightAt(p.level, tileX * 512 + 256, tileY * 512 + 256, entry.height)) waiting = true;
    entries.push_back(std::move(entry));
  }
  TrimModels();
  // Room is tested only after the models were asked for, so their builds advance even while this
  // priority is refused.
  if (waiting || !pool_->HasRoom(priority)) return {};
  // 2. The slot's merge.
  SharedRef<SceneBuildRequest> request =
      MakeSceneBuildRequest(scene.get(), nullptr, priority, block.squareX, block.squareY, std::move(entries));
  if (!request) return {};
  pool_->Submit(SharedRef<AssetRequest>(request));
  ++requestsMade;
  if (request->IsCancelled()) return {};
  issued_.push_back(WeakRef<SceneBuildRequest>(request));
  return SharedRef<LocationLevelJob>(request);
}

}  // namespace hlx
