/*
 * Holds records and the live objects made from them, linked by a plain pointer in the record. A
 * client-state change destroys the objects, and kept records wait for the next Tick to remake
 * them. Since the pointer does not own anything, each path that destroys an object also clears or
 * removes the records naming it.
 */
#include "scene/effects/TimedObjectList.h"

namespace hlx {

bool TimedObjectList::AddRecord(const TimedObjectRecord& record) {
  if (records.size() >= kMaxRecords) return false;
  records.push_back(record);
  return true;
}

TimedObject* TimedObjectList::AddObject(std::unique_ptr<TimedObject> object) {
  if (!object || objects.size() >= kMaxObjects) return nullptr;
  objects.push_back(std::move(object));
  return objects.back().get();
}

void TimedObjectList::Tick(uint32_t tick, int64_t nowSeconds, TransformNode* root, TimedObjectFactory* factory) {
  // A record created at second 1000 survives through 1180 and goes at 1181. This runs before the
  // rebuild, so expired records are not made again.
  records.remove_if([&](const TimedObjectRecord& r) { return r.createdSeconds + kRecordLifeSeconds < nowSeconds; });
  if (stateWord == kStateRebuild) {
    for (TimedObjectRecord& r : records) {
      r.object = nullptr;
      if (root == nullptr || factory == nullptr) continue;
      std::unique_ptr<TimedObject> made = factory->Make(r, root);
      if (!made) continue;
      // A full list returns null here, and the record is then removed below with those the factory
      // could not make.
      r.object = AddObject(std::move(made));
      r.createdSeconds = nowSeconds;
    }
    records.remove_if([](const TimedObjectRecord& r) { return r.object == nullptr; });
    stateWord = kStateNormal;
  }
  for (auto it = objects.begin(); it != objects.end();) {
    TimedObject* o = it->get();
    if (o->IsFinished() && o->EffectsDone()) {
      // Has to run before the erase, while the records can still be matched to a live object.
      if (o->removalMode == 1) records.remove_if([o](const TimedObjectRecord& r) { return r.object == o; });
      // A record that outlives its object no longer names it.
      for (TimedObjectRecord& r : records) {
        if (r.object == o) r.object = nullptr;
      }
      it = objects.erase(it);
      continue;
    }
    ++it;
  }
  for (auto& o : objects) o->Tick(tick);
}

size_t TimedObjectList::RemoveObjects(const std::function<bool(TimedObject&)>& pick) {
  size_t removed = 0;
  for (auto it = objects.begin(); it != objects.end();) {
    TimedObject* o = it->get();
    if (!pick(*o)) {
      ++it;
      continue;
    }
    for (TimedObjectRecord& r : records) {
      if (r.object == o) r.object = nullptr;
    }
    it = objects.erase(it);
    ++removed;
  }
  return removed;
}

void TimedObjectList::OnClientState(int32_t oldState, int32_t newState) {
  objects.clear();
  for (TimedObjectRecord& r : records) r.object = nullptr;
  if (stateWord == kStateNormal) {
    records.clear();
  } else if (stateWord == kStateKeep && newState == ClientStates::kInGame && oldState != ClientStates::kInGame) {
    // Only a change into the game from another state schedules the rebuild. Tick then returns the
    // word to normal, so the next change clears the records unless keeping is requested again.
    stateWord = kStateRebuild;
  }
}

}  // namespace hlx
