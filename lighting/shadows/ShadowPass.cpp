/*
 * Fits one shadow cascade to a slice of the camera's view and draws its casters into the cascade's
 * atlas region. FitFrustum turns the slice into a bounding sphere, a light-space box and a light
 * camera; Begin clears the region where needed and has FitProjection narrow that box to the drawn
 * items. Prepare keeps a coarse grid of receiver depths, built on a pool thread, against which
 * ReceiverGridKeeps judges casters. Execute and FillViewTransforms pass on what these steps left.
 * FitFrustum must precede Begin, and Begin must precede FillViewTransforms, because they share
 * box, camera and zBufferParams.
 */
#include "lighting/shadows/ShadowPass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/Aabb.h"
#include "core/threads/ThreadPool.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/resources/RendererConstants.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// Drops the resulting w, so it suits matrices that keep w at 1, such as views and their inverses,
// but not a perspective projection.
Vector3 TransformPoint(const Vector3& p, const Matrix& m) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float out[4];
  m.TransformVector4(in, out);
  return {out[0], out[1], out[2]};
}

float Distance(const Vector3& a, const Vector3& b) { return std::sqrt((a - b).LengthSquared()); }

Vector3 Normalised(const Vector3& v) {
  const float length = std::sqrt(v.LengthSquared());
  // A zero vector comes back unchanged, which avoids a division by zero.
  return length > 0.0f ? v * (1.0f / length) : v;
}

// Boxes start with min at FLT_MAX and max at -FLT_MAX, so one that no item has grown counts as
// empty. A flat box, with min equal to max, does not.
bool IsEmptyBox(const ShadowBox& box) {
  return box.max[0] < box.min[0] || box.max[1] < box.min[1] || box.max[2] < box.min[2];
}

// A source's read-back is fresh when it was taken within the last five frames
// (unsigned: in the first frames nothing is fresh).
bool IsFresh(const ShadowOcclusionSource& source, uint32_t frame) {
  // At frame 100 a read-back from frame 96 passes (95 < 96) and one from frame 95 does not. At
  // frame 3 the subtraction wraps to 4294967294, which no early read-back exceeds.
  return frame - 5u < source.LastReadbackFrame();
}

// The secondary source is returned without any test, so the caller has to check that it is active
// and fresh.
ShadowOcclusionSource& ChooseSource(ShadowPassHost& host) {
  ShadowOcclusionSource& primary = host.PrimaryOcclusion();
  if (primary.IsActive() && IsFresh(primary, host.FrameNumber())) return primary;
  return host.SecondaryOcclusion();
}

}  // namespace

// Row-vector form, with the offsets in row 3. For x from -10 to 30 the scale is 2 / 40 = 0.05 and
// the offset 20 / -40 = -0.5, so -10 maps to -1 and 30 to 1. Depth runs from n to f onto 0 .. 1
// when depthRangeFlag is 0, else onto -1 .. 1. The box needs some extent on every axis, since each
// one is a divisor.
Matrix ShadowOrthographic(const ShadowBox& box, float nearExtension, int32_t depthRangeFlag) {
  Matrix p;
  for (float& e : p.m) e = 0.0f;
  const float n = box.min[2] + nearExtension;
  const float f = box.max[2];
  p.At(0, 0) = 2.0f / (box.max[0] - box.min[0]);
  p.At(1, 1) = 2.0f / (box.max[1] - box.min[1]);
  p.At(3, 0) = (box.min[0] + box.max[0]) / (box.min[0] - box.max[0]);
  p.At(3, 1) = (box.min[1] + box.max[1]) / (box.min[1] - box.max[1]);
  if (depthRangeFlag == 0) {
    p.At(2, 2) = 1.0f / (f - n);
    p.At(3, 2) = n / (n - f);
  } else {
    p.At(2, 2) = 2.0f / (f - n);
    p.At(3, 2) = (n + f) / (n - f);
  }
  p.At(3, 3) = 1.0f;
  return p;
}

