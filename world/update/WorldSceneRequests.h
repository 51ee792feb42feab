// WorldSceneRequests: the world's side of the map-square scene nodes' scene
// requests. A node that wants its scene (or a new detail level of it) asks
// here; the request is a MapSquareSceneRequest for that square, given the
// map archive, the ground tile definitions and the material context, and
// submitted to the asset worker pool, which polls it, runs its build on a
// worker and finishes it on the main thread.
//
// Ownership: the services belong to the caller and outlive this object and
// every request it made (the pool is stopped before they go). Requests are
// shared with the node that holds them. Main thread only.
#pragma once

#include <cstdint>

#include "assets/pool/AssetWorkerPool.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "world/mapsquare/MapSquareSceneRequest.h"

namespace hlx {

class WorldSceneRequests final : public MapSquareSceneRequester {
 public:
  WorldSceneRequests(AssetWorkerPool* pool, const ArchiveInfo* mapArchive, GroundTileDefinitionSource* tiles,
                     MapSquareMaterialContext* materials)
      : pool_(pool), mapArchive_(mapArchive), tiles_(tiles), materials_(materials) {}

  bool HasRoom(int32_t priority) override { return pool_ != nullptr && pool_->HasRoom(priority); }
  // The parameters' stage target becomes the build's detail value.
  SharedRef<AssetRequest> Submit(const MapSquareSceneParameters& parameters, int32_t priority) override;

  int32_t submitted = 0;

 private:
  AssetWorkerPool* pool_;
  const ArchiveInfo* mapArchive_;
  GroundTileDefinitionSource* tiles_;
  MapSquareMaterialContext* materials_;
};

}  // namespace hlx
