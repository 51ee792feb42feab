#include "app/init/world/GroundItemWiring.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"

namespace hlx {

namespace {

constexpr uint32_t kGroundItemDefinitionKind = 10;
constexpr uint32_t kGroundItemDefinitionsLoaded = 4;

}  // namespace

bool DefinitionItemWorth::Lookup(int32_t id, bool& stackable, int32_t& value) {
  if (definitions_ == nullptr || definitions_->State() != kGroundItemDefinitionsLoaded) return false;
  DefinitionRef<ItemDefinition> d = definitions_->LookupAs<ItemDefinition>(kGroundItemDefinitionKind, id);
  if (!d) return false;
  stackable = d->modeByte == 1;
  value = d->value;
  return true;
}

ClientGroundItems::ClientGroundItems(SharedRef<SceneOwner> world, DefinitionManager* definitions)
    : world_(std::move(world)), definitions_(definitions), worth_(definitions) {}

void ClientGroundItems::BindModels(ArchiveSet* archives, const ArchiveInfo* modelArchive, AssetWorkerPool* pool) {
  models_.Bind(definitions_, archives, modelArchive, pool);
}

void ClientGroundItems::RequestModels(MultiModelNode& node) {
  for (MultiModelEntry& entry : node.drawnEntries) {
    if (entry.model) continue;
    DefinitionRef<ItemDefinition> item;
    if (!IsDone(models_.Definition(entry.definitionId, entry.count, item))) continue;
    SharedRef<RenderModel> model;
    if (IsDone(models_.Model(*item, model))) entry.model = model;
  }
}

namespace {

// A pile the server no longer names leaves the scene at once: whoever still
// holds the node (the last frame's pick candidates) must not keep it drawn
// and picked under the scene's root.
void TakeOutOfScene(MultiModelNode* node) {
  if (node == nullptr || node->transform == nullptr) return;
  TransformNode::Detach(node->transform);
  node->ReleaseRenderResources();
}

// A node whose pile is still the packets' leaves the scene but keeps its
// records (the pile's own list) and forgets the definitions that go.
void LeaveScene(MultiModelNode* node) {
  if (node == nullptr) return;
  if (node->transform != nullptr) TransformNode::Detach(node->transform);
  node->ClearModels();
  node->owner.Reset();
  node->definitions = nullptr;
  node->groundHeight = -1.0f;
  node->placed = 0;
}

}  // namespace

ClientGroundItems::~ClientGroundItems() {
  drawList.clear();
  for (auto& [key, pile] : piles_) LeaveScene(pile.node.get());
  piles_.clear();
}

void ClientGroundItems::Connect(GroundItemPiles& piles) {
  piles.worth = &worth_;
  for (auto& [key, pile] : piles.piles) {
    if (pile.node && pile.node->definitions == nullptr) pile.node->definitions = &worth_;
  }
}

void ClientGroundItems::Disconnect(GroundItemPiles& piles) {
  if (piles.worth == &worth_) piles.worth = nullptr;
  drawList.clear();
  for (auto& [key, pile] : piles.piles) {
    if (pile.node && pile.node->definitions == &worth_) LeaveScene(pile.node.get());
  }
  for (auto& [key, pile] : piles_) LeaveScene(pile.node.get());
  piles_.clear();
}

// The item definitions name no scatter flag the client knows of yet: every
// item stands at its tile's centre.
void ClientGroundItems::UpdateFrame(uint64_t nowMs) {
  drawList.clear();
  for (auto& [key, pile] : piles_) {
    if (pile.node) GroundItemPlacement::Draw(*pile.node, nullptr, random_, nowMs, drawList);
  }
}

MultiModelNode* ClientGroundItems::NodeAt(int32_t level, int32_t x, int32_t y) {
  auto it = piles_.find(TileKey{level, x, y});
  return it == piles_.end() ? nullptr : it->second.node.get();
}

void ClientGroundItems::Tick(EntityWorld& packets) {
  drawList.clear();  // it points into entries the tick may change
  auto& source = packets.objects.groundItems.piles;
  for (auto it = piles_.begin(); it != piles_.end();) {
    auto found = source.find(it->first);
    if (found != source.end() && found->second.node == it->second.node && !found->second.Empty()) {
      ++it;
      continue;
    }
    TakeOutOfScene(it->second.node.get());
    it = piles_.erase(it);
  }
  TransformNode* root = world_ ? world_->RootTransform() : nullptr;
  for (auto& [key, pile] : source) {
    if (pile.Empty()) continue;
    MultiModelNode& node = *pile.node;
    Pile& mine = piles_[key];
    if (mine.node != pile.node) {
      // A pile new to the scene: the node the packets made, taken in.
      mine.node = pile.node;
      if (node.definitions == nullptr) node.definitions = &worth_;
      node.owner = world_;
      if (root != nullptr && node.transform != nullptr) TransformNode::AddChild(root, node.transform);
      GroundItemPlacement::SnapToGround(node);
      node.SortEntries();
    } else if (node.entriesChanged == 0) {
      node.SortEntries();  // the definitions may have come since
    }
    RequestModels(node);
  }
}

}  // namespace hlx
