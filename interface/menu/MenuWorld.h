// MenuWorldEntity and MenuSceneView: what the world option builder and the
// entity picking read of the 3-D world under the pointer.
//
// MenuSceneView is the game view's per-tick view: its matrices (row-vector
// convention: a point p becomes p x M), the camera's x and z, the view
// rectangle, the pickable entities and two pick statistics the picking
// overwrites, and the ground: its terrain height and tile flags. A
// MenuWorldEntity is one pickable object (NPC, player, ground-item pile or
// location) with its screen footprint and its two hit tests, and the
// option data its builder needs.
//
// The scene (its owner, above this layer) owns the view and the entities;
// the menu holds the entities by shared reference for one build. The
// footprint and hit tests run on thread-pool workers during a pick while
// the main thread waits: they only read entity and scene state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

namespace hlx {

class SceneNode;

// The screen footprint of an entity: a segment (kind non-zero) from
// (x0, y0) to (x1, y1), or a disc (kind 0) at (x0, y0); both with a radius.
// Screen y grows upward.
struct MenuFootprint {
  int32_t kind = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t radius = 0;
};

// The precise test's record: the matrices, the view rectangle and either a
// probe segment or the pointer.
struct PickTestRecord {
  Matrix viewProjection;
  int32_t viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  bool segment = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the segment, or the pointer in (x0, y0)
};

struct MenuNpcDefinition {
  bool interactive = true;
  std::array<std::string, 6> ops;
  std::vector<int32_t> cursors;  // empty: -1 for every option
  std::vector<int32_t> iconIds;
  int32_t ordering = 0;          // 1: Attack and Examine after the other options
  int32_t markerSprite = -1;
  // As a default-made definition, keeping the room of its texts and lists
  // (one kept for another NPC shows nothing of the last).
  void Clear() {
    interactive = true;
    for (std::string& op : ops) op.clear();
    cursors.clear();
    iconIds.clear();
    ordering = 0;
    markerSprite = -1;
  }
};

struct MenuNpcInfo {
  int32_t index = 0;
  std::string name;
  int32_t combatLevel = 0;
  uint32_t hideMask = 0;
  const MenuNpcDefinition* definition = nullptr;  // null: no options
};

struct MenuAppearance {
  bool shown = false;
  std::string name;
  int32_t combatLevel = 0;
};

struct MenuPlayerInfo {
  int32_t index = 0;
  std::string displayName;
  int32_t combatLevel = 0;
  int32_t combatLevelWithBonus = 0;
  int32_t range = -1;
  int32_t skillLevel = 0;  // 0 combat level, -1 nothing, else shown with the skill prefix
  int32_t team = 0;
  bool attackDeprioritised = false;
  const MenuAppearance* appearance = nullptr;
};

struct MenuItemDefinition {
  std::string name;
  std::array<std::string, 6> ops;
  std::vector<int32_t> cursors;
  std::vector<int32_t> iconIds;
  bool customColour = false;
  int32_t colour = 0;
  bool flag = false;  // picks the first default item colour
};

struct MenuLocationDefinition {
  std::string name;
  std::vector<std::string> ops;
  std::vector<int32_t> cursors;
  std::vector<int32_t> iconIds;
};

class MenuWorldEntity {
 public:
  enum Kind : int32_t { kLocation = 0, kNpc = 1, kPlayer = 2, kPile = 3, kLocationOther = 12 };

  virtual ~MenuWorldEntity() = default;
  virtual int32_t GetKind() const = 0;
  // The scene node (the target reference of the entries); may be empty.
  virtual SharedRef<SceneNode> Node() const = 0;
  virtual Vector3 WorldPosition() const = 0;
  // The centre of the node's world bounding box (refreshed first when
  // stale); false when the node keeps no bounds.
  virtual bool BoundsCentre(Vector3& centre) const = 0;
  virtual int32_t Plane() const = 0;
  // The side in tiles of the square the entity stands on: an actor's size,
  // the larger side of a location's footprint, 1 for a pile. The builders
  // read it for actors (the co-location visitors and the between-tiles test).
  virtual int32_t Size() const = 0;
  // Set when another entity shares the entity's tile footprint (the entity
  // pass's tally); the co-location visitors offer only stacked entities.
  virtual bool Stacked() const = 0;

  // Footprint and hit tests (thread-pool workers; an entity is tested by one
  // task only). The footprint operation refreshes `footprint`.
  virtual void UpdateFootprint(int32_t stamp) = 0;
  // The highlight stamp of an entity near enough to be tested (before its
  // footprint and hit tests, whether or not the pointer is on it): the
  // pick's tick and the squared distance to the camera, recorded under the
  // highlight style of the entity's kind.
  virtual void StampHighlight(int32_t stamp, double distanceSquared) = 0;
  virtual bool QuickTest(int32_t x, int32_t y) const = 0;
  virtual bool PreciseTest(const PickTestRecord& record) const = 0;

  // Option data by kind; false when the entity has none of that kind.
  virtual bool NpcInfo(MenuNpcInfo& out) const = 0;
  virtual bool PlayerInfo(MenuPlayerInfo& out) const = 0;
  // A pile's item ids, last on top; x and z in world units.
  virtual bool PileItems(std::vector<int32_t>& items) const = 0;
  // A location: its definition (null: nothing offered), id and tile.
  virtual const MenuLocationDefinition* Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const = 0;

  MenuFootprint footprint;  // as the last footprint operation left it
  float depthKey = 0.0f;    // the view depth the builder stores before sorting
};

class MenuSceneView {
 public:
  virtual ~MenuSceneView() = default;
  // Terrain height at (x, z) on the level; false outside the loaded ground.
  virtual bool GroundHeight(int32_t level, float x, float z, float& height) const = 0;
  // The level-raise flag of the tile.
  virtual bool RaisesLevel(int32_t tileX, int32_t tileZ) const = 0;

  Matrix view, projection, viewProjection;
  float cameraX = 0.0f, cameraZ = 0.0f;
  int32_t viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  std::vector<SharedRef<MenuWorldEntity>> pickables;
  // The NPC and player tables, for the entities standing on a picked one's tiles.
  std::vector<SharedRef<MenuWorldEntity>> npcs, players;
  int32_t pickTested = 0, pickMissed = 0;
};

// The local player as the builders see it, with the attack-option modes.
// The menu lives longer than the tables that own the actors, so it names
// the local player's node without keeping it alive.
struct PlayerContext {
  bool hasLocalPlayer = false;
  WeakRef<SceneNode> localNode;
  int32_t localIndex = -1;
  int32_t combatLevel = 0;
  int32_t range = -1;
  int32_t team = 0;
  int32_t plane = 0;
  int32_t size = 1;
  int32_t npcMode = 0;
  int32_t playerMode = 0;
};

}  // namespace hlx
