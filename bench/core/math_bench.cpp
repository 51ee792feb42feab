/*
 * Times matrix multiplication and inversion, and two ways of testing boxes against a camera
 * frustum. Inputs come from fixed seeds and are built before the timed loops, so runs see the same
 * data. Each loop steps through its inputs with a bit mask, which works only while the input count
 * is a power of two.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/math/Aabb.h"
#include "core/math/CameraMatrices.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Obb.h"
#include "core/math/Quaternion.h"

namespace {

std::vector<hlx::Matrix> RandomMatrices(size_t count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> v(-2.0f, 2.0f);
  std::vector<hlx::Matrix> out(count);
  for (auto& m : out)
    for (float& e : m.m) e = v(rng);
  return out;
}

void BM_MatrixMultiply(benchmark::State& state) {
  const auto matrices = RandomMatrices(256);
  hlx::Matrix result;
  size_t i = 0;
  for (auto _ : state) {
    // Multiplies neighbours and wraps at the end: i = 255 takes matrices 255 and 0.
    hlx::Matrix::Multiply(result, matrices[i & 255], matrices[(i + 1) & 255]);
    benchmark::DoNotOptimize(result);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInvert(benchmark::State& state) {
  const auto matrices = RandomMatrices(256);
  size_t i = 0;
  for (auto _ : state) {
    // Invert works in place, so each pass inverts a fresh copy and leaves the inputs intact; the
    // copy is part of the measured time.
    hlx::Matrix m = matrices[i++ & 255];
    m.Invert();
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixInvert);

struct Scene {
  hlx::Frustum frustum;
  std::vector<hlx::Aabb> boxes;
};

Scene MakeScene() {
  hlx::CameraParameters params;
  params.fieldOfView = 1.0f;
  params.aspect = 16.0f / 9.0f;
  params.nearPlane = 1.0f;
  params.farPlane = 500.0f;
  params.orientation = hlx::Quaternion::FromEuler(0.4f, 0.1f, 0.0f);
  hlx::CameraMatrices cam;
  cam.Compute(params);
  Scene scene;
  scene.frustum.Set(cam.view, cam.projection);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-400.0f, 400.0f), size(0.5f, 8.0f);
  for (int i = 0; i < 4096; ++i) {
    // Braces evaluate left to right, so the draws go to x, y and z in a fixed order. Scaling y by
    // 0.1 keeps the centres within 40 units of height, against 400 along x and z.
    const hlx::Vector3 c{pos(rng), pos(rng) * 0.1f, pos(rng)};
    const float s = size(rng);
    // s is half the edge: s = 2 gives a cube 4 units wide.
    scene.boxes.push_back(hlx::Aabb{c - hlx::Vector3{s, s, s}, c + hlx::Vector3{s, s, s}});
  }
  return scene;
}

void BM_FrustumTestAabb(benchmark::State& state) {
  const Scene scene = MakeScene();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.frustum.TestAabb(scene.boxes[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrustumTestAabb);

void BM_ObbTestPlanes(benchmark::State& state) {
  const Scene scene = MakeScene();
  std::vector<hlx::Obb> boxes;
  // Converted before the loop, so only the plane test is timed, on the same boxes as the Aabb
  // benchmark.
  for (const auto& b : scene.boxes) boxes.push_back(b.ToObb());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(boxes[i++ & 4095].TestPlanes(scene.frustum.planes));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObbTestPlanes);

}  // namespace
