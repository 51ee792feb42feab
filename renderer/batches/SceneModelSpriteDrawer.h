// SceneModelSpriteDrawer: how the interface's model components draw their
// model into the off-screen target they bound - through the scene
// renderer's own model batch records, with the component's camera and light
// standing in for the world's for the length of one draw.
//
// A draw files the model's records for the forward pass and runs them on
// the bound target. While it runs, the renderer's view-transform block holds
// the component's camera (the model-view matrix as the model's world matrix,
// an identity view, the component's projection) and its sunlight block the
// component's light; the component's feature switches (sun on, the world's
// fog, shadows, scattering, reflection, refraction, caustics and the like
// off) are overridden on the renderer's define set. Both blocks and every
// define are put back exactly as they were afterwards, so the world's frame
// and the next component find the world's camera and sun.
//
// A posed model (SpriteModelView::posed) lends the drawn model its meshes'
// animation players and bone matrices for the draw.
//
// Ownership: borrows the renderer (which must outlive it) and the model for
// one call. GL: main thread, through the renderer's render context.
#pragma once

#include <cstdint>

#include "model/sprite/SpriteModelDrawer.h"

namespace hlx {

class SceneRenderer;

class SceneModelSpriteDrawer final : public SpriteModelDrawer {
 public:
  // The features a model component's view switches on and off; the mesh
  // feature follows the model's meshes.
  static constexpr int32_t kFeaturesOn[] = {27, 7};
  static constexpr int32_t kFeaturesOff[] = {42, 48, 90, 28, 19, 87, 88, 38, 95, 96};
  static constexpr int32_t kMeshFeature = 76;

  explicit SceneModelSpriteDrawer(SceneRenderer* renderer = nullptr) : renderer_(renderer) {}

  // The renderer drawn through (null: every draw is pending).
  void SetRenderer(SceneRenderer* renderer) { renderer_ = renderer; }
  SceneRenderer* Renderer() const { return renderer_; }

  // Done when every record of the model drew (a model without drawable
  // meshes: done); pending while a program is still being made, there is
  // no renderer, or the context records for another thread.
  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override;

  uint64_t RecordsDrawn() const { return recordsDrawn_; }

 private:
  SceneRenderer* renderer_;
  uint64_t recordsDrawn_ = 0;
};

}  // namespace hlx
