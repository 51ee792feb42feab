// Owns: the item models, definitions and sprites objects (each held by its user) and their builds.
// Binds: the definitions, archives and workers (through ClientModelBuilds) to the items' builds.
// Order: made with the ground items (client init) and with the model sprites (the interface's first frame).
//
// ClientItemModels, ClientItemDefinitions and ClientItemSprites: the item
// definitions and item models as the client's interfaces and ground items
// read them.
//
// - ClientItemModels: an item definition (with the count variant a stack
//   shows as) and its built model, requested with RequestItemModel on the
//   asset workers from the cache's model archive and shared through one
//   table of built models per owner.
// - ClientItemDefinitions: names, stacking and count variants for the
//   sprite components' count texts (ItemDefinitionLookup).
// - ClientItemSprites: what the object sprites render an item's icon from
//   (ObjectSpriteSource): the definition's icon values, its four template
//   links as the pairs naming a second model, and its model.
//
// Bind (ClientModelBuilds) gives the current definition manager, archives,
// model archive and worker pool; until the boot has made them every
// answer is Pending (definitions not there yet) or Failed (no item). The
// pending requests of one owner are bounded (kMaxPending); past it a new item
// waits until one settles; an item whose build failed answers Failed from then
// on (at most kMaxFailed are remembered). Requests still queued at destruction are
// cancelled: they read this object's model context. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "app/init/models/ClientModelBuilds.h"
#include "definitions/Definition.h"
#include "interface/ItemIconServices.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "model/build/MaterialTable.h"
#include "model/jobs/ModelBuildRequest.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "scene/node/ItemModelRequest.h"

namespace hlx {

class ArchiveSet;
class AssetWorkerPool;
class DefinitionManager;
class ItemDefinition;
class ClientModelFiles;
struct ArchiveInfo;

inline constexpr uint32_t kItemDefinitionSlot = 10;

class ClientItemModels final : public ClientModelBuilds {
 public:
  static constexpr size_t kMaxPending = 256;
  static constexpr size_t kMaxFailed = 1024;

  ClientItemModels();
  ~ClientItemModels();
  // The definition shown for `count` of item id (its count variant above 1).
  const AssetStatus& Definition(int32_t id, int32_t count, DefinitionRef<ItemDefinition>& out);
  // The item's built model; Failed for an item without a model.
  const AssetStatus& Model(const ItemDefinition& item, SharedRef<RenderModel>& model);
  size_t Pending() const { return handles_.size(); }

 private:
  DefinitionModelRequests registry_{DefinitionModelRequests::kItemModelBudget};  // the item kind's built models
  std::unordered_map<int32_t, ModelHandle> handles_;  // by item id, until settled
  std::unordered_set<int32_t> failed_;                // items whose build failed (bounded)
};

class ClientItemDefinitions final : public ItemDefinitionLookup {
 public:
  explicit ClientItemDefinitions(ClientItemModels& items) : items_(items) {}
  bool Item(int32_t id, int32_t count, ItemFacts& out) override;

 private:
  ClientItemModels& items_;
};

class ClientItemSprites final : public ObjectSpriteSource {
 public:
  explicit ClientItemSprites(ClientItemModels& items) : items_(items) {}
  void GetDefinition(int32_t id, int32_t count, ObjectSpriteDefinition& out) override;
  const AssetStatus& GetModel(const ObjectSpriteDefinition& definition, const void* appearance,
                              SharedRef<RenderModel>& model) override;

 private:
  ClientItemModels& items_;
};

}  // namespace hlx
