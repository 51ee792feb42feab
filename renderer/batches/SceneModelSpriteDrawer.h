// SceneModelSpriteDrawer and SceneSpriteView: how the interface's model
// components and item icons draw a model into the off-screen target they
// bound - through the scene renderer's own model batch records and its own
// feature defines, with the sprite's camera and light standing in for the
// world's for the length of one draw.
//
// SceneSpriteView is the view state the sprite code switches its features
// on (SpriteFeatureOverride): each named feature goes straight to the
// renderer's define set and is put back by the same override when the
// sprite is done, so a model component and an item icon each draw with the
// features their own code chose and nothing else keeps a second list of
// them. Its lights start as the world's: until a sprite sets its own, they
// are the renderer's sunlight block as it stands this frame (sun colour as
// the first, ambient as the second, the further colour as the third), so a
// sprite changes only the lights it names and keeps the world's others;
// setting the world's values again gives the view back to the world.
//
// A draw is a view of the renderer like any other: the model files its
// records for the renderer's sprite pass (SpritePass, the view's only pass)
// into a table of the sprite layout (kSpriteTableOverrides), and the view's
// passes set up and run on the target and viewport the caller bound. While
// it runs, the renderer's view-transform block holds the sprite's camera
// (the model-view matrix as the model's world matrix, an identity view, the
// sprite's projection) and its sunlight block the sprite's light; both
// blocks are put back exactly as they were afterwards, so the world's frame
// and the next sprite find the world's camera and sun.
//
// Like the world, a sprite is lit in linear light (gamma-correct inputs:
// the vertex colours squared); the caller's sprite post pass takes the
// picture back to display colours (SpriteOutlinePass).
//
// A posed model (SpriteModelView::posed) lends the drawn model its meshes'
// animation players and bone matrices for the draw. The view's other
// records (SpriteModelView::records, a model component's particle sets) are
// filed into the sprite's table after the model and drawn by the same pass.
//
// Ownership: both borrow the renderer (which must outlive them) and the
// drawer the model for one call. GL: main thread, through the renderer's
// render context.
#pragma once

#include <cstdint>
#include <string>

#include "model/draw/DrawQueueTable.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "model/sprite/SpriteViewState.h"

namespace hlx {

class ModelBatchRenderer;
class SceneRenderer;

// The sprite's lights by value and its features on the renderer's defines.
class SceneSpriteView final : public SpriteViewState {
 public:
  explicit SceneSpriteView(SceneRenderer* renderer = nullptr) : renderer_(renderer) {}
  // The renderer whose defines are switched (null: no feature is switched
  // and every feature counts as off; the drawer draws nothing then either).
  void SetRenderer(SceneRenderer* renderer) { renderer_ = renderer; }
  SceneRenderer* Renderer() const { return renderer_; }
  const SpriteLighting& Lighting() const override;
  void SetLighting(const SpriteLighting& lighting) override;
  // The define of that name is requested or not; answers whether it was. A
  // name no define has changes nothing and answers false.
  bool SetFeature(const std::string& name, bool on) override;

 private:
  // The world's lights now; false without a renderer or sunlight block.
  bool WorldLighting(SpriteLighting& out) const;

  SceneRenderer* renderer_;
  SpriteLighting lighting_;
  bool own_ = false;  // lighting_ was set by a sprite
  mutable SpriteLighting world_;
};

class SceneModelSpriteDrawer final : public SpriteModelDrawer {
 public:
  explicit SceneModelSpriteDrawer(SceneRenderer* renderer = nullptr) : renderer_(renderer) {}

  // The renderer drawn through (null: every draw is pending).
  void SetRenderer(SceneRenderer* renderer) { renderer_ = renderer; }
  SceneRenderer* Renderer() const { return renderer_; }

  // What the report of a model program that did not build starts with.
  static constexpr const char* kProgramFailedReport = "Sprite model program did not build";

  // Done when every record of the model drew (a model without drawable
  // meshes: done); failed when a record's program did not build, which no
  // later draw changes until a device reset builds the programs again;
  // pending while a program is still being made, there is no renderer, or
  // the context records for another thread. A failure is reported once
  // through the diagnostic sink, and once more for each rebuild of the
  // renderer's programs that fails again.
  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override;

  uint64_t RecordsDrawn() const { return recordsDrawn_; }

 private:
  void ReportFailedProgram(const ModelBatchRenderer& batches);

  SceneRenderer* renderer_;
  // The sprite's own table (the renderer's sprite layout), made again for
  // each sprite and emptied after it, its storage kept from sprite to sprite.
  DrawQueueTable lists_;
  uint64_t recordsDrawn_ = 0;
  // The program cache's rebuild count when a failure was last reported.
  bool reported_ = false;
  uint32_t reportedRebuild_ = 0;
};

}  // namespace hlx
