// CameraParams: the description of one camera from which the matrices of a
// render view are made, with the renderer's defaults (a 60-degree, 4:3
// perspective from 0.1 to 10,000 units, looking along +Z from the origin).
// Code that sets up a camera (the game camera derives from it; the probe
// captures and the minimap view make one) changes what it needs and
// converts it with ToMatrices, which is CameraMatrices::Compute.
//
// A plain value with a virtual destructor so that derived cameras may be
// deleted through it; any thread.
#pragma once

#include "core/math/CameraMatrices.h"

namespace hlx {

class CameraParams : public CameraParameters {
 public:
  static constexpr float kDefaultFieldOfView = 1.0471976f;  // 60 degrees
  static constexpr float kDefaultAspect = 1.3333334f;       // 4:3
  static constexpr float kDefaultNear = 0.1f;
  static constexpr float kDefaultFar = 10000.0f;

  CameraParams();
  virtual ~CameraParams() = default;
  CameraParams(const CameraParams&) = default;
  CameraParams& operator=(const CameraParams&) = default;

  // View (the orientation's rotation, translated by minus the rotated
  // position) and projection (OpenGL clip depth, w = +z).
  void ToMatrices(CameraMatrices& out) const { out.Compute(*this); }
};

}  // namespace hlx
