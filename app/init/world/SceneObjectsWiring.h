// Owns: ClientSceneObjects (held by ClientEntities).
// Binds: the projectiles and markers to the world packets; the tile sounds to the sound manager.
// Order: made with the entity tables in the client init; stepped by the game tick.
//
// ClientSceneObjects: the server-driven objects of the world that the
// client keeps beside its actors: projectiles with their start groups,
// destination, hint and path markers (with the build of the destination
// markers' model) and the starting of sounds at tiles through the sound
// manager.
//
// Owned by ClientEntities (after its world, so every node here goes before
// the world that roots it). The world packets reach the projectile list
// through the EntityWorld and the tile sounds through the packet host; the
// game tick steps everything once per tick. Main thread only.
#pragma once

#include <cstdint>

#include "scene/effects/ProjectileList.h"
#include "scene/effects/TickSync.h"
#include "scene/node/SingleModelRequest.h"
#include "scene/markers/DestinationMarker.h"
#include "scene/markers/HintMarker.h"
#include "scene/markers/PathMarker.h"
#include "scene/sound/SceneSounds.h"

namespace hlx {

struct ClientEntities;

// The destination markers' model template: the model file the look scripts
// name, built through the asset workers like the other single models and
// handed to the list once built (a file the archive lacks is not asked for
// again until the id changes). The model context is the client
// materials'.
class DestinationMarkerModel {
 public:
  void Load(DestinationMarkerList& list, AssetWorkerPool* pool, ModelFileSource* files);

  ModelContext context;
  bool buildAllowed = true;

 private:
  DefinitionModelRequests requests_{4};
  ModelHandle handle_;
  int32_t modelId_ = -1;
  bool failed_ = false;
};

struct ClientSceneObjects {
  ClientSceneObjects() { projectiles.registry = &startGroups; }
  ClientSceneObjects(const ClientSceneObjects&) = delete;
  ClientSceneObjects& operator=(const ClientSceneObjects&) = delete;

  // A sound at a tile: heard only within range of the sound manager's
  // listener (which follows the local player).
  void PlayTileSound(int32_t id, int32_t loops, int32_t volume, int32_t category, int32_t range, int32_t x,
                     int32_t z, int32_t level, int32_t rate, int32_t delay);
  // Leaving the world: every object goes.
  void Clear();

  SceneSoundStarter sounds{nullptr};
  TickSyncRegistry startGroups;
  ProjectileList projectiles;
  DestinationMarkerList destinationMarkers;
  DestinationRecord destination;
  DestinationMarkerModel destinationModel;
  HintSlots hints;
  PointSetMarkerSlots paths;
  int32_t tileSoundsStarted = 0;
};

// The tick's step: the start-group cycle (the world's tick moves the
// projectiles, removes faded destination markers and asks for the path
// markers' models; the frame bobs the path tiles).
void TickClientSceneObjects(ClientEntities& entities, int32_t tick);

}  // namespace hlx
