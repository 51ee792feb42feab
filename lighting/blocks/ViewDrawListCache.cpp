/*
 * Keeps the view draw lists in a small vector that is searched linearly by id. Get finds or makes
 * an entry and stamps it, while Find looks without stamping, so a check for unused views does not
 * itself keep them in use. An id has at most one entry, because Get appends only after its search
 * fails.
 */
#include "lighting/blocks/ViewDrawListCache.h"

#include <chrono>

#include "core/memory/FixedPool.h"
#include "render/targets/GlobalRTManager.h"

namespace hlx {

using ViewDrawListPool = FixedPool<ViewDrawList, ViewDrawList::kPoolSlots>;

ViewDrawList::ViewDrawList() : itemsA(32, nullptr), itemsB(32, nullptr) {
  for (int32_t id : {kSunlightDirectLighting, kFogDistance, kLightScattering, kSkyboxLightScattering,
                     kSkyboxTransition}) {
    requested.Set(id);
    key.Set(id);
  }
}

uint64_t ViewDrawListCache::NowMs() {
  return static_cast<uint64_t>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                 .count()) /
         1000000u;
}

SharedRef<ViewDrawList> ViewDrawListCache::Get(int32_t id) {
  const uint64_t now = NowMs();
  for (Entry& entry : entries_) {
    if (entry.id == id) {
      entry.lastUsed = now;
      return entry.list;
    }
  }
  SharedRef<ViewDrawList> list = ViewDrawListPool::Acquire();
  // An empty reference is returned without being stored, so the next Get for this id tries the
  // pool again.
  if (!list) return list;
  entries_.push_back(Entry{id, list, now});
  return list;
}

// The pointer leads into the vector, so a later Get that adds an entry, or a removal, can
// invalidate it.
const ViewDrawListCache::Entry* ViewDrawListCache::Find(int32_t id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void ViewDrawListCache::Remove(int32_t id) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id == id) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void ViewDrawListCache::RemoveList(ViewDrawList* list) {
  if (list == nullptr) return;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].list.get() != list) continue;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    if (targets != nullptr && list->output) targets->Release(list->output);
    return;
  }
}

}  // namespace hlx
