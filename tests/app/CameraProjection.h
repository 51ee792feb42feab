// Where a world point lies in the window, computed by a test from what the
// camera reports of itself (its eye and focus positions and its field of
// view) and the 3-D view's rectangle, never from the client's own view or
// projection matrix: a wrong camera matrix in the client then shows as a
// picture that disagrees with the test, not as a test that agrees with it.
#pragma once

#include <cmath>
#include <cstdint>

#include "app/init/renderer/GameViewWiring.h"
#include "camera/CameraController.h"

namespace hlx::test {

// The camera as it reports itself: eye and focus points, vertical field of
// view; the 3-D view's rectangle in the window. The view looks from the
// eye to the focus with the world's height axis up, x to the right and
// depth forward (the client's views are left-handed), and a perspective of
// that field of view over the view's aspect.
struct CameraProjection {
  double eye[3] = {}, focus[3] = {}, right[3] = {}, up[3] = {}, forward[3] = {};
  double t = 1.0, aspect = 1.0, far = 0.0;
  int32_t vx = 0, vy = 0, vw = 1, vh = 1;

  static double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  static void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  }
  static void Normalise(double v[3]) {
    const double l = std::sqrt(Dot(v, v));
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
  bool From(CameraController& camera, const ClientGameSceneView& scene) {
    Vector3d e, f;
    if (!camera.GetEyePoint3d(e) || !camera.GetFocusPosition3d(f)) return false;
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    focus[0] = f.x, focus[1] = f.y, focus[2] = f.z;
    forward[0] = f.x - e.x, forward[1] = f.y - e.y, forward[2] = f.z - e.z;
    if (Dot(forward, forward) < 1.0) return false;
    Normalise(forward);
    const double worldUp[3] = {0.0, 1.0, 0.0};
    Cross(worldUp, forward, right);
    Normalise(right);
    Cross(forward, right, up);
    t = 1.0 / std::tan(camera.GetFieldOfView() / 2.0);
    far = camera.farDistance;
    vx = scene.viewX, vy = scene.viewY, vw = scene.viewWidth, vh = scene.viewHeight;
    aspect = static_cast<double>(vw) / static_cast<double>(vh);
    return vw > 0 && vh > 0;
  }
  // The window point of a world point; false behind the eye or outside the
  // middle nine tenths of the view. `pixelsPerUnit`: the screen size of one
  // world unit at that depth.
  bool Window(double x, double y, double z, double& sx, double& sy, double* pixelsPerUnit = nullptr) const {
    const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    const double depth = Dot(d, forward);
    if (depth <= 1.0) return false;
    const double nx = Dot(d, right) * t / aspect / depth, ny = Dot(d, up) * t / depth;
    if (std::abs(nx) > 0.9 || std::abs(ny) > 0.9) return false;
    sx = vx + (nx + 1.0) * 0.5 * vw;
    sy = vy + vh - (ny + 1.0) * 0.5 * vh;
    if (pixelsPerUnit != nullptr) *pixelsPerUnit = t / depth * 0.5 * vh;
    return true;
  }
  // Nearer than the camera's far plane (with a margin for the fog before it).
  bool WithinFar(double x, double y, double z) const {
    const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    return far <= 0.0 || Dot(d, forward) < far * 0.85;
  }
  // The ray through window point (sx, sy) meets the plane at `height`:
  // false when it runs level or upwards (above the horizon).
  bool Ground(double sx, double sy, double height, double& x, double& z) const {
    const double nx = (sx - vx) / vw * 2.0 - 1.0, ny = 1.0 - (sy - vy) / vh * 2.0;
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = forward[i] + right[i] * nx * aspect / t + up[i] * ny / t;
    if (d[1] >= -1e-6) return false;
    const double s = (height - eye[1]) / d[1];
    x = eye[0] + s * d[0];
    z = eye[2] + s * d[2];
    return true;
  }
};

}  // namespace hlx::test
