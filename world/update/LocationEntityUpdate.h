// LocationEntityUpdate: the world's updater of a block's location entities.
// Each call brings one entity as far towards its wanted level as its data
// allow: its definition, its place on the ground (position inside the block
// from its tile, its footprint and the decoration offsets; orientation from
// its placement turned by its yaw; the level of the roof it hides with, from
// the roof flags round its footprint), its model (LocationEntity::UpdateModel)
// and its tile height offsets; an entity made by a location change then
// takes over its spot from what stood there; then the entity is current.
// Nothing waits: a step whose data are not there ends the call, the next
// call goes on.
//
// Fades: a model that arrives while the world's location fade switch is on
// fades in from -1 to 0 over kLocationFadeInMs of the world's frame clock,
// unless its entity is marked as faded in; every other model (and the model
// of a changed location at its hand-over) is reset to 0, shown whole at once.
//
// The definitions, ground heights and model requests are reached through
// LocationEntityServices, which the client implements over its definition
// manager, its world map and its model requests. Main thread only.
#pragma once

#include <cstdint>

#include "cache/CacheTokens.h"
#include "world/update/LocationBlock.h"

namespace hlx {

class RenderModel;
class World;

// The fade-in of a location model that arrives with the fade switch on.
inline constexpr uint64_t kLocationFadeInMs = 300;
inline constexpr float kLocationFadeInFrom = -1.0f;
inline constexpr float kLocationFadeInTo = 0.0f;
// What a reset fade stands at: the model shown whole.
inline constexpr float kLocationFadeShown = 0.0f;

struct LocationEntityDefinition {
  int32_t sizeX = 1;
  int32_t sizeY = 1;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  bool hasModel = true;
};

class LocationEntityServices {
 public:
  virtual ~LocationEntityServices() = default;
  // Done with the entity's definition (whose facts it hands the entity);
  // Pending while it loads; Failed when the id names none (the entity then
  // becomes current without a model).
  virtual const AssetStatus& Definition(LocationEntity& entity, LocationEntityDefinition& out) = 0;
  // The entity's base height (the average of the ground at the corners
  // round its footprint's centre on its level); false without a world or a
  // definition, -1 in `height` while the ground there is not loaded.
  virtual bool GroundHeight(const LocationEntity& entity, int32_t& height) = 0;
  // The entity's model: Done once in place, Pending while it builds (asked
  // again next call), Failed when it cannot be had.
  virtual const AssetStatus& RequestModel(LocationEntity& entity) = 0;
  // Adds (mode 1) or removes (mode 2) the entity's tile height offsets; false to retry.
  virtual bool ApplyHeightOffsets(LocationEntity& entity, int32_t mode) = 0;
  // The model the entity shows once RequestModel answered Done (null when
  // its definition gives it none); its fade is set by the update.
  virtual RenderModel* EntityModel(const LocationEntity& entity) {
    (void)entity;
    return nullptr;
  }
};

class LocationEntityUpdate final : public LocationEntityUpdater {
 public:
  explicit LocationEntityUpdate(LocationEntityServices& services) : services_(services) {}

  void UpdateEntity(LocationBlock& block, LocationEntity& entity) override;
  // The world whose fade switch and frame clock the model fades read (none:
  // the switch is off and the clock stands at 0).
  void SetWorld(const World* world) { world_ = world; }
  // What the entities whose models arrive make their model sets with (null:
  // animated locations stand still).
  void SetModelSets(LocationModelSetMaker* modelSets) { modelSets_ = modelSets; }

  // Puts the entity's transform node at its place in the world (its block's
  // corner plus its position, turned by its orientation, bounded by its
  // model) and hangs it under the world's root unless it already hangs
  // somewhere. Nothing before its ground height is known.
  static void PlaceInScene(const LocationBlock& block, LocationEntity& entity);
  // The entity's position inside its block for a definition and a ground height.
  static void PlacementPosition(const LocationEntity& entity, const LocationEntityDefinition& definition,
                                int32_t groundHeight, float out[3]);
  // True when the entity's model is in place (or it needs none); the model
  // that arrives gets its fade, and an animated entity its model set.
  bool UpdateModel(LocationEntity& entity, const LocationEntityDefinition& definition);
  // The fade of a model that just arrived: started at `now` when the fade
  // switch is on and the entity is not marked as faded in; otherwise the
  // entity is marked and the model shown whole.
  static void FadeArrivedModel(LocationEntity& entity, RenderModel* model, bool fadeSwitch, uint64_t now);
  // A location change's entity takes over its spot: its fade is reset when
  // it is marked as faded in (unless `resetFade` is false), its spot record
  // is made, what the change replaces leaves the block and the change record
  // is released.
  static void HandOverChange(LocationBlock& block, LocationEntity& entity, RenderModel* model, bool resetFade);

 private:
  LocationEntityServices& services_;
  const World* world_ = nullptr;
  LocationModelSetMaker* modelSets_ = nullptr;
};

}  // namespace hlx
