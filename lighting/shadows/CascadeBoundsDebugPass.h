// CascadeBoundsDebugPass: a developer view that draws the bounding volume of
// each of the four sun-shadow cascades into the scene, cascade i in the
// shade 0.25 (i + 1), so that one can see how the cascades cover the view.
//
// 144 vertices: four cubes of 36 (12 triangles), each vertex carrying its
// cascade index; the vertex stage picks the cascade's world-view-projection
// ("uWorldViewProjMats") and shade ("uCascadeColours"). A cascade the
// settings leave unused keeps the last volume its fit wrote (a new pass's
// zero volume draws nothing). Blended over the scene with depth test and
// back faces culled. Main thread; the drawing runs where the main context
// allows GL calls.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/CameraMatrices.h"
#include "core/math/Matrix.h"
#include "core/math/Obb.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

class RenderTarget;
class ShadowMapAtlas;

class CascadeBoundsDebugPass {
 public:
  static constexpr int32_t kVertices = 144;
  static constexpr float kCascadeColours[4] = {0.25f, 0.5f, 0.75f, 1.0f};

  CascadeBoundsDebugPass() = default;
  ~CascadeBoundsDebugPass();
  CascadeBoundsDebugPass(const CascadeBoundsDebugPass&) = delete;
  CascadeBoundsDebugPass& operator=(const CascadeBoundsDebugPass&) = delete;

  // A unit cube (-1 .. 1) scaled by the half extents, turned by the axes and
  // moved to the centre.
  static Matrix VolumeMatrix(const Obb& volume);
  // Volume matrix x view-projection for each cascade pass of the atlas.
  static std::array<Matrix, 4> CascadeMatrices(const ShadowMapAtlas& atlas, const Matrix& viewProjection);

  // Draws the four volumes into the target (null: the default framebuffer).
  // False when the program could not be built.
  bool Draw(const ShadowMapAtlas& atlas, const CameraMatrices& camera, RenderTarget* target);

  // The values last set on the program (uniforms are set only when they change).
  std::array<Matrix, 4> uniformMatrices{};
  bool uniformsSet = false;

 private:
  ShaderProgram program_{"CascadeBounds"};
  bool programTried_ = false;
  uint32_t vertexBuffer_ = 0;
};

}  // namespace hlx