// Shifts the projection by less than a texel so that the world origin falls on a whole texel.
// While the box keeps its size, a moving camera then shifts the shadow map in whole texels, and
// shadow edges do not shimmer. A regionSize of 2 or less leaves the projection alone.
void SnapShadowProjection(Matrix& projection, const Matrix& view, int32_t regionSize) {
  const float w = static_cast<float>(regionSize - 2);
  if (w <= 0.0f) return;
  Matrix viewProjection;
  Matrix::Multiply(viewProjection, view, projection);
  for (int axis = 0; axis < 2; ++axis) {
    // Row 3 is where the world origin lands in clip space, and half of w turns that into texels.
    // With regionSize 1024, w is 1022 and an offset of 0.3 gives t = 153.3; r is 153, and the
    // offset moves by -0.3 * 2 / 1022, about -0.0006.
    const float t = 0.5f * w * viewProjection.At(3, axis);
    float r = t;
    // From 2^23 upwards a float has no fractional part, so t is already whole.
    if (std::fabs(t) < 8388608.0f) r = std::round(t);  // half away from zero
    // Adding to the projection alone is enough: the view keeps w at 1, so the change reaches the
    // combined matrix unscaled.
    projection.At(3, axis) += (2.0f / w) * (r - t);
  }
}

// The z axis runs along direction, so depth grows away from the eye. If up is parallel to
// direction, the cross product is zero and x and y collapse; callers must pick another up, as
// FitFrustum does.
Matrix ShadowLookAt(const Vector3& eye, const Vector3& direction, const Vector3& up) {
  const Vector3 z = Normalised(direction);
  const Vector3 x = Normalised(up.Cross(z));
  const Vector3 y = z.Cross(x);
  return Matrix{{x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -x.Dot(eye), -y.Dot(eye),
                 -z.Dot(eye), 1.0f}};
}

void SetCameraRecord(CameraMatrices& record, const Matrix& view, const Matrix& projection) {
  Matrix inverse = view;
  // The camera's world position is the translation row of the inverted view.
  inverse.Invert();
  record.position = {inverse.At(3, 0), inverse.At(3, 1), inverse.At(3, 2)};
  record.view = view;
  record.projection = projection;
  Matrix::Multiply(record.viewProjection, view, projection);
}

ShadowPass::ShadowPass(int32_t cascadeIndex, ShadowMapAtlas& atlas) : cascadeIndex_(cascadeIndex), atlas_(atlas) {
  camera.Clear();
  for (ReceiverGridBuffer& buffer : gridBuffers) {
    buffer.raw.fill(1.0f);
    buffer.filtered.fill(1.0f);
    buffer.minimum = 1.0f;
  }
  volume.halfExtents = {0.0f, 0.0f, 0.0f};
}

// Running grid tasks write through raw pointers into gridBuffers and read kernelSize, both members
// of this pass, so they must end before it goes away.
ShadowPass::~ShadowPass() { WaitForTasks(); }

void ShadowPass::WaitForTasks() {
  for (std::future<void>& result : results) {
    if (result.valid()) result.wait();
    result = std::future<void>();
  }
}

