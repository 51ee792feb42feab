// LocationEntityUpdate: the world's updater of a block's location entities.
// Each call brings one entity as far towards its wanted level as its data
// allow: its definition, its place on the ground (position inside the block
// from its tile, its footprint and the decoration offsets; orientation from
// its placement turned by its yaw), its model (LocationEntity::UpdateModel)
// and its tile height offsets; then the entity is current. Nothing waits:
// a step whose data are not there ends the call, the next call goes on.
//
// The definitions, ground heights and model requests are reached through
// LocationEntityServices, which the client implements over its definition
// manager, its world map and its model requests. Main thread only.
#pragma once

#include <cstdint>

#include "cache/CacheTokens.h"
#include "world/update/LocationBlock.h"

namespace hlx {

struct LocationEntityDefinition {
  int32_t sizeX = 1;
  int32_t sizeY = 1;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  bool hasModel = true;
};

class LocationEntityServices {
 public:
  virtual ~LocationEntityServices() = default;
  // Done with the entity's definition; Pending while it loads; Failed when
  // the id names none (the entity then becomes current without a model).
  virtual const AssetStatus& Definition(const BlockLocationEntity& entity, LocationEntityDefinition& out) = 0;
  // The ground height under the entity's tile on its level, false while unknown.
  virtual bool GroundHeight(const BlockLocationEntity& entity, int32_t& height) = 0;
  // The entity's model: Done once in place, Pending while it builds (asked
  // again next call), Failed when it cannot be had.
  virtual const AssetStatus& RequestModel(BlockLocationEntity& entity) = 0;
  // Adds (mode 1) or removes (mode 2) the entity's tile height offsets; false to retry.
  virtual bool ApplyHeightOffsets(BlockLocationEntity& entity, int32_t mode) = 0;
};

class LocationEntityUpdate final : public LocationEntityUpdater {
 public:
  explicit LocationEntityUpdate(LocationEntityServices& services) : services_(services) {}

  void UpdateEntity(LocationBlock& block, BlockLocationEntity& entity) override;

  // The entity's position inside its block for a definition and a ground height.
  static void PlacementPosition(const BlockLocationEntity& entity, const LocationEntityDefinition& definition,
                                int32_t groundHeight, float out[3]);
  // True when the entity's model is in place (or it needs none).
  static bool UpdateModel(BlockLocationEntity& entity, const LocationEntityDefinition& definition,
                          LocationEntityServices& services);

 private:
  LocationEntityServices& services_;
};

}  // namespace hlx
