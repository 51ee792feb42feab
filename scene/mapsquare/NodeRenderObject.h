// NodeRenderObject and RenderObjectDrawSink: what a RenderObjectNode drives
// of the renderer object it carries, and where that object draws. Kept apart
// from the node so that the renderer's objects need not see the scene graph.
// Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

// Where a node's render object files its draw records: the view being drawn
// with its draw lists. The renderer implements it; a render object that
// does not know the sink draws nothing into it.
class RenderObjectDrawSink {
 public:
  virtual ~RenderObjectDrawSink() = default;
};

// What the node drives of a renderer object (the renderer's render objects
// that stand in the scene graph implement it).
class NodeRenderObject {
 public:
  virtual ~NodeRenderObject() = default;
  // Files the object's draw records for the sink's view.
  virtual void Draw(RenderObjectDrawSink& sink) = 0;
  float time = 0.0f;
  float animationFactor = 0.0f;
  int32_t animationPeriod = 0;  // fiftieths of a second; 0: none
  bool hasResourceA = false;
  bool hasResourceB = false;
};

}  // namespace hlx