// Works in three spaces: the slice's corners and candidate spheres in the camera's view space, the
// chosen sphere in world space, and the box in light space. It starts box afresh, which
// FitProjection later narrows in place.
void ShadowPass::FitFrustum(const CameraMatrices& cameraRecord, const Matrix& lightView, float nearDepth,
                            float farDepth) {
  nearDistance = nearDepth;
  farDistance = farDepth;

  // Slopes of the camera's side planes from the unprojected edge midpoints.
  Matrix inverseProjection = cameraRecord.projection;
  inverseProjection.Invert();
  const float edges[4][4] = {{1, 0, 1, 1}, {-1, 0, 1, 1}, {0, 1, 1, 1}, {0, -1, 1, 1}};
  float unprojected[4][4];
  for (int i = 0; i < 4; ++i) inverseProjection.TransformVector4(edges[i], unprojected[i]);
  // Dividing by z cancels the unknown w of the unprojected point, so no perspective divide is
  // needed. With a slope of 1, the slice at depth 10 reaches x = 10.
  const float sR = unprojected[0][0] / unprojected[0][2];
  const float sL = unprojected[1][0] / unprojected[1][2];
  const float sT = unprojected[2][1] / unprojected[2][2];
  const float sB = unprojected[3][1] / unprojected[3][2];

  std::array<Vector3, 8> corners;
  for (int k = 0; k < 2; ++k) {
    const float d = k == 0 ? nearDepth : farDepth;
    corners[static_cast<size_t>(4 * k + 0)] = {d * sR, d * sT, d};
    corners[static_cast<size_t>(4 * k + 1)] = {d * sL, d * sT, d};
    corners[static_cast<size_t>(4 * k + 2)] = {d * sL, d * sB, d};
    corners[static_cast<size_t>(4 * k + 3)] = {d * sR, d * sB, d};
  }

  Vector3 low = corners[0], high = corners[0], centroid;
  // Remembers which corners are extreme on each axis, not just their values, since the grown
  // sphere starts from two actual corners.
  int lowIndex[3] = {0, 0, 0}, highIndex[3] = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const Vector3& c = corners[static_cast<size_t>(i)];
    centroid = centroid + c;
    const float v[3] = {c.x, c.y, c.z};
    for (int a = 0; a < 3; ++a) {
      const Vector3& lo = corners[static_cast<size_t>(lowIndex[a])];
      const Vector3& hi = corners[static_cast<size_t>(highIndex[a])];
      const float loV[3] = {lo.x, lo.y, lo.z};
      const float hiV[3] = {hi.x, hi.y, hi.z};
      if (v[a] < loV[a]) lowIndex[a] = i;
      if (v[a] > hiV[a]) highIndex[a] = i;
    }
    low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
    high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
  }
  centroid = centroid * 0.125f;

  auto radiusAround = [&corners](const Vector3& centre) {
    float r = 0.0f;
    for (const Vector3& c : corners) r = std::max(r, Distance(c, centre));
    return r;
  };
  ShadowSphere boxSphere{(low + high) * 0.5f, 0.0f};
  boxSphere.radius = radiusAround(boxSphere.centre);
  ShadowSphere centroidSphere{centroid, radiusAround(centroid)};

  // Grown sphere from the two extremes of the widest axis.
  const float spans[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
  int axis = 0;
  // Strict comparisons, so the earlier axis wins a tie.
  if (spans[1] > spans[axis]) axis = 1;
  if (spans[2] > spans[axis]) axis = 2;
  const Vector3& e0 = corners[static_cast<size_t>(lowIndex[axis])];
  const Vector3& e1 = corners[static_cast<size_t>(highIndex[axis])];
  ShadowSphere grown{(e0 + e1) * 0.5f, Distance(e0, e1) * 0.5f};
  for (const Vector3& c : corners) {
    const float e = Distance(c, grown.centre);
    if (e > grown.radius) {
      const float oldRadius = grown.radius;
      // Grows just enough to touch the corner while still holding the old sphere. With radius 3
      // and a corner at distance 5, the radius becomes 4 and the centre moves 1 towards the
      // corner, which is then 4 away.
      grown.radius += (e - oldRadius) * 0.5f;
      grown.centre = grown.centre + (c - grown.centre) * ((e - oldRadius) * 0.5f / e);
    }
  }

  // All three spheres aim to enclose the slice, and the smallest wastes the fewest texels. On
  // equal radii the earlier candidate stays.
  ShadowSphere chosen = boxSphere;
  if (centroidSphere.radius < chosen.radius) chosen = centroidSphere;
  if (chosen.radius > grown.radius) chosen = grown;

  Matrix inverseView = cameraRecord.view;
  inverseView.Invert();
  sphere.centre = TransformPoint(chosen.centre, inverseView);
  // The radius needs no conversion, as a view matrix only turns and moves.
  sphere.radius = chosen.radius;

  // The slice in the light's view space.
  Matrix toLight;
  // Camera view space to world, then world to light, in row-vector order.
  Matrix::Multiply(toLight, inverseView, lightView);
  ShadowBox sliceBox;
  for (int a = 0; a < 3; ++a) {
    sliceBox.min[a] = FLT_MAX;
    sliceBox.max[a] = -FLT_MAX;
  }
  for (const Vector3& c : corners) {
    const Vector3 l = TransformPoint(c, toLight);
    const float v[3] = {l.x, l.y, l.z};
    for (int a = 0; a < 3; ++a) {
      sliceBox.min[a] = std::min(sliceBox.min[a], v[a]);
      sliceBox.max[a] = std::max(sliceBox.max[a], v[a]);
    }
  }

  const ShadowSettings& settings = atlas_.settings;
  Matrix cascadeView = lightView;
  // Mode 2 uses a cube around the sphere. Its size comes from the slice's depths and the camera's
  // projection alone, so turning the camera does not change the texel size.
  if (settings.cascadeFitMode[cascadeIndex_] == 2) {
    const Vector3 z{lightView.At(0, 2), lightView.At(1, 2), lightView.At(2, 2)};
    Vector3 up = kRendererAxisY;
    // A light shining along the Y axis would leave ShadowLookAt without an x axis, so the X axis
    // serves as up instead.
    if (std::fabs(up.Dot(z)) + FLT_EPSILON > 1.0f) up = kRendererAxisX;
    cascadeView = ShadowLookAt(sphere.centre, z, up);
    const float r = sphere.radius;
    sliceBox = ShadowBox{{-r, -r, -r, 1.0f}, {r, r, r, 1.0f}};
  }
  sliceBox.min[3] = 1.0f;
  sliceBox.max[3] = 1.0f;
  box = sliceBox;

  // The frustum and volume keep the bounds set here, including the near extension in the frustum's
  // projection. FitProjection later replaces the projection in camera but leaves both untouched.
  const Matrix projection = ShadowOrthographic(box, atlas_.nearBoundExtension, atlas_.depthRangeFlag);
  frustum.Set(cascadeView, projection);
  SetCameraRecord(camera, cascadeView, projection);

  Matrix inverseLight = cascadeView;
  inverseLight.Invert();
  // Built as an axis-aligned box in light space, then carried into world space by the inverted
  // light view.
  volume.centre = {(box.min[0] + box.max[0]) * 0.5f, (box.min[1] + box.max[1]) * 0.5f,
                   (box.min[2] + box.max[2]) * 0.5f};
  volume.halfExtents = {(box.max[0] - box.min[0]) * 0.5f, (box.max[1] - box.min[1]) * 0.5f,
                        (box.max[2] - box.min[2]) * 0.5f};
  volume.axes = Matrix3{};
  volume.Transform(inverseLight);
}

