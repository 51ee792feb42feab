/*
 * Starts a camera as a perspective one; the zero extents must be set before it is used as
 * orthographic.
 */
#include "renderer/core/CameraParams.h"

namespace hlx {

CameraParams::CameraParams() {
  orthographic = 0;
  fieldOfView = kDefaultFieldOfView;
  aspect = kDefaultAspect;
  left = 0.0f;
  right = 0.0f;
  bottom = 0.0f;
  top = 0.0f;
  nearPlane = kDefaultNear;
  farPlane = kDefaultFar;
  orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
  position = Vector3{};
}

}  // namespace hlx
