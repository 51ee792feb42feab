// WorldStateHolders: the objects that hold world state the client-state
// re-broadcast and the device-reset work reach, as the small interfaces their
// subsystems (entities, world, game connection) implement.
//
// Every pointer is null until its subsystem exists; the application's
// operations skip a null holder. Nothing here is owned: the holders belong to
// the subsystem objects that contain them. Main thread only.
#pragma once

#include "app/tick/ClientState.h"

namespace hlx {

// A holder emptied by walking its entries with a release callback.
class ReleaseWalkHolder {
 public:
  virtual ~ReleaseWalkHolder() = default;
  virtual void ReleaseAll() = 0;
};

// The pooled entity list: with its keep flag set, the next change empties
// its main list but keeps its second list.
class PooledEntityHolder : public ClientStateObserver {
 public:
  virtual void SetKeepFlag() = 0;
};

// What the world rebuilds on the GPU after a device reset: the definition
// manager's expected providers are reset, then the current scene area is set
// up again (from its scene data when it has them) and progress 0 reported.
class WorldDeviceRebuild {
 public:
  virtual ~WorldDeviceRebuild() = default;
  virtual void ResetProviders() = 0;
  virtual void RebuildCurrentSceneArea() = 0;
};

// The game connection holder: moves the current world connection into the
// previous-connection slot (releasing what that slot held), clears the
// current one and runs the connection update with false.
class WorldConnectionHolder {
 public:
  virtual ~WorldConnectionHolder() = default;
  virtual void RetireWorldConnection() = 0;
};

// In the order BroadcastClientState reaches them (the tile stack registry,
// owned by the application, comes between the two entity lists).
struct WorldStateHolders {
  PooledEntityHolder* pooledEntities = nullptr;
  ClientStateObserver* pooledWorldObjects = nullptr;
  ReleaseWalkHolder* firstEntityList = nullptr;
  ReleaseWalkHolder* secondEntityList = nullptr;
  ClientStateObserver* entityTables[2] = {nullptr, nullptr};  // the two ten-slot tables
  ClientStateObserver* renderModels = nullptr;
  WorldDeviceRebuild* world = nullptr;
  WorldConnectionHolder* gameConnections = nullptr;
};

}  // namespace hlx
