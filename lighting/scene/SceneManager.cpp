#include "lighting/scene/SceneManager.h"

#include <cstdint>

#include "world/update/World.h"

namespace hlx {

namespace {

// Truncation toward zero that stays defined for values beyond 32 bits (and NaN).
int32_t Truncate(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (!(v < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

SceneManager::SceneManager() : DeviceResource(kDeviceCategory) {}

SceneManager::~SceneManager() {
  for (const SharedRef<Scene>& scene : scenes_) scene->ReleaseGpuObjects();
  ClearScenes();
}

SharedRef<Scene> SceneManager::CreateScene(Scene::Source source, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  ClearScenes();
  SharedRef<Scene> scene = MakeShared<Scene>(this, std::move(source), kCreatedSizeClass, x0, y0, x1, y1, nullptr);
  if (!scene) return scene;
  scenes_.push_back(scene);
  currentIndex = static_cast<int32_t>(scenes_.size()) - 1;
  return scene;
}

void SceneManager::ClearScenes() {
  for (const SharedRef<Scene>& scene : scenes_) scene->Empty();
  scenes_.clear();
  currentIndex = -1;
  currentAux = -1;
  cachedValues[0] = -1;
  cachedValues[1] = 0;
  cachedValues[2] = 0;
}

Scene* SceneManager::Current() const {
  if (currentIndex < 0 || currentIndex >= static_cast<int32_t>(scenes_.size())) return nullptr;
  return scenes_[static_cast<size_t>(currentIndex)].get();
}

bool SceneManager::StateChangeClearsScenes(int32_t from, int32_t to) {
  return (from == 30 && to != 35) || (from == 35 && to != 36) || (from == 36 && to != 30);
}

void SceneManager::ReleaseGpuObjects() {
  for (const SharedRef<Scene>& scene : scenes_) scene->ReleaseGpuObjects();
}

void SceneManager::OnDeviceReset(int32_t phase) {
  // Only the loss matters here: the world builds the squares' GPU objects
  // again by itself once the device is back.
  if (phase == 0) ReleaseGpuObjects();
}

bool SceneManager::GetGroundHeights(int32_t out[5], int32_t x, int32_t z) {
  const Scene* scene = Current();
  if (scene == nullptr || ground_ == nullptr) return false;
  const SceneCell* cell = scene->Cell(x >> 15, z >> 15);
  if (cell == nullptr || !cell->square) return false;
  // The centre of the position's tile.
  const int32_t cx = (x & ~0x1FF) | 0x100;
  const int32_t cz = (z & ~0x1FF) | 0x100;
  for (int32_t level = 0; level < 4; ++level) {
    int32_t h = 0;
    out[level] = ground_->GroundHeightAt(level, cx, cz, h) ? h : -1;
  }
  out[4] = out[3] + 4096;
  return out[0] != -1;
}

bool SceneManager::HasTileOrLevelChanged(const float a[3], const float b[3]) {
  // Reciprocals and truncation toward zero: both sides of 0 within a tile share tile 0.
  constexpr float kTile = 1.0f / 512.0f;
  constexpr float kLevel = 1.0f / 256.0f;
  if (Truncate(a[0] * kTile) != Truncate(b[0] * kTile)) return true;
  if (Truncate(a[2] * kTile) != Truncate(b[2] * kTile)) return true;
  return Truncate(a[1] * kLevel) != Truncate(b[1] * kLevel);
}

}  // namespace hlx
