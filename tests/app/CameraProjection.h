// Where a world point lies in the window, worked out by a test from what
// the active camera documents of itself (its eye point, the point it looks
// at, its vertical field of view and aspect, its far distance) and the game
// view's rectangle, as a player would place it: a level look-at camera from
// the eye toward the point looked at, world up +y, depth forward, x to the
// right (the client's views are left-handed). Nothing is taken from the
// client's own view or projection matrices, so a wrong camera matrix in the
// client shows as a picture that disagrees with the test, never as a test
// that agrees with it by construction.
#pragma once

#include <cmath>
#include <cstdint>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/GameViewWiring.h"
#include "camera/CameraController.h"
#include "camera/CameraSystem.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/GameViewProjection.h"

namespace hlx::test {

struct CameraProjection {
  double eye[3] = {0, 0, 0};
  double focus[3] = {0, 0, 0};
  double forward[3] = {0, 0, 1};
  double right[3] = {1, 0, 0};
  double up[3] = {0, 1, 0};
  double focal = 1.0;   // 1 / tan(field of view / 2)
  double aspect = 1.0;  // width over height, as the camera reports it
  double far = 0.0;     // the camera's far distance (0: none known)
  int32_t viewX = 0, viewY = 0, viewWidth = 1, viewHeight = 1;  // window pixels, y from the top

  static double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

  // The camera as it stands now over the game view's rectangle; false
  // without a usable eye, focus, field of view, aspect or view.
  bool From(CameraController& camera, const ClientGameSceneView& scene) {
    Vector3d e, f;
    if (!camera.GetEyePoint3d(e) || !camera.GetFocusPosition3d(f)) return false;
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    focus[0] = f.x, focus[1] = f.y, focus[2] = f.z;
    double d[3] = {f.x - e.x, f.y - e.y, f.z - e.z};
    const double length = std::sqrt(Dot(d, d));
    if (!(length > 1e-6)) return false;
    for (double& v : d) v /= length;
    // right = world up x forward, up = forward x right.
    double r[3] = {d[2], 0.0, -d[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    if (!(rl > 1e-6)) return false;
    r[0] /= rl;
    r[2] /= rl;
    const double u[3] = {d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2], d[0] * r[1] - d[1] * r[0]};
    for (int i = 0; i < 3; ++i) forward[i] = d[i], right[i] = r[i], up[i] = u[i];
    const double fov = camera.GetFieldOfView();
    if (!(fov > 0.0 && fov < 3.1)) return false;
    focal = 1.0 / std::tan(fov / 2.0);
    aspect = camera.GetAspectRatio();
    if (!(aspect > 0.0)) return false;
    far = camera.farDistance;
    viewX = scene.viewX, viewY = scene.viewY, viewWidth = scene.viewWidth, viewHeight = scene.viewHeight;
    return viewWidth > 0 && viewHeight > 0;
  }
  // The active camera of a running client and its game view.
  bool From(ClientApplication& app) {
    ClientMembers* members = Inside(app).clientMembers.get();
    if (members == nullptr || !members->cameraSystem) return false;
    return From(members->cameraSystem->Active(), GameViewScene(app));
  }

  // The window point (x from the left, y from the top) of a world point;
  // false behind the eye or outside the middle `margin` of the view.
  // `pixelsPerUnit`: the screen size of one world unit at that depth.
  bool Window(double x, double y, double z, double& sx, double& sy, double* pixelsPerUnit = nullptr,
              double margin = 0.9) const {
    const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    const double depth = Dot(d, forward);
    if (depth <= 1.0) return false;
    const double nx = Dot(d, right) * focal / aspect / depth, ny = Dot(d, up) * focal / depth;
    if (std::abs(nx) > margin || std::abs(ny) > margin) return false;
    sx = viewX + (nx + 1.0) * 0.5 * viewWidth;
    sy = viewY + viewHeight - (ny + 1.0) * 0.5 * viewHeight;
    if (pixelsPerUnit != nullptr) *pixelsPerUnit = focal / depth * 0.5 * viewHeight;
    return true;
  }
  // The same in whole pixels.
  bool Window(double x, double y, double z, int32_t& px, int32_t& py, double margin = 0.9) const {
    double sx = 0.0, sy = 0.0;
    if (!Window(x, y, z, sx, sy, nullptr, margin)) return false;
    px = static_cast<int32_t>(sx);
    py = static_cast<int32_t>(sy);
    return true;
  }

  // Nearer than the camera's far plane, with a margin for the fog before it.
  bool WithinFar(double x, double y, double z) const {
    const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    return far <= 0.0 || Dot(d, forward) < far * 0.85;
  }

  // The window row (from the top) of the horizon, where the rays run level:
  // the same on every column, as the camera does not roll. A ray forward +
  // a right + b up rises by forward.y + b up.y (right is level), so the
  // level rays have b = -forward.y / up.y.
  bool HorizonRow(double& row) const {
    if (!(std::fabs(up[1]) > 1e-6)) return false;
    const double ny = -forward[1] / up[1] * focal;
    row = viewY + viewHeight - (ny + 1.0) * 0.5 * viewHeight;
    return true;
  }

  // Where the line of sight through window point (sx, sy) meets the level
  // plane at `height`; false when it runs level or upward, or meets the
  // plane behind the eye.
  bool Ground(double sx, double sy, double height, double& x, double& z) const {
    const double nx = (sx - viewX) / viewWidth * 2.0 - 1.0, ny = 1.0 - (sy - viewY) / viewHeight * 2.0;
    const double a = nx * aspect / focal, b = ny / focal;
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = forward[i] + a * right[i] + b * up[i];
    if (!(d[1] < -1e-9)) return false;
    const double s = (height - eye[1]) / d[1];
    if (!(s > 0.0)) return false;
    x = eye[0] + s * d[0];
    z = eye[2] + s * d[2];
    return true;
  }
  // The same through the middle of whole pixel (px, py).
  bool Ground(int32_t px, int32_t py, double height, double& x, double& z) const {
    return Ground(px + 0.5, py + 0.5, height, x, z);
  }
};

}  // namespace hlx::test
