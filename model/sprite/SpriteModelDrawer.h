// SpriteModelDrawer: how a model sprite puts one built RenderModel into the
// framebuffer its caller bound -- the object sprites of item icons and the
// models of interface model components. The client's drawer draws through
// the scene renderer's model records (SceneModelSpriteDrawer, a layer
// above); the sprite code sees only this narrow face.
//
// The caller binds the target, sets the viewport and clears it; the drawer
// draws every visible mesh of a model whose build is finished (stage 4)
// with the given model-view matrix, projection and one directional light
// plus an ambient term, depth-tested, in linear light (the sprite post pass
// takes the picture to display colours). A view may name a posed model: a
// copy of the drawn one whose meshes, mesh by mesh, carry an animation
// player and the bone matrices it sampled; those meshes are drawn moved by
// their bones. The drawer borrows the model for one call.
#pragma once

#include <cstdint>

#include "cache/CacheTokens.h"
#include "core/math/Matrix.h"

namespace hlx {

class DrawQueueTable;
class EffectDefineSet;
class RenderContext;
class RenderModel;
struct RenderView;

// What a sprite draws beside its model in the same view: a model
// component's particle batches. The drawer files them into the sprite's
// table after the model's records, for the same passes.
class SpriteViewRecords {
 public:
  virtual ~SpriteViewRecords() = default;
  virtual void SubmitToView(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines) = 0;
};

struct SpriteModelView {
  Matrix modelView;                      // model space to view space (row vectors)
  float projection[16] = {};             // view space to clip space, column major
  float lightDirection[3] = {0, 0, 1};   // the way the light travels, unit length
  float lightColour[3] = {1, 1, 1};
  float ambientColour[3] = {0, 0, 0};
  // The copy whose meshes carry the pose of the drawn model's meshes (same
  // order); null: the model is drawn as built.
  const RenderModel* posed = nullptr;
  // Drawn with the model, in view space as the model's records are (null: nothing).
  SpriteViewRecords* records = nullptr;
};

class SpriteModelDrawer {
 public:
  virtual ~SpriteModelDrawer() = default;
  // Draws into the framebuffer bound now. Done when every program the
  // model's visible meshes need was ready (a model without meshes: done);
  // pending when a program cannot be made yet; failed when the model's
  // program did not build, so a caller stops waiting for it.
  virtual const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) = 0;
};

}  // namespace hlx