// Needs the box, sphere and camera view from FitFrustum. In mode 1 it only ever shrinks box, so
// FitFrustum has to run again before a new set of items can widen it. A null list leaves both item
// boxes empty.
void ShadowPass::FitProjection(const ShadowDrawItem* items, size_t count) {
  ShadowBox casters, receivers;
  for (int a = 0; a < 3; ++a) {
    casters.min[a] = receivers.min[a] = FLT_MAX;
    casters.max[a] = receivers.max[a] = -FLT_MAX;
  }
  for (size_t i = 0; items != nullptr && i < count; ++i) {
    const ShadowDrawItem& item = items[i];
    if ((item.flags & 3u) == 0) continue;
    Obb inLight = item.box;
    inLight.Transform(camera.view);
    const Aabb bounds = Aabb::FromOrientedBox(inLight);
    const float lo[3] = {bounds.min.x, bounds.min.y, bounds.min.z};
    const float hi[3] = {bounds.max.x, bounds.max.y, bounds.max.z};
    for (ShadowBox* target : {&casters, &receivers}) {
      // Bit 0 of the flags marks a caster and bit 1 a receiver; an item with both grows both
      // boxes.
      const uint32_t bit = target == &casters ? 1u : 2u;
      if ((item.flags & bit) == 0) continue;
      for (int a = 0; a < 3; ++a) {
        target->min[a] = std::min(target->min[a], lo[a]);
        target->max[a] = std::max(target->max[a], hi[a]);
      }
    }
  }

  const int32_t mode = atlas_.settings.cascadeFitMode[cascadeIndex_];
  if (mode == 1) {
    // Noted before the empty box is replaced, because the depth cut below may rely on real
    // receivers only.
    const bool receiversEmpty = IsEmptyBox(receivers);
    if (IsEmptyBox(casters)) casters = box;
    if (receiversEmpty) receivers = box;
    for (int a = 0; a < 2; ++a) {
      // The overlap of slice, casters and receivers. With the slice at x -50 .. 50, casters at -20
      // .. 80 and receivers at -30 .. 30, the result is -20 .. 30. An empty group was replaced by
      // the slice's box and so cuts nothing.
      box.min[a] = std::max({box.min[a], casters.min[a], receivers.min[a]});
      box.max[a] = std::min({box.max[a], casters.max[a], receivers.max[a]});
    }
    // Casters beyond the last receiver along the light shade nothing here. The near bound stays,
    // since casters nearer the light than the receivers still count.
    if (!receiversEmpty) box.max[2] = std::min(box.max[2], receivers.max[2]);
  } else if (mode == 2) {
    const float r = sphere.radius;
    box = ShadowBox{{-r, -r, -r, 1.0f}, {r, r, r, 1.0f}};
  }

  Matrix projection = ShadowOrthographic(box, 0.0f, 0);
  // Comes after the fit, which changes scale and offset, and before the combined matrix is built,
  // so that both matrices in camera agree.
  SnapShadowProjection(projection, camera.view, atlas_.regionSize);
  camera.projection = projection;
  Matrix::Multiply(camera.viewProjection, camera.view, projection);
}

