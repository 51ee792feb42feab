#include "model/draw/DrawQueueTable.h"

#include <algorithm>
#include <cassert>

namespace hlx {

void DrawQueue::Reserve(size_t count) {
  if (count > entries.capacity()) entries.reserve(count);
}

void DrawQueue::Push(uint64_t sortKey, DrawItem* record, void* data) {
  // Doubling by hand keeps the growth rule the same on every library.
  if (entries.size() == entries.capacity()) entries.reserve(std::max<size_t>(1, entries.capacity() * 2));
  entries.push_back(DrawQueueEntry{sortKey, record, data});
}

void DrawQueue::Erase(size_t first, size_t end) {
  end = std::min(end, entries.size());
  if (first >= end) return;
  for (size_t i = first; i < end; ++i) {
    if (entries[i].record != nullptr) entries[i].record->Release();
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(first),
                entries.begin() + static_cast<std::ptrdiff_t>(end));
}

void DrawQueueTable::Init(void* tableOwner, const DrawQueueOverride* overrides, size_t overrideCount,
                          size_t reserve, void* drawState) {
  owner = tableOwner;
  objectReferences.clear();
  for (uint32_t kind = 0; kind < kPassKinds; ++kind) {
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      DrawQueue& queue = queues[kind * kSlots + slot];
      queue.Clear();
      queue.word0 = 0;
      queue.word1 = 0;
      queue.slot = slot;
      queue.sortMode = kDefaultSortModes[slot];
    }
  }
  for (size_t i = 0; i < overrideCount; ++i) {
    const DrawQueueOverride& o = overrides[i];
    if (o.passKind >= kPassKinds) continue;  // no such block: nothing to change
    for (uint32_t slot : kOverriddenSlots) queues[o.passKind * kSlots + slot].sortMode = o.sortMode;
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
      queues[o.passKind * kSlots + slot].Reserve(static_cast<size_t>(o.reserve));
    }
  }
  objectReferences.reserve(reserve);
  sharedDrawState = drawState;
}

DrawQueue& DrawQueueTable::Queue(uint32_t passKind, uint32_t slot) {
  assert(passKind < kPassKinds && slot < kSlots);
  return queues[passKind * kSlots + slot];
}

const DrawQueue& DrawQueueTable::Queue(uint32_t passKind, uint32_t slot) const {
  assert(passKind < kPassKinds && slot < kSlots);
  return queues[passKind * kSlots + slot];
}

void DrawQueueTable::ClearQueues() {
  for (DrawQueue& queue : queues) queue.Clear();
}

void SceneQueueTables::InitQueues(void* tableOwner, void* drawState, size_t recordSize) {
  first.Init(tableOwner, kSceneFirstTableOverrides, std::size(kSceneFirstTableOverrides), kSceneTableObjectReserve,
             drawState);
  second.Init(tableOwner, kSceneSecondTableOverrides, std::size(kSceneSecondTableOverrides),
              kSceneTableObjectReserve, drawState);
  for (auto& records : recordArrays) records.assign(kSceneRecordArraySize * recordSize, 0);
}

}  // namespace hlx
