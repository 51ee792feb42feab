// CascadeBoundsDebugPass: the scene renderer's cascade-volume pass with its
// drawing step - a developer view that draws the bounding volume of each of
// the four sun-shadow cascades into the scene, cascade i in the shade
// 0.25 (i + 1), so that one can see how the cascades cover the view.
//
// The geometry, its life across device resets and the target binding are
// the cascade-volume pass's (four boxes of 8 vertices and 36 indices, each
// vertex carrying its cascade index); this class adds the program and the
// draw: the vertex stage picks the cascade's world-view-projection
// ("uWorldViewProjMats") and shade ("uCascadeColours"). A cascade the
// settings leave unused keeps the last volume its fit wrote (a new pass's
// zero volume draws nothing). The renderer fills the blend and depth
// descriptors after construction; the draw culls back faces.
//
// The scene renderer owns the pass, builds its geometry at once and hands
// it the forward target with its other targets. Main thread; the drawing
// runs where the main context allows GL calls.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Obb.h"
#include "render/passes/CascadeVolumePass.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

class RenderTarget;
class ShadowMapAtlas;

class CascadeBoundsDebugPass final : public CascadeVolumePass {
 public:
  static constexpr float kCascadeColours[4] = {0.25f, 0.5f, 0.75f, 1.0f};

  // `atlas` holds the cascades whose volumes are drawn (null: nothing is).
  explicit CascadeBoundsDebugPass(const ShadowMapAtlas* atlas) : atlas_(atlas) {}
  CascadeBoundsDebugPass(const CascadeBoundsDebugPass&) = delete;
  CascadeBoundsDebugPass& operator=(const CascadeBoundsDebugPass&) = delete;

  // A unit cube (-1 .. 1) scaled by the half extents, turned by the axes and
  // moved to the centre.
  static Matrix VolumeMatrix(const Obb& volume);
  // Volume matrix x view-projection for each cascade pass of the atlas.
  static std::array<Matrix, 4> CascadeMatrices(const ShadowMapAtlas& atlas, const Matrix& viewProjection);

  // The pass's drawing step: the atlas's volumes under the view's camera
  // into the pass's target.
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;
  // Draws the four volumes into `target` (null: the default framebuffer).
  // False when the program could not be built or the pass holds no
  // geometry.
  bool Draw(const ShadowMapAtlas& atlas, const Matrix& viewProjection, RenderTarget* target);

  // The values last set on the program (uniforms are set only when they change).
  std::array<Matrix, 4> uniformMatrices{};
  bool uniformsSet = false;
  uint32_t draws = 0;  // volumes drawn so far

 private:
  const ShadowMapAtlas* atlas_;
  ShaderProgram program_{"CascadeBounds"};
  bool programTried_ = false;
};

}  // namespace hlx
