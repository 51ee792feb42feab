#include "model/draw/DrawQueueTable.h"

#include <algorithm>

namespace hlx {

const std::array<DrawQueueOverride, 4> kSceneFirstTableOverrides = {
    {{0, 768, 0}, {1, 768, 2}, {5, 256, 2}, {6, 16, 2}}};
const std::array<DrawQueueOverride, 5> kSceneSecondTableOverrides = {
    {{2, 1024, 0}, {8, 256, 0}, {3, 1024, 2}, {4, 384, 2}, {7, 256, 5}}};

uint64_t MakeSortKey(uint32_t sortMode, uint8_t group, uint8_t layer, uint16_t programId, float depth) {
  // Depths beyond 32 bits would spill into the neighbouring fields (and a
  // float beyond the integer range would not convert at all): they saturate.
  uint64_t d = 0;
  if (depth > 0.0f) d = depth >= 4294967295.0f ? 0xFFFFFFFFull : static_cast<uint64_t>(depth + 0.5f);
  if (d > 0xFFFFFFFFull) d = 0xFFFFFFFFull;
  const uint64_t notD = 0xFFFFFFFFull - d;
  const uint64_t g = group;
  const uint64_t l = layer;
  const uint64_t p = programId;
  switch (sortMode) {
    case 0:
      return (g << 56) | (d << 24) | ((255 - l) << 16) | p;
    case 1:
      return (g << 56) | (notD << 24) | (l << 16) | p;
    case 2:
      return (g << 56) | (p << 40) | (d << 8) | (255 - l);
    case 3:
      return (g << 56) | (p << 40) | (notD << 8) | l;
    case 4:
      return (d << 32) | (g << 24) | ((255 - l) << 16) | p;
    case 5:
      return (notD << 32) | (g << 24) | (l << 16) | p;
    default:
      return 0;
  }
}

void DrawQueueTable::Init(const void* tableOwner, std::span<const DrawQueueOverride> overrides, size_t reserve) {
  owner = tableOwner;
  objectReferences.clear();
  for (uint32_t k = 0; k < kDrawPassKinds; ++k) {
    for (uint32_t s = 0; s < kDrawQueueSlots; ++s) {
      DrawQueue& queue = Queue(k, s);
      queue.firstWord = 0;
      queue.slot = s;
      queue.sortMode = kDefaultSortModes[s];
    }
  }
  for (const DrawQueueOverride& entry : overrides) {
    if (entry.passKind >= kDrawPassKinds) continue;
    for (uint32_t s : {0u, 1u, 4u, 5u}) Queue(entry.passKind, s).sortMode = entry.sortMode;
    for (uint32_t s = 0; s < kDrawQueueSlots; ++s) Queue(entry.passKind, s).entries.reserve(entry.reserve);
  }
  objectReferences.reserve(reserve);
}

void DrawQueueTable::Push(uint64_t key, RenderRecord* record, void* data, uint32_t* dataFlags, uint32_t slot,
                          uint32_t kind) {
  if (kind >= kDrawPassKinds || slot >= kDrawQueueSlots) {
    if (record != nullptr) record->Release();
    return;
  }
  std::vector<DrawQueueEntry>& entries = Queue(kind, slot).entries;
  if (entries.size() == entries.capacity()) entries.reserve(entries.empty() ? 1 : entries.capacity() * 2);
  entries.push_back({key, record, data, dataFlags});
}

void DrawQueueTable::SortQueue(uint32_t kind, uint32_t slot) {
  if (kind >= kDrawPassKinds || slot >= kDrawQueueSlots) return;
  std::vector<DrawQueueEntry>& entries = Queue(kind, slot).entries;
  // Not stable: a stable sort takes a temporary buffer from the heap every
  // frame; records with equal keys draw alike.
  std::sort(entries.begin(), entries.end(),
                   [](const DrawQueueEntry& a, const DrawQueueEntry& b) { return a.key < b.key; });
}

void DrawQueueTable::EraseFrom(uint32_t kind, uint32_t slot, size_t from) {
  if (kind >= kDrawPassKinds || slot >= kDrawQueueSlots) return;
  std::vector<DrawQueueEntry>& entries = Queue(kind, slot).entries;
  if (from >= entries.size()) return;
  for (size_t i = from; i < entries.size(); ++i) {
    if (entries[i].record != nullptr) entries[i].record->Release();
  }
  entries.resize(from);
}

void DrawQueueTable::ExecuteQueue(const QueueDrawArguments& arguments, uint32_t slot) {
  if (arguments.passKind >= kDrawPassKinds || slot >= kDrawQueueSlots) return;
  std::vector<DrawQueueEntry>& entries = Queue(arguments.passKind, slot).entries;
  // Indexed: a Draw slot may file into another queue of this table.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    if (entries[i].record != nullptr) entries[i].record->Draw(arguments);
  }
}

void DrawQueueTable::ReleaseAll() {
  for (DrawQueue& queue : queues_) {
    for (DrawQueueEntry& entry : queue.entries) {
      if (entry.record != nullptr) entry.record->Release();
    }
    queue.entries.clear();
    queue.firstWord = 0;
  }
}

size_t DrawQueueTable::EntryCount() const {
  size_t count = 0;
  for (const DrawQueue& queue : queues_) count += queue.entries.size();
  return count;
}

}  // namespace hlx
