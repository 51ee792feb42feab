// SpriteModelDrawer and BasicSpriteModelDrawer: how a model sprite puts one
// built RenderModel into the framebuffer its caller bound -- the object
// sprites of item icons and the models of interface model components.
//
// The caller binds the target, sets the viewport and clears it; the drawer
// draws every visible triangle mesh of a model whose build is finished
// (stage 4) with the given model-view matrix, projection and one directional
// light, depth-tested. A program that does not build is reported once and
// fails every draw that needs it until a device reset, when it is tried
// again on the new context. A view may name a posed model: a copy of the
// drawn one whose meshes, mesh by mesh, carry an animation player and the
// bone matrices it sampled; those meshes are drawn with their vertices moved
// by the bones of their groups (slot 0, and slots past the drawer's bone
// limit, stay where they are). SpriteModelDrawer is the narrow face the
// sprite code draws through, so the scene renderer's full model submission
// can take its place; BasicSpriteModelDrawer is the working drawer this
// client uses until then: one small program (vertex colour, one light and an
// ambient term) over the meshes' uploaded streams, finest detail level only.
//
// Ownership: the drawer owns its program and vertex array object and is a
// device resource (category 1): a device reset or release drops them and the
// next draw makes them again. It borrows the model for one call.
//
// GL: main thread only, on an immediate render context. Every piece of GL
// state the draw touches (program, buffers, vertex array, depth, blend and
// cull switches) is read first and put back after, so the state cache's view
// stays true. On a deferred context nothing is drawn.
#pragma once

#include <cstdint>

#include "cache/CacheTokens.h"
#include "core/math/Matrix.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class RenderContext;
class RenderModel;

struct SpriteModelView {
  Matrix modelView;                      // model space to view space (row vectors)
  float projection[16] = {};             // view space to clip space, column major
  float lightDirection[3] = {0, 0, 1};   // the way the light travels, unit length
  float lightColour[3] = {1, 1, 1};
  float ambientColour[3] = {0, 0, 0};
  // The copy whose meshes carry the pose of the drawn model's meshes (same
  // order); null: the model is drawn as built.
  const RenderModel* posed = nullptr;
};

// What the report of a sprite program that did not build starts with.
inline constexpr char kSpriteProgramFailedMessage[] = "Sprite model program did not build";

class SpriteModelDrawer {
 public:
  virtual ~SpriteModelDrawer() = default;
  // Draws into the framebuffer bound now. Done when every program the
  // model's visible meshes need was ready (a model without meshes: done);
  // pending when a program cannot be made yet; failed when the model's
  // program did not build, so a caller stops waiting for it.
  virtual const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) = 0;
};

class BasicSpriteModelDrawer final : public SpriteModelDrawer, public DeviceResource {
 public:
  BasicSpriteModelDrawer();
  ~BasicSpriteModelDrawer() override;

  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override;

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  uint64_t DrawCalls() const { return drawCalls_; }

 private:
  // One linked program with the places of its uniforms; a program that did
  // not build is not tried again until a reset.
  struct SpriteProgram {
    uint32_t name = 0;
    int32_t modelView = -1;
    int32_t projection = -1;
    int32_t scale = -1;
    int32_t lightDirection = -1;
    int32_t lightColour = -1;
    int32_t ambient = -1;
    int32_t bones = -1;  // the skinned program's only
    bool failed = false;
    bool Make(const char* vertexText, bool skinned);
    void Release();
  };
  bool MakeProgram();
  bool MakeSkinnedProgram();

  SpriteProgram plain_;
  // The program of posed meshes: the same light, vertices moved by bones;
  // posed meshes are drawn unposed while it cannot be built.
  SpriteProgram skinned_;
  uint32_t vertexArray_ = 0;
  uint64_t drawCalls_ = 0;
};

}  // namespace hlx
