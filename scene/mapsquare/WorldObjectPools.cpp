/*
 * Forwards to the pools' Acquire, moving the owner reference along so that the caller's by-value
 * argument hands its share to the new node.
 */
#include "scene/mapsquare/WorldObjectPools.h"

namespace hlx {

SharedRef<MapSquareSceneNode> CreateMapSquareSceneNode(TransformNode* t, SharedRef<SceneOwner> owner,
                                                       int32_t squareX, int32_t squareY, uint8_t requestFlag) {
  return MapSquareSceneNodePool::Acquire(t, std::move(owner), squareX, squareY, requestFlag);
}

SharedRef<RenderObjectNode> CreateRenderObjectNode(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level) {
  return RenderObjectNodePool::Acquire(t, std::move(owner), level);
}

}  // namespace hlx
