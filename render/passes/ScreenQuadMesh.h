// ScreenQuadMesh: the four-vertex strip that covers a target, and
// DrawFullScreenQuad, which draws it with a pipeline state. The screen-space
// passes of the renderer and the environment cube's face blend draw with it.
//
// The mesh holds the strip in two vertex buffers: (x, y, z, u, v) per vertex
// (attribute 0 the clip position, attribute 1 the texture coordinate, (0, 0)
// at the lower left corner), and the same with a white colour added
// (attribute 2, for the programs that tint by a vertex colour). The first
// triangle runs clockwise, so a draw with it keeps culling off. It is a
// device resource of category 1: kind 0 releases the buffers, kind 1 makes
// them again. It uploads its buffers when it is made, so it is made where GL
// calls are allowed.
//
// Main thread only; every draw is recorded through the render context.
#pragma once

#include <cstdint>

#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"

namespace hlx {

class PipelineState;
class RenderContext;

class ScreenQuadMesh final : public DeviceResource {
 public:
  static constexpr uint32_t kPlainBytes = 80;    // 4 x (x, y, z, u, v)
  static constexpr uint32_t kColouredBytes = 144;  // 4 x (x, y, z, u, v, r, g, b, a)

  ScreenQuadMesh();
  ~ScreenQuadMesh() override;

  // Uploads both buffers (again); false when GL gave no buffer.
  bool Create();
  // Uploads the buffers when they are gone (after a release); true when the
  // plain strip is there.
  bool Ensure();
  void Release();
  void ReleaseGpuObjects() override { Release(); }
  void OnDeviceReset(int32_t kind) override;

  // Points the state's vertex input at the plain strip, or at the strip
  // with its white vertex colour.
  void Bind(PipelineState& state, bool withColour = false) const;
  bool Ready() const { return plain_.name != 0; }
  const VertexLayout& Layout() const { return layout_; }
  const VertexLayout& ColouredLayout() const { return colouredLayout_; }

  // The strip's vertices in order: (x, y, z, u, v).
  static const float kVertices[20];

 private:
  GpuBuffer plain_;
  GpuBuffer coloured_;
  VertexLayout layout_;
  VertexLayout colouredLayout_;
};

// Applies `state` to the context and draws the four strip vertices.
void DrawFullScreenQuad(RenderContext& context, PipelineState& state);

}  // namespace hlx
