#include "world/update/WorldSceneRequests.h"

#include "world/update/MapCellGrid.h"
#include "world/update/MapRegionLayout.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx {

SharedRef<AssetRequest> WorldSceneRequests::Submit(const MapSquareSceneParameters& p, int32_t priority) {
  if (pool_ == nullptr) return SharedRef<AssetRequest>();
  MapSquareSceneConstruction c;
  c.x = p.squareX;
  c.y = p.squareY;
  c.detail = p.stageTarget;
  c.flag = p.requestFlag;
  if (world_ != nullptr) {
    const MapCell* cell = world_->Cells().FindCell(p.squareX, p.squareY);
    if (cell != nullptr && cell->node && cell->node->layout) {
      c.layout = MakeShared<TerrainRegionLayout>();
      if (!c.layout) return SharedRef<AssetRequest>();
      cell->node->layout->ToTerrainLayout(*c.layout);
    }
  }
  SharedRef<MapSquareSceneRequest> request = MakeMapSquareSceneRequest(materials_, priority, c);
  if (!request) return SharedRef<AssetRequest>();
  request->mapArchive = mapArchive_;
  request->tileDefinitions = tiles_;
  SharedRef<AssetRequest> base(request);
  pool_->Submit(base);
  ++submitted;
  return base;
}

}  // namespace hlx
