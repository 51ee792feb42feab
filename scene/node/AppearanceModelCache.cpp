#include "scene/node/AppearanceModelCache.h"

namespace hlx {

void AppearanceModelCache::Store(const AppearanceLook& look, const ModelHandle& handle, int64_t nowMs) {
  size_t chosen = 0;
  for (size_t i = 0; i < kEntries; ++i) {
    Entry& e = entries_[i];
    if (e.lastUsed != -1 && e.look == look) {
      e.lastUsed = nowMs;
      return;
    }
    if (e.lastUsed < entries_[chosen].lastUsed) chosen = i;
  }
  Entry& e = entries_[chosen];
  e.lastUsed = nowMs;
  e.look = look;
  e.handle = handle;
}

bool AppearanceModelCache::Find(const AppearanceLook& look, int64_t nowMs, ModelHandle& out) {
  for (Entry& e : entries_) {
    if (e.lastUsed == -1 || !(e.look == look)) continue;
    e.lastUsed = nowMs;
    out = e.handle;
    return true;
  }
  return false;
}

void AppearanceModelCache::Clear() {
  for (Entry& e : entries_) e = Entry{};
}

}  // namespace hlx
