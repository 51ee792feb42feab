// The ground-item piles and the locations of the running client as the
// world option builder picks them.
//
// A PileMenuEntity is one pile node of the client's ground items: its tile,
// its items most valuable first (the first is the top one, offered first).
// A LocationMenuEntity is one placement of a loaded map square whose
// location definition names options: its id, tile and the options of the
// definition. Both are found where they stand on the screen (a disc around
// the projected position, see ProjectedMenuEntity).
//
// CollectWorldPickables gathers them near the local player for one build;
// the definitions of the locations stay with the caller's list. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/init/MenuRuntime.h"

namespace hlx {

class ClientApplication;
class DefinitionManager;
class MultiModelNode;

class PileMenuEntity final : public ProjectedMenuEntity {
 public:
  PileMenuEntity(const SharedRef<MultiModelNode>& pile, Vector3 position, const MenuSceneView& view);
  int32_t GetKind() const override { return kPile; }
  SharedRef<SceneNode> Node() const override;
  Vector3 WorldPosition() const override { return position_; }
  int32_t Plane() const override;
  bool PileItems(std::vector<int32_t>& items) const override;

 private:
  SharedRef<MultiModelNode> pile_;
  Vector3 position_;
};

class LocationMenuEntity final : public ProjectedMenuEntity {
 public:
  LocationMenuEntity(int32_t id, int32_t level, int32_t tileX, int32_t tileZ, Vector3 position,
                     const MenuLocationDefinition* definition, const MenuSceneView& view)
      : ProjectedMenuEntity(view),
        id_(id),
        level_(level),
        tileX_(tileX),
        tileZ_(tileZ),
        position_(position),
        definition_(definition) {}
  int32_t GetKind() const override { return kLocation; }
  Vector3 WorldPosition() const override { return position_; }
  int32_t Plane() const override { return level_; }
  const MenuLocationDefinition* Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const override {
    id = id_;
    tileX = tileX_;
    tileZ = tileZ_;
    return definition_;
  }

 private:
  int32_t id_, level_, tileX_, tileZ_;
  Vector3 position_;
  const MenuLocationDefinition* definition_;
};

// The menu's view of the location definitions: name and option texts of a
// loaded definition; null while the definitions are not ready or the id has
// none. Answers stay valid until Clear, or until a Find while the
// definitions are not ready (which forgets them).
class MenuLocationDefinitions {
 public:
  const MenuLocationDefinition* Find(DefinitionManager* definitions, int32_t id);
  void Clear() { known_.clear(); }

 private:
  std::unordered_map<int32_t, std::unique_ptr<MenuLocationDefinition>> known_;
};

// The menu's view of the item definitions (name and the six ground options).
class MenuItemDefinitions {
 public:
  const MenuItemDefinition* Find(DefinitionManager* definitions, int32_t id);
  void Clear() { known_.clear(); }

 private:
  std::unordered_map<int32_t, std::unique_ptr<MenuItemDefinition>> known_;
};

// The piles and the offered locations within kPickTiles tiles of the local
// player on its level (nothing without a world or a local player), appended
// to `out`.
void CollectWorldPickables(ClientApplication& app, const MenuSceneView& view, MenuLocationDefinitions& locations,
                           std::vector<SharedRef<MenuWorldEntity>>& out);

// Beyond this the picking never tests an entity anyway (its distance limit).
inline constexpr int32_t kPickTiles = 26;

}  // namespace hlx
