// Owns: nothing; the entities are made per pick (in slots of pools kept for the process).
// Binds: the ground-item piles and location nodes to the world option builder.
// Order: used from the interface runtime's game view (client init step 11) on.
//
// The ground-item piles and the locations of the running client as the
// world option builder picks them.
//
// A PileMenuEntity is one pile node of the client's ground items: its tile,
// its items most valuable first (the first is the top one, offered first);
// the pointer finds it through the scene's picking (the pile's pick shape,
// round its drawn models). A LocationMenuEntity is one location node of the
// scene (a location entity, or the node of a batched location) whose
// definition names options: its id, tile and the options of the
// definition; the pointer finds it through the scene's picking as well (its
// pick shape, then its model's triangles).
//
// MakeNodeMenuEntity makes one of them for a candidate of the frame's pick
// walk; the definitions of the locations stay with the caller's list. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/init/interfaces/MenuRuntime.h"

namespace hlx {

class DefinitionManager;
class Location;
class MultiModelNode;
class SceneNode;
struct ClientMembers;
struct TickSubsystems;

class PileMenuEntity final : public NodeMenuEntity {
 public:
  // worldState: 1 while the world asks for outlines.
  PileMenuEntity(const SharedRef<MultiModelNode>& pile, Vector3 position, int32_t worldState);
  int32_t GetKind() const override { return kPile; }
  Vector3 WorldPosition() const override { return position_; }
  // The pile's highlight stamp, under the piles' highlight style.
  void StampHighlight(int32_t stamp, double distanceSquared) override;
  int32_t Plane() const override;
  // A pile lies on one tile.
  int32_t Size() const override { return 1; }
  // Piles stand in no entity table and in no tile tally: never stacked.
  bool Stacked() const override;
  bool PileItems(std::vector<int32_t>& items) const override;
  // A pile is neither an actor nor a location.
  bool NpcInfo(MenuNpcInfo& out) const override;
  bool PlayerInfo(MenuPlayerInfo& out) const override;
  const MenuLocationDefinition* Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const override;

 private:
  SharedRef<MultiModelNode> pile_;
  Vector3 position_;
  int32_t worldState_;
};

class LocationMenuEntity final : public NodeMenuEntity {
 public:
  // worldState: 1 while the world asks for outlines.
  LocationMenuEntity(const SharedRef<hlx::Location>& location, Vector3 position,
                     const MenuLocationDefinition* definition, int32_t worldState);
  int32_t GetKind() const override { return kLocation; }
  Vector3 WorldPosition() const override { return position_; }
  int32_t Plane() const override;
  // The larger side of the location's footprint (its definition's sizes,
  // swapped by an odd rotation).
  int32_t Size() const override;
  // The location's highlight stamp, under the locations' highlight style.
  void StampHighlight(int32_t stamp, double distanceSquared) override;
  const MenuLocationDefinition* Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const override;
  // Locations stand in no entity table and in no tile tally: never stacked.
  bool Stacked() const override;
  // A location is neither an actor nor a pile.
  bool NpcInfo(MenuNpcInfo& out) const override;
  bool PlayerInfo(MenuPlayerInfo& out) const override;
  bool PileItems(std::vector<int32_t>& items) const override;

 private:
  SharedRef<hlx::Location> location_;
  Vector3 position_;
  const MenuLocationDefinition* definition_;
  int32_t worldState_;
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

// The menu's entity of a pick candidate that is a ground-item pile with
// items or a location whose definition names options; empty for any other
// node (the actors have theirs made with the entity tables). The entities
// are the client init's, the location definitions the tick subsystems'.
SharedRef<MenuWorldEntity> MakeNodeMenuEntity(const std::unique_ptr<ClientMembers>& members,
                                              const TickSubsystems& subsystems, const MenuSceneView& view,
                                              MenuLocationDefinitions& locations, const SharedRef<SceneNode>& node);

}  // namespace hlx
