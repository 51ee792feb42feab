// SceneModelSpriteDrawer: how the interface's model components and item
// icons draw a model into the off-screen target they bound - through the
// scene renderer's own model batch records, with the sprite's camera and
// light standing in for the world's for the length of one draw.
//
// A draw files the model's records for the forward pass and runs them on
// the bound target. While it runs, the renderer's view-transform block holds
// the sprite's camera (the model-view matrix as the model's world matrix,
// an identity view, the sprite's projection) and its sunlight block the
// sprite's light; the view's feature switches (a model component's: sun
// on, the world's fog, shadows, scattering, reflection, refraction,
// caustics and the like off; an item icon's its own set) are overridden on
// the renderer's define set. Both blocks and every define are put back
// exactly as they were afterwards, so the world's frame and the next
// sprite find the world's camera and sun.
//
// Like the world, a sprite is lit in linear light (gamma-correct inputs:
// the vertex colours squared); the caller's sprite post pass takes the
// picture back to display colours (SpriteOutlinePass).
//
// A posed model (SpriteModelView::posed) lends the drawn model its meshes'
// animation players and bone matrices for the draw.
//
// Ownership: borrows the renderer (which must outlive it) and the model for
// one call. GL: main thread, through the renderer's render context.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/sprite/SpriteModelDrawer.h"

namespace hlx {

class SceneRenderer;

// One feature a sprite draw switches on or off over the renderer's defines.
struct SpriteFeatureSwitch {
  int32_t id = 0;
  bool on = false;
};

class SceneModelSpriteDrawer final : public SpriteModelDrawer {
 public:
  // The feature that follows the model's meshes in a model component's view.
  static constexpr int32_t kMeshFeature = 76;
  // A model component's view: sun and gamma-correct inputs on; scattering,
  // fog, occlusion, shadows, irradiance, reflection, refraction, caustics
  // and the two stipple features off.
  static std::vector<SpriteFeatureSwitch> ComponentSwitches();
  // An item icon's view: sun, gamma-correct inputs and Gouraud shading on;
  // the environment map, scattering, fog, occlusion, shadows, irradiance,
  // reflection, refraction, specular light, atlas, global albedo and
  // caustics off.
  static std::vector<SpriteFeatureSwitch> ObjectSpriteSwitches();

  explicit SceneModelSpriteDrawer(SceneRenderer* renderer = nullptr,
                                  std::vector<SpriteFeatureSwitch> switches = ComponentSwitches(),
                                  int32_t meshFeature = kMeshFeature)
      : renderer_(renderer), switches_(std::move(switches)), meshFeature_(meshFeature) {}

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
  std::vector<SpriteFeatureSwitch> switches_;
  int32_t meshFeature_;  // -1: none follows the meshes
  uint64_t recordsDrawn_ = 0;
};

}  // namespace hlx
