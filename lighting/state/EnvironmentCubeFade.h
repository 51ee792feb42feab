// EnvironmentCubeFade: the global environment cube map that reflective
// materials sample, following the sky box's cube texture and cross-fading
// face by face for 5000 ms whenever that texture changes.
//
// While a fade runs, every frame draws each face of the cube render target
// "GlobalEnvironmentMapping" as mix(previous, next, lerp) with the cube-map
// blend program and regenerates its mip chain; the exposed texture is then
// the target. Idle, the previous cube texture is exposed as it is (the
// target when there is none). A change during a fade makes the current next
// cube the previous one and restarts the 5000 ms.
//
// The fade is the cross-fade state of the global environment-mapping feature
// block, which owns it and its target. The cube textures come through CubeTextureSource (the renderer's texture
// manager). Main thread; the drawing runs where the main context allows GL
// calls (recorded for the render thread when it is deferred).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/math/Quaternion.h"
#include "render/passes/ScreenQuadMesh.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

class GlTexture;
class RenderTarget;
struct SkyState;

class CubeTextureSource {
 public:
  virtual ~CubeTextureSource() = default;
  // The cube texture of a sky cube id; null when it does not resolve (yet).
  virtual std::shared_ptr<GlTexture> LoadCubeTexture(int32_t id) = 0;
};

// The orientations of the six cube-map faces, in face order (target
// 0x8515 + i), for a camera turned by `orientation`: face i is
// orientation (x) A_i (x) B_i, A_i the quarter or half turn onto the face's
// axis and B_i a half turn that lays the face's rows and columns out as the
// cube map does. A camera so oriented looks along the rotation's +z with its
// +y up (Matrix3::FromQuaternion's third and second rows). The faces are
// those of a cube map whose x runs against the world's: a cube map's faces
// are laid out left-handed, and the table keeps every face a proper
// rotation by turning x round instead of mirroring each face.
std::array<Quaternion, 6> CubeFaceOrientations(const Quaternion& orientation);

class EnvironmentCubeFade {
 public:
  static constexpr uint64_t kFadeMilliseconds = 5000;

  EnvironmentCubeFade() = default;
  ~EnvironmentCubeFade();
  EnvironmentCubeFade(const EnvironmentCubeFade&) = delete;
  EnvironmentCubeFade& operator=(const EnvironmentCubeFade&) = delete;

  // The per-frame step: follows the sky cube id (-1: none), copies the sky
  // colour into the clear colour and the view's sky state (when given),
  // draws the running fade into the target and chooses the exposed texture.
  void Update(int32_t skyCubeId, CubeTextureSource& source, const float skyColour[4], SkyState* sky, uint64_t now);
  // Clears every face of the target with the clear colour.
  void ClearFaces();
  // Forgets the target and both cubes and goes idle (face index -1, times 0).
  void Reset();

  // What the shaders sample ("uGlobalEnvironmentMap") and its parameters
  // ("uGlobalEnvironmentMappingParams": level count, 8192, 0, 0).
  GlTexture* Exposed() const { return exposed_; }
  const float* Parameters() const { return parameters_; }
  GlTexture* TargetTexture() const;

  // The cube render target the faces are drawn into; the environment block
  // makes it and hands it back to the pool, the fade only draws into it.
  std::shared_ptr<RenderTarget> target;
  int32_t face = -1;
  uint64_t start = 0;
  uint64_t end = 0;
  std::shared_ptr<GlTexture> previous;
  std::shared_ptr<GlTexture> next;
  std::shared_ptr<GlTexture> overrideTexture;
  bool facesCleared = false;
  bool facesRendered = false;
  float clearColour[4] = {0, 0, 0, 0};
  int32_t currentId = -1;
  std::shared_ptr<GlTexture> current;  // the sky cube the id resolved to

 private:
  int32_t FaceSize() const;
  void DrawFaces(float lerp);
  void Expose();

  ShaderProgram program_{"CubemapBlend"};
  bool programTried_ = false;
  std::unique_ptr<ScreenQuadMesh> quad_;  // made at the first draw: it uploads at once
  GlTexture* exposed_ = nullptr;
  float parameters_[4] = {0, 8192.0f, 0, 0};
};

}  // namespace hlx