// Posts a grid task for this frame and picks up the one posted by the previous call, so the grid
// in use is normally one call old. Two buffers take turns, and one is written while the other is
// read.
void ShadowPass::Prepare(ShadowPassHost& host, const Matrix& viewViewProjection, bool viewAsksOcclusion) {
  // Draw counters: averaged over 16 frames.
  if (++frameCounter > 16) {
    frameCounter = 0;
    for (int i = 0; i < 3; ++i) {
      drawAverages[i] = drawCounts[i] / 16u;
      drawCounts[i] = 0;
    }
  }
  // Stays false on the early return, so Execute then reports no grid to the drawer.
  gridInUse = false;

  const uint32_t frame = host.FrameNumber();
  ShadowOcclusionSource& source = ChooseSource(host);
  bool schedule = source.IsActive() && receiverCulling && enabled && enoughBatches && viewAsksOcclusion;
  ShadowOcclusionSource* chosen = nullptr;
  if (schedule) {
    chosen = &ChooseSource(host);
    schedule = chosen->AveragedDrawCount() != 0 && IsFresh(*chosen, frame) && chosen->ReadbackDepths() != nullptr;
  }
  if (!schedule) {
    // Forgets both buffers, so the first call after a gap does not pick up a grid from before it.
    pending = {false, false};
    return;
  }

  gridInUse = true;
  const uint32_t b = bufferIndex & 1u;
  // A task of this buffer left running by a gap frame finishes before the
  // buffer is handed to the next one.
  if (results[b].valid()) results[b].wait();
  ReceiverDepthGridTask task;
  task.width = chosen->ReadbackWidth();
  task.height = chosen->ReadbackHeight();
  task.bufferIndex = b;
  task.targetViewProjection = viewViewProjection;
  if (mainCamera != nullptr) {
    task.cameraView = mainCamera->view;
    task.cameraProjection = mainCamera->projection;
  }
  task.depths = chosen->ReadbackDepths();
  task.buffer = &gridBuffers[b];
  task.kernelSize = &kernelSize;
  // Kept per buffer, since the grid must be read later with the view it was built for, not the
  // view current by then.
  gridViewProjections[b] = viewViewProjection;
  results[b] = host.ShadowThreadPool().Post([task] { task.Run(); }, "ReceiverDepthGrid");
  pending[b] = true;
  // The index now names the buffer filled by the previous call, which is the one read below.
  bufferIndex = b ^ 1u;

  const uint32_t other = bufferIndex;
  if (pending[other]) {
    if (results[other].valid()) results[other].wait();
    receiverGrid = gridBuffers[other].filtered;
    gridMinimum = gridBuffers[other].minimum;
    receiverGridViewProjection = gridViewProjections[other];
  } else {
    // A cell of 0 puts its farthest receiver at depth 1, so ReceiverGridKeeps keeps any box whose
    // nearest depth is up to 1. Nothing in range is culled until a real grid is ready.
    receiverGrid.fill(0.0f);
    gridMinimum = 0.0f;
  }
}

