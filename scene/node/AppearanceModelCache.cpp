#include "scene/node/AppearanceModelCache.h"

#include "core/containers/RequestList.h"
#include "scene/actors/AppearanceComponent.h"

namespace hlx {

bool AppearanceLook::operator==(const AppearanceLook& other) const {
  return slotPairs == other.slotPairs && valuesA == other.valuesA && valuesB == other.valuesB &&
         value == other.value && RequestList::Equals(replacements, other.replacements);
}

namespace {

// A stored build that ended without a model: its look is built again.
bool BuildFailed(ModelHandle& handle) {
  if (!handle.model && !handle.request) return true;
  return !handle.Poll() && !handle.model && !handle.request;
}

void CancelRunning(ModelHandle& handle) {
  if (handle.request && handle.request->State() < kAssetStateCompleted) handle.request->Cancel();
}

}  // namespace

void AppearanceModelCache::Store(const AppearanceLook& look, const ModelHandle& handle, int64_t nowMs) {
  size_t chosen = 0;
  for (size_t i = 0; i < kEntries; ++i) {
    Entry& e = entries_[i];
    if (e.lastUsed != -1 && e.look == look) {
      e.lastUsed = nowMs;
      if (BuildFailed(e.handle)) e.handle = handle;
      return;
    }
    if (e.lastUsed < entries_[chosen].lastUsed) chosen = i;
  }
  Entry& e = entries_[chosen];
  CancelRunning(e.handle);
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
  // Each look is emptied (no replacement record outlives its entry) with
  // its lists' room kept for the look stored there next.
  for (Entry& e : entries_) {
    e.lastUsed = -1;
    e.look.slotPairs.clear();
    e.look.valuesA.clear();
    e.look.valuesB.clear();
    e.look.value = 0;
    e.look.replacements.clear();
    e.handle = ModelHandle{};
  }
}

void AppearanceModelCache::CancelBuilds() {
  for (Entry& e : entries_) CancelRunning(e.handle);
}

size_t AppearanceModelCache::Used() const {
  size_t used = 0;
  for (const Entry& e : entries_) used += e.lastUsed != -1 ? 1 : 0;
  return used;
}

}  // namespace hlx
