// Cascade fitting, projection tightening and texel snapping, the receiver
// depth grid against a forward-projected reference, the pass's grid
// scheduling on a real thread pool, and the caster cull of the cascades.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/math/CameraMatrices.h"
#include "core/math/Quaternion.h"
#include "core/threads/ThreadPool.h"
#include "lighting/shadows/ReceiverDepthGrid.h"
#include "lighting/shadows/ShadowCasterCull.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "lighting/shadows/ShadowPass.h"
#include "lighting/shadows/CascadeSplits.h"
#include "render/gl/GpuCapabilities.h"
#include "render/targets/GlobalRTManager.h"

namespace hlx {
namespace {

CameraMatrices PerspectiveCamera(const Vector3& position, const Quaternion& orientation, float near, float far) {
  CameraParameters p;
  p.fieldOfView = 1.0f;
  p.aspect = 16.0f / 9.0f;
  p.nearPlane = near;
  p.farPlane = far;
  p.position = position;
  p.orientation = orientation;
  CameraMatrices m;
  m.Compute(p);
  return m;
}

Vector3 Apply(const Matrix& m, const Vector3& p, float* w = nullptr) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float out[4];
  m.TransformVector4(in, out);
  if (w != nullptr) *w = out[3];
  return {out[0], out[1], out[2]};
}

// ---- cascade splits and selection

TEST(ShadowCascades, SplitsAndSelectionFollowTheViewDepth) {
  ShadowSettings settings;
  SunlightShadowsBlock::ApplyPreset(settings, 2, false);
  const std::array<float, 4> splits = ComputeCascadeSplits(settings);
  // Four cascades from 5 to 17500, half logarithmic, half even.
  const float expected1 = 0.55f * 5.0f * std::pow(3500.0f, 0.25f) + 0.45f * (5.0f + 17495.0f * 0.25f);
  EXPECT_NEAR(splits[0], expected1, 0.05f);
  EXPECT_LT(splits[0], splits[1]);
  EXPECT_LT(splits[1], splits[2]);
  EXPECT_FLOAT_EQ(splits[3], 17500.0f);
  struct Case {
    float depth;
    int32_t cascade;
  };
  const Case cases[] = {{0.0f, 0}, {10.0f, 0}, {splits[0] - 1.0f, 0}, {splits[0], 1}, {splits[1] + 1.0f, 2},
                        {splits[2] + 1.0f, 3}, {17499.0f, 3}, {17500.0f, -1}, {40000.0f, -1}};
  for (const Case& c : cases) EXPECT_EQ(SelectCascade(c.depth, splits, 4), c.cascade) << c.depth;
  // Level 0 uses two cascades: depths past the second are unshadowed.
  SunlightShadowsBlock::ApplyPreset(settings, 0, false);
  const std::array<float, 4> two = ComputeCascadeSplits(settings);
  EXPECT_FLOAT_EQ(two[1], 10000.0f);
  EXPECT_EQ(SelectCascade(two[0] + 1.0f, two, 2), 1);
  EXPECT_EQ(SelectCascade(10001.0f, two, 2), -1);
}

// ---- frustum fitting (CPU only: the atlas has no target here)

class CascadeFit : public ::testing::Test {
 protected:
  GlobalRTManager targets;
  ShadowMapAtlas atlas{targets};
};

TEST_F(CascadeFit, TheSliceSphereContainsEveryCornerAndLiesOnTheViewAxis) {
  const CameraMatrices camera = PerspectiveCamera({10, 20, 30}, Quaternion{}, 1.0f, 1000.0f);
  ShadowPass& pass = atlas.Pass(0);
  const Matrix lightView = ShadowLookAt({0, 500, 0}, {0, -1, 0.001f}, {0, 0, 1});
  pass.FitFrustum(camera, lightView, 10.0f, 100.0f);
  EXPECT_FLOAT_EQ(pass.nearDistance, 10.0f);
  EXPECT_FLOAT_EQ(pass.farDistance, 100.0f);
  // The centre, back in view space, lies on the axis of the symmetric camera.
  const Vector3 centreView = Apply(camera.view, pass.sphere.centre);
  EXPECT_NEAR(centreView.x, 0.0f, 1e-3f);
  EXPECT_NEAR(centreView.y, 0.0f, 1e-3f);
  EXPECT_GT(centreView.z, 10.0f);
  EXPECT_LT(centreView.z, 100.0f);
  // Every far corner lies inside the sphere and inside the light-space box.
  Matrix inverseProjection = camera.projection;
  inverseProjection.Invert();
  const float tanX = 1.0f / camera.projection.At(0, 0), tanY = 1.0f / camera.projection.At(1, 1);
  for (float sx : {-1.0f, 1.0f}) {
    for (float sy : {-1.0f, 1.0f}) {
      for (float d : {10.0f, 100.0f}) {
        const Vector3 cornerView{sx * tanX * d, sy * tanY * d, d};
        Matrix inverseView = camera.view;
        inverseView.Invert();
        const Vector3 world = Apply(inverseView, cornerView);
        EXPECT_LE(std::sqrt((world - pass.sphere.centre).LengthSquared()), pass.sphere.radius * 1.0001f);
        const Vector3 light = Apply(lightView, world);
        EXPECT_GE(light.x, pass.box.min[0] - 1e-3f);
        EXPECT_LE(light.x, pass.box.max[0] + 1e-3f);
        EXPECT_GE(light.z, pass.box.min[2] - 1e-3f);
        EXPECT_LE(light.z, pass.box.max[2] + 1e-3f);
        // ... and in the cascade's clip volume (x, y in -1..1, depth 0..1).
        const Vector3 clip = Apply(pass.camera.viewProjection, world);
        EXPECT_GE(clip.x, -1.0001f);
        EXPECT_LE(clip.x, 1.0001f);
        EXPECT_GE(clip.z, -1e-4f);
        EXPECT_LE(clip.z, 1.0001f);
      }
    }
  }
  // The world-space volume is the light box turned back into the world.
  EXPECT_NEAR(pass.volume.halfExtents.x, (pass.box.max[0] - pass.box.min[0]) * 0.5f, 1e-3f);
}

TEST_F(CascadeFit, AFirstCascadeCollapsesTheNearCornersOntoTheEye) {
  const CameraMatrices camera = PerspectiveCamera({0, 0, 0}, Quaternion{}, 1.0f, 1000.0f);
  ShadowPass& pass = atlas.Pass(0);
  pass.FitFrustum(camera, Matrix::kIdentity, 0.0f, 50.0f);
  // In the identity light view the box reaches back to the eye (z = 0).
  EXPECT_NEAR(pass.box.min[2], 0.0f, 1e-5f);
  EXPECT_NEAR(pass.box.max[2], 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(pass.box.min[3], 1.0f);
}

TEST_F(CascadeFit, SphereModeGivesACubeOfTwiceTheRadiusAndSurvivesAVerticalSun) {
  for (int32_t& mode : atlas.settings.cascadeFitMode) mode = 2;
  atlas.regionSize = 1024;
  const CameraMatrices camera = PerspectiveCamera({0, 100, 0}, Quaternion{}, 1.0f, 1000.0f);
  // A sun straight down: the light view's forward axis is (0, -1, 0).
  const Matrix lightView = ShadowLookAt({0, 600, 0}, {0, -1, 0}, {1, 0, 0});
  ShadowPass& pass = atlas.Pass(1);
  pass.FitFrustum(camera, lightView, 20.0f, 120.0f);
  const float r = pass.sphere.radius;
  ASSERT_GT(r, 0.0f);
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(pass.box.min[a], -r);
    EXPECT_FLOAT_EQ(pass.box.max[a], r);
  }
  for (float e : pass.camera.view.m) EXPECT_TRUE(std::isfinite(e));
  // The cascade camera sits on the sphere centre and looks down.
  EXPECT_NEAR(pass.camera.position.x, pass.sphere.centre.x, 1e-3f);
  EXPECT_NEAR(pass.camera.position.y, pass.sphere.centre.y, 1e-3f);
  EXPECT_NEAR(pass.camera.view.At(1, 2), -1.0f, 1e-5f);
  // The projection step keeps the 2r cube whatever the casters are.
  ShadowDrawItem far;
  far.box.centre = {5000, 0, 0};
  far.box.halfExtents = {1, 1, 1};
  far.flags = 3;
  pass.FitProjection(&far, 1);
  EXPECT_FLOAT_EQ(pass.box.max[0], r);
  EXPECT_NEAR(pass.camera.projection.At(0, 0), 1.0f / r, 1e-6f);
}

TEST_F(CascadeFit, TightModeIntersectsCastersAndReceiversAndClampsTheFarDepth) {
  atlas.settings.cascadeFitMode[0] = 1;
  atlas.regionSize = 1024;
  ShadowPass& pass = atlas.Pass(0);
  pass.camera.view = Matrix::kIdentity;
  pass.box = ShadowBox{{-100, -100, 0, 1}, {100, 100, 500, 1}};
  ShadowDrawItem caster;
  caster.box.centre = {-50, 0, 100};
  caster.box.halfExtents = {20, 20, 20};
  caster.flags = 1;
  ShadowDrawItem receiver;
  receiver.box.centre = {-40, 10, 200};
  receiver.box.halfExtents = {200, 30, 10};
  receiver.flags = 2;
  const ShadowDrawItem items[] = {caster, receiver};
  pass.FitProjection(items, 2);
  EXPECT_FLOAT_EQ(pass.box.min[0], -70.0f);  // caster
  EXPECT_FLOAT_EQ(pass.box.max[0], -30.0f);
  EXPECT_FLOAT_EQ(pass.box.min[1], -20.0f);  // both casters and receivers
  EXPECT_FLOAT_EQ(pass.box.max[1], 20.0f);
  EXPECT_FLOAT_EQ(pass.box.min[2], 0.0f);    // kept
  EXPECT_FLOAT_EQ(pass.box.max[2], 210.0f);  // receivers' far side
  // Mode 0 keeps the stored box.
  atlas.settings.cascadeFitMode[0] = 0;
  pass.box = ShadowBox{{-100, -100, 0, 1}, {100, 100, 500, 1}};
  pass.FitProjection(items, 2);
  EXPECT_FLOAT_EQ(pass.box.min[0], -100.0f);
  EXPECT_FLOAT_EQ(pass.box.max[2], 500.0f);
  // Orthographic: x' = 2(x - minx)/(maxx - minx) - 1, depth 0 at min z.
  const Vector3 clip = Apply(pass.camera.viewProjection, {100, 100, 500});
  EXPECT_NEAR(clip.y, 1.0f, 1e-5f);
  EXPECT_NEAR(clip.z, 1.0f, 1e-5f);
}

TEST(ShadowSnapping, TheWorldOriginLandsOnAWholeTexel) {
  struct Case {
    float t;
    float snapped;
  };
  for (const Case& c : {Case{100.4f, 100.0f}, Case{-100.5f, -101.0f}, Case{100.5f, 101.0f}, Case{3.0f, 3.0f}}) {
    Matrix projection;
    projection.At(3, 0) = c.t / (0.5f * 1022.0f);
    const float before = projection.At(3, 0);
    SnapShadowProjection(projection, Matrix::kIdentity, 1024);
    EXPECT_NEAR(projection.At(3, 0) - before, (c.snapped - c.t) * 2.0f / 1022.0f, 1e-6f) << c.t;
    EXPECT_NEAR(0.5f * 1022.0f * projection.At(3, 0), c.snapped, 1e-3f);
  }
}

TEST(ShadowOrtho, DepthRangeFlagChoosesZeroToOneOrMinusOneToOne) {
  const ShadowBox box{{-10, -20, 5, 1}, {30, 40, 105, 1}};
  const Matrix zeroOne = ShadowOrthographic(box, 0.0f, 0);
  const Matrix minusOne = ShadowOrthographic(box, 0.0f, 1);
  EXPECT_NEAR(Apply(zeroOne, {-10, -20, 5}).z, 0.0f, 1e-6f);
  EXPECT_NEAR(Apply(zeroOne, {30, 40, 105}).z, 1.0f, 1e-6f);
  EXPECT_NEAR(Apply(minusOne, {-10, -20, 5}).z, -1.0f, 1e-6f);
  EXPECT_NEAR(Apply(minusOne, {30, 40, 105}).x, 1.0f, 1e-6f);
  // The near extension moves the near bound.
  EXPECT_NEAR(Apply(ShadowOrthographic(box, 10.0f, 0), {0, 0, 15}).z, 0.0f, 1e-6f);
}

// ---- receiver depth grid

ReceiverGridBuffer RunGrid(uint32_t w, uint32_t h, const std::vector<float>& depths, const Matrix& target,
                           const Matrix& view, const Matrix& projection, int32_t kernel) {
  ReceiverGridBuffer buffer;
  std::atomic<int32_t> k{kernel};
  ReceiverDepthGridTask task;
  task.width = w;
  task.height = h;
  task.targetViewProjection = target;
  task.cameraView = view;
  task.cameraProjection = projection;
  task.depths = depths.empty() ? nullptr : depths.data();
  task.buffer = &buffer;
  task.kernelSize = &k;
  task.Run();
  return buffer;
}

Matrix Translation(float x, float y, float z) {
  Matrix m;
  m.At(3, 0) = x;
  m.At(3, 1) = y;
  m.At(3, 2) = z;
  return m;
}

TEST(ReceiverDepthGrid, NothingInViewLeavesEveryCellAtOne) {
  const std::vector<float> depths(192 * 108, 0.5f);
  const ReceiverGridBuffer grid =
      RunGrid(192, 108, depths, Translation(5, 0, 0), Matrix::kIdentity, Matrix::kIdentity, 3);
  for (float v : grid.raw) EXPECT_EQ(v, 1.0f);
  for (float v : grid.filtered) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(grid.minimum, 1.0f);
  const ReceiverGridBuffer empty = RunGrid(0, 0, {}, Matrix::kIdentity, Matrix::kIdentity, Matrix::kIdentity, 3);
  for (float v : empty.raw) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(empty.minimum, 1.0f);
}

TEST(ReceiverDepthGrid, OnePointSpreadsOverItsKernel) {
  // One sample at clip (-1, 1): moved into cell (5, 3) with depth 0.25.
  const float tx = 2.0f * 5.5f / 32.0f;
  const float ty = (2.0f * (1.0f - 3.5f / 18.0f) - 1.0f) - 1.0f;
  const ReceiverGridBuffer grid =
      RunGrid(1, 1, {0.75f}, Translation(tx, ty, 0), Matrix::kIdentity, Matrix::kIdentity, 3);
  for (int r = 0; r < 18; ++r) {
    for (int c = 0; c < 32; ++c) {
      const float raw = grid.raw[static_cast<size_t>(r * 32 + c)];
      const float filtered = grid.filtered[static_cast<size_t>(r * 32 + c)];
      EXPECT_FLOAT_EQ(raw, (c == 5 && r == 3) ? 0.75f : 1.0f) << c << "," << r;
      const bool near = c >= 4 && c <= 6 && r >= 2 && r <= 4;
      EXPECT_FLOAT_EQ(filtered, near ? 0.75f : 1.0f) << c << "," << r;
    }
  }
  EXPECT_FLOAT_EQ(grid.minimum, 0.75f);
  // Kernel 1 copies the raw grid, kernel 0 gives 1.0 everywhere, an even
  // kernel reaches up and left.
  const ReceiverGridBuffer one = RunGrid(1, 1, {0.75f}, Translation(tx, ty, 0), Matrix::kIdentity, Matrix::kIdentity, 1);
  EXPECT_EQ(one.raw, one.filtered);
  const ReceiverGridBuffer zero =
      RunGrid(1, 1, {0.75f}, Translation(tx, ty, 0), Matrix::kIdentity, Matrix::kIdentity, 0);
  for (float v : zero.filtered) EXPECT_EQ(v, 1.0f);
  const ReceiverGridBuffer two = RunGrid(1, 1, {0.75f}, Translation(tx, ty, 0), Matrix::kIdentity, Matrix::kIdentity, 2);
  for (int r = 0; r < 18; ++r) {
    for (int c = 0; c < 32; ++c) {
      const bool covered = (c == 5 || c == 6) && (r == 3 || r == 4);
      EXPECT_FLOAT_EQ(two.filtered[static_cast<size_t>(r * 32 + c)], covered ? 0.75f : 1.0f) << c << "," << r;
    }
  }
}

TEST(ReceiverDepthGrid, EdgesOfTheTargetAreHalfOpenAndFarPointsReadZero) {
  // Two samples per row: x' = -1 and 0, moved right by 1: x = 0.5 and 1.0.
  ReceiverGridBuffer grid = RunGrid(2, 1, {0.5f, 0.5f}, Translation(1, -0.5f, 0), Matrix::kIdentity,
                                    Matrix::kIdentity, 1);
  int touched = 0;
  for (float v : grid.raw) touched += v < 1.0f ? 1 : 0;
  EXPECT_EQ(touched, 1);
  EXPECT_FLOAT_EQ(grid.raw[static_cast<size_t>(4 * 32 + 16)], 0.5f);  // x = 0.5, y = 0.75
  // x = 0 lands in column 0.
  grid = RunGrid(1, 1, {0.5f}, Translation(0, -0.5f, 0), Matrix::kIdentity, Matrix::kIdentity, 1);
  EXPECT_FLOAT_EQ(grid.raw[static_cast<size_t>(4 * 32 + 0)], 0.5f);
  // Depth beyond the far plane (z > 1) reads 0; in front of the near plane it never lowers a cell.
  grid = RunGrid(1, 1, {0.5f}, Translation(0, -0.5f, 1.2f), Matrix::kIdentity, Matrix::kIdentity, 1);
  EXPECT_FLOAT_EQ(grid.raw[static_cast<size_t>(4 * 32 + 0)], 0.0f);
  EXPECT_FLOAT_EQ(grid.minimum, 0.0f);
  grid = RunGrid(1, 1, {0.5f}, Translation(0, -0.5f, -1.6f), Matrix::kIdentity, Matrix::kIdentity, 1);
  EXPECT_GE(grid.raw[static_cast<size_t>(4 * 32 + 0)], 1.0f);
}

TEST(ReceiverDepthGrid, ReprojectedGroundMatchesAForwardProjection) {
  // The main camera looks down at a ground plane; its depth read-back is
  // made by projecting the ground forward, and the grid must match the
  // forward projection of the same points into a cascade camera.
  Quaternion down;
  const float half = 0.6f;  // about 69 degrees below the horizon
  down = Quaternion{std::sin(half), 0.0f, 0.0f, std::cos(half)};
  const CameraMatrices camera = PerspectiveCamera({0, 300, -300}, down, 5.0f, 2000.0f);
  const Matrix lightView = ShadowLookAt({0, 800, 0}, {0.3f, -1.0f, 0.2f}, {0, 0, 1});
  const ShadowBox lightBox{{-700, -700, 0, 1}, {700, 700, 1600, 1}};
  Matrix cascadeViewProjection;
  Matrix::Multiply(cascadeViewProjection, lightView, ShadowOrthographic(lightBox, 0.0f, 0));

  const uint32_t w = 192, h = 108;
  std::vector<float> depths(static_cast<size_t>(w) * h, 0.0f);
  std::vector<float> expected(576, 1.0f);
  Matrix inverseViewProjection = camera.viewProjection;
  inverseViewProjection.Invert();
  for (uint32_t i = 0; i < h; ++i) {
    for (uint32_t j = 0; j < w; ++j) {
      // The pixel's ray meets the ground plane y = 0 (or the sky: depth 0).
      const float cx = 2.0f * static_cast<float>(j) / static_cast<float>(w) - 1.0f;
      const float cy = 2.0f * (1.0f - static_cast<float>(i) / static_cast<float>(h)) - 1.0f;
      // Each w is read after the call that writes it: within one expression
      // a compiler may divide by it first (GCC does).
      float wn = 0.0f, wf = 0.0f;
      const Vector3 nearClip = Apply(inverseViewProjection, {cx, cy, -1.0f}, &wn);
      const Vector3 farClip = Apply(inverseViewProjection, {cx, cy, 1.0f}, &wf);
      const Vector3 nearPoint = nearClip * (1.0f / wn);
      const Vector3 farPoint = farClip * (1.0f / wf);
      if (!(nearPoint.y > 0.0f && farPoint.y < 0.0f)) continue;
      const float s = nearPoint.y / (nearPoint.y - farPoint.y);
      const Vector3 ground = nearPoint + (farPoint - nearPoint) * s;
      float cw = 0.0f;
      const Vector3 clip = Apply(camera.viewProjection, ground, &cw);
      const float windowDepth = clip.z / cw * 0.5f + 0.5f;
      depths[static_cast<size_t>(i) * w + j] = 1.0f - windowDepth;
      float lw = 0.0f;
      const Vector3 light = Apply(cascadeViewProjection, ground, &lw);
      const float x = light.x * 0.5f + 0.5f, y = light.y * 0.5f + 0.5f, z = light.z * 0.5f + 0.5f;
      if (!(x >= 0 && x < 1 && y >= 0 && y < 1)) continue;
      const size_t cell = static_cast<size_t>(static_cast<int>(18 * (1 - y)) * 32 + static_cast<int>(32 * x));
      expected[cell] = std::min(expected[cell], z > 1 ? 0.0f : 1 - z);
    }
  }
  const ReceiverGridBuffer grid = RunGrid(w, h, depths, cascadeViewProjection, camera.view, camera.projection, 1);
  int covered = 0;
  for (size_t c = 0; c < 576; ++c) {
    EXPECT_NEAR(grid.raw[c], expected[c], 2e-3f) << c;
    covered += expected[c] < 1.0f ? 1 : 0;
  }
  EXPECT_GT(covered, 20) << "the ground covers part of the cascade";
}

// ---- scheduling on the shadow pool
//
// The occlusion read-backs are the scene renderer's passes, a layer above
// this one; here a source of fixed frames and depths stands in for them so
// that each scheduling rule gets its own frame. SunShadowGridGlTest
// (tests/renderer) runs the same schedule on the renderer's real passes.

class FakeFreeSource : public ShadowOcclusionSource {
 public:
  bool IsActive() const override { return active; }
  uint32_t AveragedDrawCount() const override { return draws; }
  uint32_t LastReadbackFrame() const override { return lastFrame; }
  uint32_t ReadbackWidth() const override { return 1; }
  uint32_t ReadbackHeight() const override { return 1; }
  const float* ReadbackDepths() const override { return &depth; }
  bool active = true;
  uint32_t draws = 10;
  uint32_t lastFrame = 0;
  float depth = 0.75f;
};

class PoolHost : public ShadowPassHost {
 public:
  PoolHost() { pool.Start(2); }
  ~PoolHost() override { pool.Stop(); }
  ShadowOcclusionSource& PrimaryOcclusion() override { return primary; }
  ShadowOcclusionSource& SecondaryOcclusion() override { return secondary; }
  uint32_t FrameNumber() const override { return frame; }
  ThreadPool& ShadowThreadPool() override { return pool; }
  FakeFreeSource primary, secondary;
  uint32_t frame = 0;
  ThreadPool pool;
};

TEST_F(CascadeFit, TheGridOfAFrameIsTheOneScheduledTheFrameBefore) {
  PoolHost host;
  ShadowPass& pass = atlas.Pass(0);
  pass.enabled = true;
  pass.kernelSize = 1;
  CameraMatrices main;
  main.Clear();
  main.view = Matrix::kIdentity;
  main.projection = Matrix::kIdentity;
  pass.mainCamera = &main;
  const Matrix target = Translation(2.0f * 5.5f / 32.0f, (2.0f * (1.0f - 3.5f / 18.0f) - 1.0f) - 1.0f, 0);

  // The first five frames: nothing is fresh (unsigned arithmetic).
  for (uint32_t frame = 0; frame < 5; ++frame) {
    host.frame = frame;
    host.primary.lastFrame = frame;
    host.secondary.lastFrame = frame;
    pass.Prepare(host, target, true);
    EXPECT_FALSE(pass.gridInUse) << frame;
  }
  // Frame 10: scheduled, no earlier grid: zeros.
  host.frame = 10;
  host.primary.lastFrame = 9;
  pass.Prepare(host, target, true);
  EXPECT_TRUE(pass.gridInUse);
  EXPECT_EQ(pass.gridMinimum, 0.0f);
  for (float v : pass.receiverGrid) EXPECT_EQ(v, 0.0f);
  // Frame 11 takes frame 10's grid.
  host.frame = 11;
  host.primary.lastFrame = 10;
  pass.Prepare(host, target, true);
  EXPECT_TRUE(pass.gridInUse);
  EXPECT_FLOAT_EQ(pass.gridMinimum, 0.75f);
  EXPECT_FLOAT_EQ(pass.receiverGrid[3 * 32 + 5], 0.75f);
  EXPECT_FLOAT_EQ(pass.receiverGrid[0], 1.0f);
  // A frame without a fresh source schedules nothing and forgets the
  // pending grids: the next scheduled frame starts from zeros again.
  host.frame = 30;
  pass.Prepare(host, target, true);
  EXPECT_FALSE(pass.gridInUse);
  host.frame = 31;
  host.primary.lastFrame = 30;
  pass.Prepare(host, target, true);
  EXPECT_TRUE(pass.gridInUse);
  EXPECT_EQ(pass.gridMinimum, 0.0f);
  // No draws on the source, or a view without occlusion: nothing scheduled.
  host.frame = 32;
  host.primary.lastFrame = 31;
  host.primary.draws = 0;
  host.secondary.draws = 0;
  pass.Prepare(host, target, true);
  EXPECT_FALSE(pass.gridInUse);
  host.primary.draws = 10;
  pass.Prepare(host, target, false);
  EXPECT_FALSE(pass.gridInUse);
  pass.WaitForTasks();
}

// ---- the caster test against the taken grid

// A small box around a point of the grid's clip space (identity view).
Obb ClipBox(float x, float y, float z, float half) {
  Obb box;
  box.centre = Vector3(x, y, z);
  box.halfExtents = Vector3(half, half, half);
  box.axes = Matrix3();
  return box;
}

TEST_F(CascadeFit, TheTakenGridKeepsOnlyCastersNotBeyondTheReceiversUnderThem) {
  ShadowPass& pass = atlas.Pass(0);
  pass.receiverGridViewProjection = Matrix::kIdentity;
  // Cell (5, 3) holds a receiver at depth 0.7 (value 0.3); every other
  // cell saw none (1.0).
  const float cellX = 2.0f * 5.5f / 32.0f - 1.0f;
  const float cellY = 2.0f * (1.0f - 3.5f / 18.0f) - 1.0f;
  const float otherX = 2.0f * 20.5f / 32.0f - 1.0f;
  struct Case {
    const char* what;
    float fill;
    bool receiverCell;
    Obb box;
    bool kept;
  };
  const Case cases[] = {
      {"nothing under the box: any caster beyond depth 0 goes", 1.0f, false, ClipBox(cellX, cellY, 0.0f, 0.01f),
       false},
      {"in front of the receiver under it", 1.0f, true, ClipBox(cellX, cellY, 0.0f, 0.01f), true},
      {"beyond the receiver under it", 1.0f, true, ClipBox(cellX, cellY, 0.6f, 0.01f), false},
      {"a box reaching towards the sun past the receiver", 1.0f, true, ClipBox(cellX, cellY, 0.6f, 0.3f), true},
      {"over a cell without a receiver", 1.0f, true, ClipBox(otherX, cellY, 0.0f, 0.01f), false},
      {"partly outside the grid's region", 1.0f, false, ClipBox(0.99f, cellY, 0.0f, 0.05f), true},
      {"a zero grid (first frame after a gap) keeps all", 0.0f, false, ClipBox(otherX, cellY, 0.9f, 0.01f), true},
  };
  for (const Case& c : cases) {
    pass.receiverGrid.fill(c.fill);
    if (c.receiverCell) pass.receiverGrid[3 * 32 + 5] = 0.3f;
    EXPECT_EQ(pass.ReceiverGridKeeps(c.box), c.kept) << c.what;
  }
  // A box behind the grid view's plane (w <= 0) is kept.
  Matrix flip = Matrix::kIdentity;
  flip.m[15] = -1.0f;
  pass.receiverGridViewProjection = flip;
  pass.receiverGrid.fill(1.0f);
  EXPECT_TRUE(pass.ReceiverGridKeeps(ClipBox(cellX, cellY, 0.0f, 0.01f)));
}

// ---- shadow-caster cull

// The inward planes of the box lo..hi (x, y, z).
void BoxPlanes(Plane out[6], const Vector3& lo, const Vector3& hi) {
  out[0] = {1, 0, 0, -lo.x};
  out[1] = {-1, 0, 0, hi.x};
  out[2] = {0, 1, 0, -lo.y};
  out[3] = {0, -1, 0, hi.y};
  out[4] = {0, 0, 1, -lo.z};
  out[5] = {0, 0, -1, hi.z};
}

// The camera sees x and z within +-100 at every height; the cascade covers
// +-1000 on every axis. An object is drawn when it meets the cascade and its
// shadow, swept along the light past the ground, can reach the camera's
// view; cascade 3 (slot 5) leaves out what it and cascade 1 (slot 3) or 0
// (slot 2) both hold wholly, never asking its neighbour's slot 4.
TEST(ShadowCasterCull, CascadeAndSweptShadowDecideWhatIsDrawn) {
  GlobalRTManager targets;
  ShadowMapAtlas atlas{targets};
  const float r = 1.0f / std::sqrt(2.0f);
  const Vector3 down(0.0f, -1.0f, 0.0f);
  struct Case {
    const char* what;
    int32_t cascade;
    Vector3 centre;
    Vector3 half;
    Vector3 sun;
    uint8_t before[3];  // slots 2, 3 and 4 as earlier cascades left them
    uint8_t classified;
    bool drawn;
  };
  const Case cases[] = {
      {"outside the cascade", 0, {2000, 50, 0}, {1, 1, 1}, down, {}, 0, false},
      {"in view", 0, {0, 50, 0}, {1, 1, 1}, down, {}, 1, true},
      {"crossing the cascade's edge", 1, {999.5f, 50, 0}, {1, 1, 1}, down, {}, 2, false},
      {"beside the view, shadow straight down", 0, {-300, 300, 0}, {1, 1, 1}, down, {}, 1, false},
      {"beside the view, shadow falls into it", 0, {-300, 300, 0}, {1, 1, 1}, {r, -r, 0}, {}, 1, true},
      {"beside the view, shadow falls away", 0, {-300, 300, 0}, {1, 1, 1}, {-r, -r, 0}, {}, 1, false},
      {"large enough to touch the view", 0, {-150, 300, 0}, {70, 1, 1}, down, {}, 1, true},
      {"sun along the ground: kept", 0, {-300, 300, 0}, {1, 1, 1}, {1, 0, 0}, {}, 1, true},
      {"far cascade, held by cascade 0", 3, {0, 50, 0}, {1, 1, 1}, down, {1, 0, 0}, 1, false},
      {"far cascade, held by cascade 1", 3, {0, 50, 0}, {1, 1, 1}, down, {0, 1, 0}, 1, false},
      {"far cascade, only the neighbour holds it", 3, {0, 50, 0}, {1, 1, 1}, down, {0, 2, 1}, 1, true},
      {"far cascade, crossing its own edge", 3, {0, 999.5f, 0}, {1, 1, 1}, down, {1, 1, 1}, 2, true},
      {"near cascade, held by another", 2, {0, 50, 0}, {1, 1, 1}, down, {1, 1, 0}, 1, true},
  };
  Plane cascadePlanes[6];
  BoxPlanes(cascadePlanes, {-1000, -1000, -1000}, {1000, 1000, 1000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowCasterCullContext context;
    BoxPlanes(context.planes, {-100, -10000, -100}, {100, 10000, 100});
    context.sweepDirection = c.sun;
    context.cascade = &atlas.Pass(c.cascade);
    context.resultSlot = static_cast<uint32_t>(c.cascade + 2);
    uint8_t results[9] = {9, 9, c.before[0], c.before[1], c.before[2], 9, 9, 9, 9};
    Obb box;
    box.centre = c.centre;
    box.halfExtents = c.half;
    EXPECT_EQ(ShadowCasterCullContext::Test(context, results, cascadePlanes, context.resultSlot, box), c.drawn);
    EXPECT_EQ(results[context.resultSlot], c.classified);
    // Only the asked slot is written.
    for (uint32_t i = 0; i < 9; ++i) {
      if (i == context.resultSlot) continue;
      EXPECT_EQ(results[i], i >= 2 && i <= 4 ? c.before[i - 2] : 9) << i;
    }
  }
}

// The radius of the swept sphere follows the object's scale, which a world
// box carries in its axes: a box scaled 70 times reaches the view as the
// box 70 times as large does.
TEST(ShadowCasterCull, TheSweptSphereFollowsTheScaleInTheAxes) {
  ShadowCasterCullContext context;
  BoxPlanes(context.planes, {-100, -10000, -100}, {100, 10000, 100});
  context.sweepDirection = {0, -1, 0};
  Plane cascadePlanes[6];
  BoxPlanes(cascadePlanes, {-1000, -1000, -1000}, {1000, 1000, 1000});
  Obb box;
  box.centre = {-150, 300, 0};
  box.halfExtents = {1, 1.0f / 70.0f, 1.0f / 70.0f};
  box.axes.m[0] = 70.0f;
  box.axes.m[4] = 70.0f;
  box.axes.m[8] = 70.0f;
  uint8_t results[9] = {};
  EXPECT_TRUE(ShadowCasterCullContext::Test(context, results, cascadePlanes, 2, box));
  box.axes = Matrix3{};
  EXPECT_FALSE(ShadowCasterCullContext::Test(context, results, cascadePlanes, 2, box));
}

}  // namespace
}  // namespace hlx