// True means the caster must be drawn. Whatever cannot be judged is kept, and false is returned
// only when the box lies behind the receivers of every cell it covers.
bool ShadowPass::ReceiverGridKeeps(const Obb& box) const {
  // The box's corners in the grid's view: x, y and depth mapped to 0 .. 1
  // as the grid task maps the receivers.
  float minX = 3.402823466e38f, minY = 3.402823466e38f, minZ = 3.402823466e38f;
  float maxX = -3.402823466e38f, maxY = -3.402823466e38f;
  for (int corner = 0; corner < 8; ++corner) {
    float point[4] = {box.centre.x, box.centre.y, box.centre.z, 1.0f};
    for (int a = 0; a < 3; ++a) {
      // Bits 0 to 2 of corner choose the sign on each axis: corner 5 is +x, -y, +z. The indexing
      // relies on x, y and z lying one after another in memory.
      const float half = (&box.halfExtents.x)[a] * ((corner >> a) & 1 ? 1.0f : -1.0f);
      for (int c = 0; c < 3; ++c) point[c] += half * box.axes.At(a, c);
    }
    float clip[4];
    receiverGridViewProjection.TransformVector4(point, clip);
    // Written as a negation so that a NaN w is kept as well.
    if (!(clip[3] > 0.0f)) return true;  // behind or at the view's plane
    const float x = clip[0] * 0.5f + 0.5f;
    const float y = clip[1] * 0.5f + 0.5f;
    const float z = clip[2] * 0.5f + 0.5f;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return true;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    minZ = std::min(minZ, z);
  }
  // Only boxes wholly inside the region the grid covers are judged.
  if (minX < 0.0f || maxX >= 1.0f || minY < 0.0f || maxY >= 1.0f) return true;
  const int32_t firstColumn = static_cast<int32_t>(minX * kReceiverGridColumns);
  const int32_t lastColumn = std::min(static_cast<int32_t>(maxX * kReceiverGridColumns), kReceiverGridColumns - 1);
  // Rows count from the top while y grows upwards, so the highest y gives the first row: maxY =
  // 0.75 starts a quarter of the way down.
  const int32_t firstRow = static_cast<int32_t>((1.0f - maxY) * kReceiverGridRows);
  const int32_t lastRow = std::min(static_cast<int32_t>((1.0f - minY) * kReceiverGridRows), kReceiverGridRows - 1);
  // A cell holds 1 - the depth of its farthest receiver; the box may shade
  // a receiver of the cell when its nearest depth is not beyond that one.
  // The margin covers the read-back's coarse depths.
  constexpr float kMargin = 1.0f / 512.0f;
  // With minZ = 0.6 this is about 0.402. A cell of 0.3, its farthest receiver at depth 0.7, keeps
  // the box; a cell of 0.5, its receiver at depth 0.5, does not.
  const float casterValue = 1.0f - minZ + kMargin;
  for (int32_t row = std::max(firstRow, 0); row <= lastRow; ++row) {
    for (int32_t column = std::max(firstColumn, 0); column <= lastColumn; ++column) {
      if (receiverGrid[static_cast<size_t>(row * kReceiverGridColumns + column)] <= casterValue) return true;
    }
  }
  return false;
}

