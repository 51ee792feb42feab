// SceneDrawHost: what model and render-object submission asks of the scene
// renderer while it files records for one view.
//
// The scene renderer (above this folder) implements it and outlives every
// submission; the static vertex layouts it hands out are process-wide.
// Called on the recording (main) thread only.
#pragma once

#include <cstdint>

namespace hlx {

class DrawProgramSource;
class RenderContext;
struct VertexLayout;

class SceneDrawHost {
 public:
  virtual ~SceneDrawHost() = default;
  virtual DrawProgramSource& Programs() = 0;
  // The current view state's HDR output.
  virtual bool HdrOutput() const = 0;
  // Whether the point-light grid of the map square at a position holds data.
  virtual bool PointLightDataAt(const float position[3]) = 0;
  virtual bool ScatteringActive() = 0;
  // The frame time, in the clock of sky-box transitions.
  virtual uint64_t FrameTime() = 0;
  // The render context GPU query sets are created and deleted on; may be null.
  virtual RenderContext* Context() = 0;
  virtual const VertexLayout* TriangleMeshLayout() = 0;
  virtual const VertexLayout* QuadMeshLayout() = 0;
  virtual const VertexLayout* SceneObjectLayout() = 0;
};

}  // namespace hlx
