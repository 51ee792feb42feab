// WaterReflection: the planar reflection of the water nearest the camera.
//
// Once per rendered scene view, after the shadow cascades are fitted and
// before the view's passes collect their draws, Update finds the water
// surface nearest to the camera among the map squares the camera frustum
// covers, keeps its height as the reflection level (a jump of more than 127
// units fades the reflection out, switches the level while it is invisible
// and fades it in again), and builds the mirrored camera: the reflection
// matrix, the mirrored view and frustum, the clip plane at the level and the
// water's box in the reflection map's 0-to-1 coordinates. What the water
// drawing reads goes into the reflection feature's ReflectionMapBlock.
//
// Embedded in the scene's view state; the state persists across frames.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/views/ViewMatrices.h"

namespace hlx {

class ReflectionMapBlock;
class Scene;

// What the update reads of the main camera.
struct WaterReflectionCamera {
  ViewMatrices matrices;
  Frustum frustum;
};

class WaterReflection {
 public:
  static constexpr int32_t kAdoptedJump = 127;     // larger jumps fade out and in
  static constexpr float kMirrorOffset = 25.0f;   // the mirror lies this far above the level
  static constexpr float kVerticalSurface = 0.95f;

  // reflectionEnabled: the reflection feature is on (otherwise only the
  // projection copy happens). skipFrustumTest: the scene manager's draw
  // object asks for every water object, seen or not. projectionCopy: the
  // renderer's copy of the camera's projection (may be null).
  void Update(bool reflectionEnabled, ReflectionMapBlock& block, const WaterReflectionCamera& camera,
              const Scene& scene, float stepSeconds, bool skipFrustumTest, Matrix* projectionCopy);

  bool waterSeen = true;
  bool levelKnown = false;
  int32_t reflectionLevel = 0;
  float targetFade = 1.0f;
  float fade = 1.0f;
  float fadeSeconds = 1.0f;
  Matrix reflectionMatrix;
  Vector3 mirroredEye;
  Vector3 mirroredTarget;
  Matrix mirroredView;
  ViewMatrices mirroredCamera;
  Frustum cameraFrustum;
  Frustum mirroredFrustum;
  float clipPlane[4] = {0, 1, 0, 0};
  Matrix mirroredProjection;

 private:
  void Fade(int32_t level, float stepSeconds);
};

// The corner where three planes meet; false when they do not meet in one point.
bool IntersectPlanes(const Plane& a, const Plane& b, const Plane& c, Vector3& out);

}  // namespace hlx
