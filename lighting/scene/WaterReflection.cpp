/*
 * Picks the height of the nearest roughly level water surface, smooths changes of that height
 * through a fade, and derives a mirrored camera from it. Update turns the corners of the camera
 * frustum into a range of map squares, then scans those squares for the level while growing the
 * screen box in the block. Fade has to run before the mirror is built, because it decides which
 * level the mirror uses. When the scan meets no enabled water, the fade, the level and the
 * mirrored camera keep their earlier values.
 */
#include "lighting/scene/WaterReflection.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/math/Obb.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/Scene.h"
#include "model/node/TransformNode.h"
#include "scene/mapsquare/MapSquareWaterData.h"
#include "world/update/MapSquareNode.h"

namespace hlx {

namespace {

// Truncation toward zero that stays defined beyond 32 bits.
int32_t Truncate(float v) {
  // Written as a negated comparison so that a NaN also lands here and gives INT32_MIN; casting a
  // NaN or an out-of-range float to an integer is undefined.
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (!(v < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

Vector3 TransformPoint(const Vector3& p, const Matrix& m) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float out[4];
  m.TransformVector4(in, out);
  return {out[0], out[1], out[2]};
}

// The up vector (0, 1, 0) turned by the inverse of the orientation q.
Vector3 InverseRotateUp(const float q[4]) {
  // Expands the quaternion product without building a matrix, which needs q to be of unit length.
  // The y of the result is the cosine of the tilt: 1 for a level surface, 0 for one turned by 90
  // degrees about x.
  const Vector3 v(0.0f, 1.0f, 0.0f);
  const Vector3 axis(q[0], q[1], q[2]);
  const Vector3 c = v.Cross(axis);
  return v + (c * q[3] + c.Cross(axis)) * 2.0f;
}

// The squared horizontal distance from the camera to a box: 0 inside it.
float HorizontalDistanceSquared(const Vector3& camera, const Aabb& box) {
  const bool inside = camera.x >= box.min.x && camera.x <= box.max.x && camera.y >= box.min.y &&
                      camera.y <= box.max.y && camera.z >= box.min.z && camera.z <= box.max.z;
  if (inside) return 0.0f;
  // Height does not count: a camera straight above the box also gets 0. With the camera at x = 10,
  // z = 0 and a box spanning x 0 to 4 and z -5 to 5, the result is 6 * 6 = 36.
  const float x = std::clamp(camera.x, box.min.x, box.max.x);
  const float z = std::clamp(camera.z, box.min.z, box.max.z);
  return (camera.x - x) * (camera.x - x) + (camera.z - z) * (camera.z - z);
}

void Grow(float mn[4], float mx[4], const float p[3]) {
  for (int i = 0; i < 3; ++i) {
    mn[i] = std::min(mn[i], p[i]);
    mx[i] = std::max(mx[i], p[i]);
  }
}

// The object's box in the reflection map's 0-to-1 coordinates, grown into
// the block's bounds; the object's box starts at the point (0, 0, 0).
void GrowScreenBox(const WaterSurface& surface, const Matrix& viewProjection, ReflectionMapBlock& block) {
  Obb box;
  box.centre = (surface.localBox.min + surface.localBox.max) * 0.5f;
  box.halfExtents = (surface.localBox.max - surface.localBox.min) * 0.5f;
  box.axes = Matrix3{};
  box.Transform(surface.worldTransform);
  float mn[4] = {0, 0, 0, 0};
  float mx[4] = {0, 0, 0, 0};
  const float* a = box.axes.m;
  // The three low bits of the corner number choose the signs: corner 5 (binary 101) is +x, -y, +z.
  for (int corner = 0; corner < 8; ++corner) {
    const float sx = (corner & 1) ? 1.0f : -1.0f;
    const float sy = (corner & 2) ? 1.0f : -1.0f;
    const float sz = (corner & 4) ? 1.0f : -1.0f;
    const float hx = box.halfExtents.x * sx, hy = box.halfExtents.y * sy, hz = box.halfExtents.z * sz;
    const float in[4] = {box.centre.x + hx * a[0] + hy * a[3] + hz * a[6],
                         box.centre.y + hx * a[1] + hy * a[4] + hz * a[7],
                         box.centre.z + hx * a[2] + hy * a[5] + hz * a[8], 1.0f};
    float clip[4];
    viewProjection.TransformVector4(in, clip);
    // A corner in the camera's plane has no place on the map.
    if (clip[3] == 0.0f) continue;
    // Divides by w and maps -1..1 to 0..1: a clip x of 3 with w = 4 gives 1.5 / 4 + 0.5 = 0.875.
    const float p[3] = {clip[0] * 0.5f / clip[3] + 0.5f, clip[1] * 0.5f / clip[3] + 0.5f,
                        clip[2] * 0.5f / clip[3] + 0.5f};
    Grow(mn, mx, p);
  }
  if (mx[0] >= mn[0] && mx[1] >= mn[1] && mx[2] >= mn[2]) {
    Grow(block.boundsMin, block.boundsMax, mn);
    Grow(block.boundsMin, block.boundsMax, mx);
  }
}

}  // namespace

// Solves n.p + d = 0 for all three planes by Cramer's rule. The determinant is near zero when two
// planes are parallel or all three share a direction; out is then left untouched.
bool IntersectPlanes(const Plane& a, const Plane& b, const Plane& c, Vector3& out) {
  const Vector3 na = a.Normal(), nb = b.Normal(), nc = c.Normal();
  const Vector3 bc = nb.Cross(nc);
  const float det = na.Dot(bc);
  if (std::fabs(det) < 1e-12f) return false;
  out = (bc * -a.d + nc.Cross(na) * -b.d + na.Cross(nb) * -c.d) * (1.0f / det);
  return true;
}

void WaterReflection::Update(bool reflectionEnabled, ReflectionMapBlock& block, const WaterReflectionCamera& camera,
                             const Scene& scene, float stepSeconds, bool skipFrustumTest, Matrix* projectionCopy) {
  // 1.
  waterSeen = false;
  // Comes before the early return because the copy is wanted even with the reflection off.
  if (projectionCopy != nullptr) *projectionCopy = camera.matrices.projection;
  if (!reflectionEnabled) return;
  // 2.
  for (int i = 0; i < 3; ++i) block.boundsMin[i] = block.boundsMax[i] = 0.0f;
  block.boundsMin[3] = 0.0f;
  block.boundsMax[3] = -1.0f;

  // 3. The squares under the frustum's corners (planes: right, left,
  // bottom, top, far, near).
  const Plane* planes = camera.frustum.planes;
  // The ranges start inverted, so the first corner sets both ends. If no corner can be computed
  // they stay inverted and the scan below runs zero times.
  int32_t minX = INT32_MAX, maxX = INT32_MIN, minZ = INT32_MAX, maxZ = INT32_MIN;
  for (int depth : {5, 4}) {
    for (int vertical : {2, 3}) {
      for (int side : {0, 1}) {
        Vector3 corner;
        if (!IntersectPlanes(planes[depth], planes[vertical], planes[side], corner)) continue;
        // A square is 32768 units wide, and the shift rounds down: 40000 falls in square 1, -40000
        // in square -2.
        const int32_t mx = Truncate(corner.x) >> 15, mz = Truncate(corner.z) >> 15;
        minX = std::min(minX, mx), maxX = std::max(maxX, mx);
        minZ = std::min(minZ, mz), maxZ = std::max(maxZ, mz);
      }
    }
  }
  // The scene's y range is indexed by world z.
  const int32_t fromX = std::max(minX, scene.x0), toX = std::min(maxX, scene.x1);
  const int32_t fromZ = std::max(minZ, scene.y0), toZ = std::min(maxZ, scene.y1);

  // 4. The nearest water, scanning x outer and z inner.
  const Vector3 eye(camera.matrices.position[0], camera.matrices.position[1], camera.matrices.position[2]);
  int32_t level = 0;
  int32_t bestDistance = INT32_MAX;
  // The screen box is measured with the camera the block held on entry; the new mirrored camera
  // depends on the level this scan is still looking for.
  const Matrix previousViewProjection = block.camera.viewProjection;
  for (int32_t x = fromX; x <= toX; ++x) {
    for (int32_t z = fromZ; z <= toZ; ++z) {
      const SceneCell* cell = scene.Cell(x, z);
      if (cell == nullptr || !cell->square) continue;
      const MapSquareWaterData* water = cell->square->water.get();
      if (water == nullptr || water->enabled[0] == 0 || water->enabled[1] == 0 || water->objects.empty()) continue;
      // Set even if every object of the square fails the tests below. The level then keeps the
      // value it has so far, 0 at the start, and the later steps still run.
      waterSeen = true;
      float nearest = FLT_MAX;
      float height = 0.0f;
      bool found = false;
      for (const WaterObject& object : water->objects) {
        if (object.surface == nullptr || object.node == nullptr) continue;
        const Aabb& box = TransformNode::GetWorldBounds(object.node);
        if (!skipFrustumTest && !camera.frustum.TestAabb(box)) continue;
        // Keeps surfaces tilted by less than about 18 degrees (cosine 0.95); the absolute value
        // accepts upside-down ones too.
        if (!(std::fabs(InverseRotateUp(object.surface->orientation).y) > kVerticalSurface)) continue;
        const float d = HorizontalDistanceSquared(eye, box);
        if (d < nearest) {
          nearest = d;
          height = object.surface->height;
          found = true;
        }
      }
      // The strict comparison lets the square scanned first win a tie. Water beyond about 46341
      // units is never chosen, as its squared distance reaches 2^31.
      if (found && nearest < static_cast<float>(bestDistance)) {
        level = Truncate(height);
        bestDistance = Truncate(nearest);
      }
      // A loop of its own, because objects rejected as level candidates above still count towards
      // the screen box.
      for (const WaterObject& object : water->objects) {
        if (object.surface != nullptr) GrowScreenBox(*object.surface, previousViewProjection, block);
      }
    }
  }
  // 6.
  if (!waterSeen) return;
  // 7.
  Fade(level, stepSeconds);
  block.contribution = fade;
  // 8.
  cameraFrustum = camera.frustum;
  // 9. The mirror about the height reflectionLevel + 25.
  const float d = -(static_cast<float>(reflectionLevel) + kMirrorOffset);
  // Gives y' = 2 * (level + 25) - y. With a level of 100, d is -125 and m[13] is 250, so a point
  // at 200 moves to 50 and one at 125 stays.
  reflectionMatrix = Matrix{};
  reflectionMatrix.m[5] = -1.0f;
  reflectionMatrix.m[13] = -2.0f * d;
  // 10.
  const Matrix& view = camera.matrices.view;
  // The camera's forward axis is the third column of the view's rotation; the 1000 units below
  // only set a direction for the look-at.
  const Vector3 forward(view.m[2], view.m[6], view.m[10]);
  mirroredEye = TransformPoint(eye, reflectionMatrix);
  mirroredTarget = TransformPoint(eye + forward * 1000.0f, reflectionMatrix);
  // 11.
  Matrix inverse = view;
  inverse.Invert();
  // The second row of the inverse view is the camera's up in world space. Negating y mirrors it as
  // a direction, without the translation that points get.
  const Vector3 up(inverse.m[4], -inverse.m[5], inverse.m[6]);
  // 12.
  LookAtMatrix(mirroredView, mirroredEye, mirroredTarget, up, 0.1f);
  // 13.
  mirroredProjection = camera.matrices.projection;
  clipPlane[0] = 0.0f, clipPlane[1] = 1.0f, clipPlane[2] = 0.0f;
  // The plane evaluates to y - level, so it lies at the water level itself and not at the mirror
  // height 25 units above.
  clipPlane[3] = -static_cast<float>(reflectionLevel);
  // 14.
  ViewMatrices::FromViewProjection(mirroredCamera, mirroredView, mirroredProjection);
  block.camera = mirroredCamera;
  ViewMatrices::FromViewProjection(block.secondCamera, mirroredView, camera.matrices.projection);
  // 15.
  block.frustum.Set(mirroredView, mirroredProjection);
  mirroredFrustum = block.frustum;
}

// Moves fade one step per call towards targetFade. With a step of 0.5, a change from 100 to 300
// gives 0.5, then 0 with the level switched to 300, then 0.5, then 1.
void WaterReflection::Fade(int32_t level, float stepSeconds) {
  if (!levelKnown) {
    levelKnown = true;
    reflectionLevel = level;
  } else if (level != reflectionLevel) {
    // Widened to 64 bits because Truncate can return the extreme int32 values, whose difference
    // would overflow.
    const int64_t jump = static_cast<int64_t>(level) - reflectionLevel;
    if (jump <= kAdoptedJump && jump >= -kAdoptedJump) {
      // From 100, a level of 227 is adopted at once while 228 starts a fade-out. A fade-out
      // already under way is not cancelled here; it still runs down to 0.
      reflectionLevel = level;
    } else {
      targetFade = 0.0f;
    }
  }
  // fadeSeconds must be above zero, since 0 / 0 would turn fade into a NaN.
  const float step = stepSeconds / fadeSeconds;
  if (targetFade > fade) {
    fade += step;
    if (fade >= 1.0f) {
      fade = 1.0f;
      return;
    }
  } else if (targetFade < fade) {
    fade -= step;
  }
  if (fade <= 0.0f) {
    // Takes the level of this call, which may differ from the one that started the fade-out.
    fade = 0.0f;
    targetFade = 1.0f;
    reflectionLevel = level;
  }
}

}  // namespace hlx
