// RenderObjectNode: puts one renderer object into the scene graph, giving it
// its world matrix, its time and its ping-pong animation factor each frame
// and forwarding drawing to it. The node shares the object.
// Main thread only.
#pragma once

#include <cstdint>

#include "scene/node/SceneNode.h"

namespace hlx {

// What the node drives of a renderer object (the renderer's render objects
// that stand in the scene graph implement it).
class NodeRenderObject {
 public:
  virtual ~NodeRenderObject() = default;
  virtual void Draw() = 0;
  float time = 0.0f;
  float animationFactor = 0.0f;
  int32_t animationPeriod = 0;  // fiftieths of a second; 0: none
  bool hasResourceA = false;
  bool hasResourceB = false;
};

// 0 -> 1 -> 0 over 2 x period fiftieths of a second; 0 without a period.
float PingPongFactor(float timeSeconds, int32_t period);

class RenderObjectNode : public SceneNode {
 public:
  RenderObjectNode(TransformNode* t, SharedRef<SceneOwner> owner, int32_t level);
  void UpdateFrame(int32_t updateCounter, const float worldMatrix[16]);
  void Draw();
  bool IsDrawable() override { return HasRenderObject(); }
  bool HasRenderObject() const { return static_cast<bool>(renderObject); }

  float worldMatrix[16] = {};
  SharedRef<NodeRenderObject> renderObject;
};

}  // namespace hlx