void ShadowPass::Begin(RenderContext& context, RenderTarget* atlasTarget, const ShadowDrawItem* items,
                       size_t count) {
  context.SetFramebuffer(atlasTarget);
  context.SetViewport(viewport);
  if (clearFirst) {
    const DefaultRenderStates& states = DefaultRenderStates::Get();
    // Clears obey the scissor and not the viewport, so without this the neighbouring cascades
    // would be wiped too.
    context.SetScissor(true, viewport.x, viewport.y, viewport.width, viewport.height);
    context.SetDepthStencilState(states.depthStencil[0]);
    context.SetBlendState(states.blend[0]);
    // A region that already holds what the clear writes (nothing cast into
    // it since its last clear) is left as it is.
    const bool hasDepth = atlasTarget != nullptr && atlasTarget->HasDepth();
    const bool hasColour = colourRead && atlasTarget != nullptr && !atlasTarget->ColourTextures().empty();
    if (atlasTarget != nullptr && !atlas_.RegionHoldsClearValues(cascadeIndex_, hasDepth, hasColour)) {
      if (hasDepth) {
        context.ClearDepthStencil(atlasTarget, DepthClearFlags(GetThreadDepthTexture(*atlasTarget)), 1.0f, 0);
        // Follows the depth clear at once; NoteRegionCleared then also records that the region
        // holds clear values, which lets the next Begin skip the clear.
        atlas_.NoteCascadeCleared(cascadeIndex_);
      }
      if (hasColour) context.Clear(atlasTarget, 1.0f, 0.0f, 0.0f, 0.0f);
      atlas_.NoteRegionCleared(cascadeIndex_, hasColour);
      regionClears += 1;
    }
  } else {
    context.SetScissor(false, 0, 0, 0, 0);
  }
  // Has to run before the lines below, which read the depth bounds it may have changed.
  FitProjection(items, count);
  const float a = box.max[2];
  const float b = box.min[2];
  // With a far bound of 110 and a near bound of 10 the four values are 1100, -100, 110 and 10.
  zBufferParams[0] = a * b;
  zBufferParams[1] = b - a;
  zBufferParams[2] = a;
  zBufferParams[3] = b;
}

// Copies the snapped projection and the depth parameters that Begin wrote, so calling it earlier
// would hand over those of the last draw.
void ShadowPass::FillViewTransforms(ViewTransformsImage& image) const {
  image.cameraPosition[0] = camera.position.x;
  image.cameraPosition[1] = camera.position.y;
  image.cameraPosition[2] = camera.position.z;
  image.pad0 = 0.0f;
  image.view = camera.view;
  image.projection = camera.projection;
  image.viewProjection = camera.viewProjection;
  for (int i = 0; i < 4; ++i) image.zBufferParams[i] = zBufferParams[i];
}

void ShadowPass::Execute(ShadowListDrawer& drawer, bool hasDepthTextures) const {
  const DefaultRenderStates& states = DefaultRenderStates::Get();
  // Without depth textures the colour target receives the depth itself, so it takes a different
  // blend state from the one used for translucency.
  const BlendState& blend = hasDepthTextures ? states.blend[7] : states.blend[0];
  const DepthStencilState& depth = states.depthStencil[1];
  // List 0 alone takes raster state 1; the others take state 0, and they go out in the order 0, 1,
  // 5, 2. gridInUse goes with each of them, so Prepare must have settled it for this frame.
  drawer.DrawList(0, atlas_.rasterStates[1], blend, depth, gridInUse);
  drawer.DrawList(1, atlas_.rasterStates[0], blend, depth, gridInUse);
  drawer.DrawList(5, atlas_.rasterStates[0], blend, depth, gridInUse);
  drawer.DrawList(2, atlas_.rasterStates[0], blend, depth, gridInUse);
}

}  // namespace hlx
