// Where a world point shows in the window, worked out here from what the
// active camera documents of itself (its eye point, the point it looks at,
// its vertical field of view and aspect) and the game view's rectangle, as
// a player would place it: a look-at camera from the eye toward the point
// looked at, level (world up is +y), forward along +z of the view, x to the
// right of it. Nothing is taken from the client's own view or projection
// matrices, so a wrong camera matrix in the client cannot agree with the
// test by construction.
#pragma once

#include <cmath>
#include <cstdint>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "camera/CameraController.h"
#include "camera/CameraSystem.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/GameViewProjection.h"

namespace hlx::test {

struct TestCamera {
  double eye[3] = {0, 0, 0};
  double forward[3] = {0, 0, 1};
  double right[3] = {1, 0, 0};
  double up[3] = {0, 1, 0};
  double focal = 1.0;   // 1 / tan(field of view / 2)
  double aspect = 1.0;  // width over height
  int32_t viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;  // window pixels, y from the top
};

// The active camera as it stands now; false without a ready camera or a
// game view.
inline bool ReadTestCamera(ClientApplication& app, TestCamera& out) {
  ClientMembers* members = Inside(app).clientMembers.get();
  if (members == nullptr || !members->cameraSystem) return false;
  CameraController& camera = members->cameraSystem->Active();
  Vector3d eye, focus;
  if (!camera.GetEyePoint3d(eye) || !camera.GetFocusPosition3d(focus)) return false;
  double f[3] = {focus.x - eye.x, focus.y - eye.y, focus.z - eye.z};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (!(fl > 1e-6)) return false;
  for (double& v : f) v /= fl;
  // right = world up x forward, up = forward x right (a left-handed view).
  double r[3] = {f[2], 0.0, -f[0]};
  const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  if (!(rl > 1e-6)) return false;
  r[0] /= rl;
  r[2] /= rl;
  const double u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  out.eye[0] = eye.x, out.eye[1] = eye.y, out.eye[2] = eye.z;
  for (int i = 0; i < 3; ++i) out.forward[i] = f[i], out.right[i] = r[i], out.up[i] = u[i];
  const double fov = camera.GetFieldOfView();
  if (!(fov > 0.0 && fov < 3.1)) return false;
  out.focal = 1.0 / std::tan(fov / 2.0);
  out.aspect = camera.GetAspectRatio();
  if (!(out.aspect > 0.0)) return false;
  ClientGameSceneView& scene = GameViewScene(app);
  out.viewX = scene.viewX;
  out.viewY = scene.viewY;
  out.viewWidth = scene.viewWidth;
  out.viewHeight = scene.viewHeight;
  return out.viewWidth > 0 && out.viewHeight > 0;
}

// The window point (x from the left, y from the top) of a world point;
// false behind the camera or outside the middle `margin` of the view.
inline bool ProjectToWindow(const TestCamera& c, double wx, double wy, double wz, int32_t& x, int32_t& y,
                            double margin = 0.9) {
  const double d[3] = {wx - c.eye[0], wy - c.eye[1], wz - c.eye[2]};
  const double vx = d[0] * c.right[0] + d[1] * c.right[1] + d[2] * c.right[2];
  const double vy = d[0] * c.up[0] + d[1] * c.up[1] + d[2] * c.up[2];
  const double vz = d[0] * c.forward[0] + d[1] * c.forward[1] + d[2] * c.forward[2];
  if (vz <= 1.0) return false;
  const double nx = vx * c.focal / c.aspect / vz, ny = vy * c.focal / vz;
  if (nx < -margin || nx > margin || ny < -margin || ny > margin) return false;
  x = c.viewX + static_cast<int32_t>((nx + 1.0) * 0.5 * c.viewWidth);
  y = c.viewY + c.viewHeight - static_cast<int32_t>((ny + 1.0) * 0.5 * c.viewHeight);
  return true;
}

// The window row (from the top) of the horizon, where the rays run level:
// the same on every column, as the camera does not roll. A ray forward +
// a right + b up rises by forward.y + b up.y (right is level), so the level
// rays have b = -forward.y / up.y.
inline bool HorizonRow(const TestCamera& c, double& row) {
  if (!(std::fabs(c.up[1]) > 1e-6)) return false;
  const double ny = -c.forward[1] / c.up[1] * c.focal;
  row = c.viewY + c.viewHeight - (ny + 1.0) * 0.5 * c.viewHeight;
  return true;
}

// Where the line of sight through window point (x, y) meets the level
// plane at height `planeY`; false when it runs level or upward, or meets
// the plane behind the eye.
inline bool PlaneHit(const TestCamera& c, int32_t x, int32_t y, double planeY, double& hitX, double& hitZ) {
  const double nx = (static_cast<double>(x - c.viewX) + 0.5) / c.viewWidth * 2.0 - 1.0;
  const double ny = 1.0 - (static_cast<double>(y - c.viewY) + 0.5) / c.viewHeight * 2.0;
  const double a = nx * c.aspect / c.focal, b = ny / c.focal;
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = c.forward[i] + a * c.right[i] + b * c.up[i];
  if (!(d[1] < -1e-9)) return false;
  const double t = (planeY - c.eye[1]) / d[1];
  if (!(t > 0.0)) return false;
  hitX = c.eye[0] + t * d[0];
  hitZ = c.eye[2] + t * d[2];
  return true;
}

}  // namespace hlx::test
