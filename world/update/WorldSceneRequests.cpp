/*
 * Turns a scene node's parameters into a build request and queues it on the pool; a null return
 * means nothing was queued or counted.
 */
#include "world/update/WorldSceneRequests.h"

namespace hlx {

SharedRef<AssetRequest> WorldSceneRequests::Submit(const MapSquareSceneParameters& p, int32_t priority) {
  if (pool_ == nullptr) return SharedRef<AssetRequest>();
  MapSquareSceneConstruction c;
  c.x = p.squareX;
  c.y = p.squareY;
  c.detail = p.stageTarget;
  c.flag = p.requestFlag;
  // Stays null when sourceA is empty, as SceneSourceOf leaves it for a square without a layout.
  c.area = DynamicRefCast<MapSquareArea>(p.sourceA);
  c.second = p.sourceB;
  SharedRef<MapSquareSceneRequest> request = MakeMapSquareSceneRequest(materials_, priority, c);
  if (!request) return SharedRef<AssetRequest>();
  // Filled in before the pool gets the request, which it may poll from then on.
  request->mapArchive = mapArchive_;
  request->tileDefinitions = tiles_;
  SharedRef<AssetRequest> base(request);
  pool_->Submit(base);
  ++submitted;
  return base;
}

}  // namespace hlx
