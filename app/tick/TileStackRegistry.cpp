/*
 * Keeps the map of placed stacks in step with the scene: an object leaves the scene before the map
 * drops it or puts another in its place. State changes empty everything, while UpdateRegion trims
 * by position. An entry may hold a null object, so each path checks before calling it.
 */
#include "app/tick/TileStackRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace hlx {

TileStackRegistry::~TileStackRegistry() {
  for (auto& [key, object] : stacks) {
    if (!object) continue;
    object->ReleaseFromScene();
    object->ReleaseAttachment();
  }
  stacks.clear();
}

void TileStackRegistry::OnStateChange(int32_t, int32_t) {
  Clear();
  region = TileRegion();
}

void TileStackRegistry::Clear() {
  for (auto& [key, object] : stacks) {
    if (object) object->ReleaseFromScene();
  }
  stacks.clear();
}

void TileStackRegistry::UpdateRegion() {
  int32_t baseX = 0, baseY = 0, size = 0;
  world.GetLoadedRegion(baseX, baseY, size);
  // An all-zero region counts as unset, so growth starts from the loaded region itself rather than
  // from tile 0. After that the two are joined: kept x 0 to 64 and loaded x 32 to 96 give 0 to 96.
  if (regionMode == kModeGrow && !region.IsZero()) {
    region.minX = std::min(region.minX, baseX);
    region.minY = std::min(region.minY, baseY);
    region.maxX = std::max(region.maxX, baseX + size);
    region.maxY = std::max(region.maxY, baseY + size);
    return;
  }
  region = TileRegion{baseX, baseX + size, baseY, baseY + size};
  if (regionMode == kModeKeepAll || regionMode == kModeGrow) return;
  // Out of the scene first, in key order, then out of the map.
  std::vector<TileStackKey> dropped;
  for (auto& [key, object] : stacks) {
    if (key.x < region.minX || key.x > region.maxX || key.y < region.minY || key.y > region.maxY) {
      if (object) object->ReleaseFromScene();
      dropped.push_back(key);
    }
  }
  // Erasing inside the loop above would invalidate the iterator it stands on.
  for (const TileStackKey& key : dropped) stacks.erase(key);
}

void TileStackRegistry::Put(const TileStackKey& key, std::shared_ptr<TileStackObject> object) {
  auto [it, inserted] = stacks.try_emplace(key);
  // Putting the same object again must not release it, or it would stay registered but be out of
  // the scene.
  if (!inserted && it->second && it->second != object) it->second->ReleaseFromScene();
  it->second = std::move(object);
}

bool TileStackRegistry::Remove(const TileStackKey& key) {
  auto it = stacks.find(key);
  if (it == stacks.end()) return false;
  if (it->second) it->second->ReleaseFromScene();
  stacks.erase(it);
  return true;
}

TileStackObject* TileStackRegistry::Find(const TileStackKey& key) const {
  auto it = stacks.find(key);
  return it != stacks.end() ? it->second.get() : nullptr;
}

}  // namespace hlx
