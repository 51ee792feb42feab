/*
 * Answers each ask for a character definition's merged model with Done, Pending or Failed, so a
 * caller can simply ask again. An ask goes from the definition to the remembered failures, then to
 * the list's table of built models, then to the handle of a running build. Only when none of these
 * settles it is a new build started through StartFileBuild, its recipe filled and the request
 * submitted.
 */
#include "app/init/models/CharacterModelWiring.h"

#include "app/init/world/WorldLocationWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "protocol/ProtocolReaders.h"

namespace hlx {
namespace {

constexpr uint32_t kCharacterModelDefinitionsLoaded = 4;

}  // namespace

ClientCharacterModels::ClientCharacterModels() = default;

ClientCharacterModels::~ClientCharacterModels() {
  for (auto& [key, handle] : handles_) {
    if (handle.request) handle.request->Cancel();
  }
}

// The handles are erased as well as cancelled; otherwise the next Model call would poll them and
// could remember a cancelled build as a failed one.
void ClientCharacterModels::ClearModels() {
  for (auto& [key, handle] : handles_) {
    if (handle.request) handle.request->Cancel();
  }
  handles_.clear();
  for (DefinitionModelRequests& table : tables_) table.CancelPending();
}

const AssetStatus& ClientCharacterModels::Model(int32_t list, int32_t id, SharedRef<RenderModel>& model) {
  if (list < 0 || list > 1) return kAssetFailed;
  if (definitions_ == nullptr || definitions_->State() != kCharacterModelDefinitionsLoaded) return kAssetPending;
  if (id < 0) return kAssetFailed;
  const AssetStatus* found = nullptr;
  DefinitionRef<CharacterDefinition> d =
      definitions_->LookupAs<CharacterDefinition>(kCharacterDefinitionSlot, id, &found);
  if (!d) return found != nullptr && IsPending(*found) ? kAssetPending : kAssetFailed;
  const std::vector<int32_t>& ids = list == 0 ? d->modelIds : d->secondModelIds;
  if (ids.empty() || PairSetContains(failed_, list, id)) return kAssetFailed;

  DefinitionModelRequests& table = tables_[list];
  const uint64_t key = DefinitionModelKey(id, nullptr);
  table.Collect();
  if (table.SettleOwn(key)) return kAssetPending;
  if (SharedRef<RenderModel> cached = table.Lookup(key)) {
    // The table now answers for this definition, so its handle goes; left behind, it would keep
    // counting towards kMaxPending.
    handles_.erase({list, id});
    model = cached;
    return kAssetDone;
  }
  auto at = handles_.find({list, id});
  if (at != handles_.end()) {
    if (!at->second.Poll()) {
      if (at->second.request) return kAssetPending;
      // A build that failed is not started again on every draw.
      handles_.erase(at);
      // At 1024 remembered failures the whole set is emptied before the new pair goes in, so it
      // then holds 1 and the earlier ones may be tried again.
      if (failed_.size() >= kMaxFailed) failed_.clear();
      failed_.insert({list, id});
      return kAssetFailed;
    }
    model = at->second.model;
    handles_.erase(at);
    return kAssetDone;
  }
  // StartFileBuild uses pool_ and files_ unchecked, so both are tested here. With 64 handles open,
  // a further definition stays Pending until one settles.
  if (!buildAllowed || pool_ == nullptr || !files_ || handles_.size() >= kMaxPending) return kAssetPending;
  SharedRef<ModelBuildRequest> request;
  SharedRef<RenderModel> built;
  const AssetStatus& started = StartFileBuild(ids, kCharacterModelPriority, 4, request, built);
  if (!request) return started;
  // The recipe is filled before Submit, since a worker may read it as soon as the request is
  // queued.
  if (ModelCompositionRecipe* input = request->Input()) {
    if (!d->recolourSource.empty()) input->SetRecolour(d->recolourSource, d->recolourDestination);
    input->retextureFind = d->retextureSource;
    input->retextureReplace = d->retextureDestination;
    input->scale = {d->scaleX, d->scaleY, d->scaleZ};
    input->lightness = d->lightness;
    input->SetTint(d->tint[0], d->tint[1], d->tint[2], d->tint[3]);
  }
  pool_->Submit(request);
  table.Insert(key, request);
  ModelHandle& handle = handles_[{list, id}];
  handle.model = built;
  handle.request = request;
  handle.expectedLevel = 4;
  if (!handle.Poll()) return handle.request ? kAssetPending : kAssetFailed;
  model = handle.model;
  handles_.erase({list, id});
  return kAssetDone;
}

}  // namespace hlx
