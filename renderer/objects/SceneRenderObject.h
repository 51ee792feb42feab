// SceneRenderObject: the renderables the world adds to a frame besides
// models - a map square's merged static geometry (SceneGeometryObject), water
// surfaces, particle batch sets. The world creates them and keeps them
// through shared handles; a view's render-object lists ask each one to
// Submit once per view: for every pass of the view the object takes part in
// it prepares that pass's material slot and files one pooled draw record
// with a sort key into the draw-list table. The records draw the object when
// their pass runs. Objects own their GPU buffers and never draw directly.
//
// Common state: one frame stamp per pass id 0-8 (the passes write them), a
// flags word copied into every record (kDrawExecutedFlag is set when a
// record of the object was drawn, kNeverOcclusionTested keeps its records out
// of the occlusion test), the local bounds (the model matrix places them;
// radius -1 = not computed), the material state with its material slot per
// pass id, and the pass mask (bit n: the object takes part in pass id n).
//
// Threads: submission and drawing on the frame-recording (main) thread.
#pragma once

#include <cstdint>

#include "core/math/Obb.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/objects/RenderMaterialState.h"
#include "scene/mapsquare/NodeRenderObject.h"

namespace hlx {

class EffectDefineSet;
class SceneRenderer;

// Flags bit of a geometry object whose last submission reached pass 0.
inline constexpr uint32_t kReachedPassZero = 1;

class SceneRenderObject {
 public:
  SceneRenderObject() = default;
  virtual ~SceneRenderObject();
  SceneRenderObject(const SceneRenderObject&) = delete;
  SceneRenderObject& operator=(const SceneRenderObject&) = delete;

  // Files this object's draw records for every pass of `view` it serves.
  virtual void Submit(DrawQueueTable& drawLists, SceneRenderer& renderer, const RenderView& view,
                      EffectDefineSet& defines) = 0;

  // The local bounds turned into a box by `model` (null: the identity).
  Obb OrientedBox(const float* model) const;

  uint32_t passStamps[kRenderObjectPassIds] = {};
  uint32_t flags = 0;
  float boundsMin[3] = {0, 0, 0};
  float boundsMax[3] = {0, 0, 0};
  float radius = -1.0f;
  RenderMaterialState material;  // its slots: one per pass id
  uint32_t passMask = 0;
};

// The renderer's draw sink for the render objects that stand in the scene
// graph: the view being drawn, its draw lists and its defines. A visible
// node's object submits through it as a persistent object would.
class SceneObjectSubmission : public RenderObjectDrawSink {
 public:
  SceneObjectSubmission(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                        EffectDefineSet& defines)
      : lists_(lists), renderer_(renderer), view_(view), defines_(defines) {}
  // Lets `object` file its records for the view.
  void Submit(SceneRenderObject& object) {
    object.Submit(lists_, renderer_, view_, defines_);
    ++renderObjectsSubmitted;
  }

  int32_t renderObjectsSubmitted = 0;

 protected:
  DrawQueueTable& lists_;
  SceneRenderer& renderer_;
  const RenderView& view_;
  EffectDefineSet& defines_;
};

// A point's view depth: (x, y, z, 1) against the view matrix's depth column,
// clamped at 0.
float ViewDepth(const Matrix& viewMatrix, const Vector3& point);

}  // namespace hlx
