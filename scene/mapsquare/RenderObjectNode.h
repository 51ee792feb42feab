// RenderObjectNode: puts one renderer object into the scene graph, giving it
// its world matrix, its time and its ping-pong animation factor each frame
// and forwarding drawing to it. The node shares the object. The scene's
// visibility walk keeps the node like any drawable node; the renderer then
// lets it draw into the view being drawn (RenderObjectDrawSink).
// Main thread only.
#pragma once

#include <cstdint>

#include "scene/mapsquare/NodeRenderObject.h"
#include "scene/node/SceneNode.h"

namespace hlx {

// 0 -> 1 -> 0 over 2 x period fiftieths of a second; 0 without a period.
float PingPongFactor(float timeSeconds, int32_t period);

class RenderObjectNode : public SceneNode {
 public:
  static constexpr int32_t kNodeKind = 7;

  RenderObjectNode(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level);
  // The frame's time and the node's world matrix, given to the object.
  void UpdateFrame(int32_t updateCounter, const float worldMatrix[16]);
  // Draws the object into the sink; nothing without one.
  void Draw(RenderObjectDrawSink& sink);
  bool IsDrawable() override { return HasRenderObject(); }
  bool HasRenderObject() const { return static_cast<bool>(renderObject); }

  // The identity until the first update; the object keeps a pointer to it
  // as its model matrix.
  float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SharedRef<NodeRenderObject> renderObject;
};

}  // namespace hlx
