/*
 * Resolves an item id and count to a definition, builds that definition's model, and serves item
 * facts and sprite records from the same source. Definition is the common first step and swaps in
 * the count variant. Model then keys its handles and remembered failures by the resolved item's
 * own id, so a variant with an id of its own is built apart from its base item. A build in
 * progress keeps its handle between calls.
 */
#include "app/init/models/ItemModelWiring.h"

#include "app/init/world/WorldLocationWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "render/gl/RenderCommand.h"

namespace hlx {
namespace {


bool ItemModelDefinitionsReady(const DefinitionManager* d) {
  return d != nullptr && d->Ready();
}

}  // namespace

ClientItemModels::ClientItemModels() = default;

ClientItemModels::~ClientItemModels() {
  for (auto& [id, handle] : handles_) {
    if (handle.request) handle.request->Cancel();
  }
}

const AssetStatus& ClientItemModels::Definition(int32_t id, int32_t count, DefinitionRef<ItemDefinition>& out) {
  out.Reset();
  if (!ItemModelDefinitionsReady(definitions_)) return kAssetPending;
  if (id < 0) return kAssetFailed;
  const AssetStatus* status = nullptr;
  DefinitionRef<ItemDefinition> item = definitions_->LookupAs<ItemDefinition>(kItemDefinitionSlot, id, &status);
  if (!item) return status != nullptr && IsPending(*status) ? kAssetPending : kAssetFailed;
  // A variant is looked up only for counts above 1: a count of 1 keeps the base item even when
  // variants are listed.
  if (count > 1 && !item->countVariantIds.empty()) {
    DefinitionRef<ItemDefinition> variant = item->GetCountVariant(count);
    if (!variant) return kAssetPending;  // the variant's definition is still loading
    item = variant;
  }
  out = item;
  return kAssetDone;
}

const AssetStatus& ClientItemModels::Model(const ItemDefinition& item, SharedRef<RenderModel>& model) {
  if (item.modelReference < 0 || failed_.count(item.Id()) != 0) return kAssetFailed;
  if (pool_ == nullptr || !files_) return kAssetPending;
  auto found = handles_.find(item.Id());
  if (found == handles_.end()) {
    // The bound is tested before the entry is made, so a new item is turned away as Pending
    // without adding to the map.
    if (handles_.size() >= kMaxPending) return kAssetPending;
    found = handles_.emplace(item.Id(), ModelHandle{}).first;
  } else if (found->second.request) {
    // A build that failed is not started again on every call.
    found->second.Poll();
    // Only a handle that had a request is polled, so having neither model nor request here means
    // that build failed. A fresh handle has neither too, but skips this branch and goes on to
    // RequestItemModel.
    if (!found->second.model && !found->second.request) {
      handles_.erase(found);
      if (failed_.size() >= kMaxFailed) failed_.clear();
      failed_.insert(item.Id());
      return kAssetFailed;
    }
  }
  ItemModelRequestArgs args;
  args.registry = &registry_;
  args.context = &context_;
  args.buildAllowed = buildAllowed;
  // Built models are kept while their buffers belong to the current device.
  args.device = {true, GetBackendId()};
  args.pool = pool_;
  args.files = files_.get();
  const ModelRequestStatus status = RequestItemModel(ItemModelRecipeOf(item), args, found->second);
  if (status == ModelRequestStatus::Pending) return kAssetPending;
  // Done and Failed both end the handle. The model is handed to the caller first, since found is
  // invalid after the erase.
  if (status == ModelRequestStatus::Done) model = found->second.model;
  handles_.erase(found);
  return status == ModelRequestStatus::Done ? kAssetDone : kAssetFailed;
}

// False covers loading and failure alike, and out then keeps whatever the caller had in it.
bool ClientItemDefinitions::Item(int32_t id, int32_t count, ItemFacts& out) {
  DefinitionRef<ItemDefinition> item;
  if (!IsDone(items_.Definition(id, count, item))) return false;
  out.id = item->Id();
  out.name = std::string(item->name.View());
  out.stackable = item->modeByte == 1;
  return true;
}

void ClientItemSprites::GetDefinition(int32_t id, int32_t count, ObjectSpriteDefinition& out) {
  out = ObjectSpriteDefinition{};
  DefinitionRef<ItemDefinition> item;
  // Until the definitions answer the default record stands (no model).
  if (!IsDone(items_.Definition(id, count, item))) return;
  out.id = item->Id();
  out.modelId = item->modelReference;
  out.zoom = item->iconZoom;
  out.angles[0] = static_cast<int16_t>(item->iconAngle1);
  out.angles[1] = static_cast<int16_t>(item->iconAngle2);
  out.angles[2] = static_cast<int16_t>(item->iconAngle3);
  out.offsetA = item->iconOffset1;
  out.offsetB = item->iconOffset2;
  // The four template links as the (id, flag) pairs that name a second
  // model: the linked item's id, the template as the flag (none: -1).
  const uint16_t links[4][2] = {
      {item->link1, item->base1}, {item->link2, item->base2}, {item->link3, item->base3}, {item->link4, item->base4}};
  // The links are unsigned 16-bit values, so 65535 turns into -1 in the signed cast: a link of 100
  // with a base of 65535 gives the pair (100, -1).
  for (int i = 0; i < 4; ++i) {
    out.pairIds[i] = static_cast<int16_t>(links[i][0]);
    out.pairFlags[i] = static_cast<int16_t>(links[i][1]);
  }
}

const AssetStatus& ClientItemSprites::GetModel(const ObjectSpriteDefinition& definition, const void*,
                                               SharedRef<RenderModel>& model) {
  DefinitionRef<ItemDefinition> item;
  // A record filled by GetDefinition already carries the chosen variant's id, so count 1 is passed
  // and no variant is looked up a second time.
  const AssetStatus& status = items_.Definition(definition.id, 1, item);
  if (!IsDone(status)) return status;
  return items_.Model(*item, model);
}

}  // namespace hlx
