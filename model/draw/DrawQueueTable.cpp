/*
 * Packs draw order into 64-bit keys and takes queues through filling, sorting, execution and
 * release. Push files a record under the caller's key, SortQueue orders the entries by ascending
 * key, and ExecuteQueue draws them in that order but leaves them queued. ReleaseAll then empties
 * the queues for the next filling. Erasing and clearing both end in DrawQueue::Erase, which calls
 * Release on each record it removes.
 */
#include "model/draw/DrawQueueTable.h"

#include <algorithm>

namespace hlx {

uint64_t MakeSortKey(uint32_t sortMode, uint8_t group, uint8_t layer, uint16_t programId, float depth) {
  // Depths beyond 32 bits would spill into the neighbouring fields (and a
  // float beyond the integer range would not convert at all): they saturate.
  uint64_t d = 0;
  // Adding 0.5 before truncation rounds, so 2.6 becomes 3 and 0.4 becomes 0. A NaN fails the
  // comparison and also stays 0.
  if (depth > 0.0f) d = depth >= 4294967295.0f ? 0xFFFFFFFFull : static_cast<uint64_t>(depth + 0.5f);
  if (d > 0xFFFFFFFFull) d = 0xFFFFFFFFull;
  // Inverting the depth makes an ascending sort run far to near: depth 10 gives 4294967285 and
  // depth 20 the smaller 4294967275.
  const uint64_t notD = 0xFFFFFFFFull - d;
  const uint64_t g = group;
  // The near-to-far layouts store 255 - l, so at equal depth the higher layer comes first; the
  // far-to-near ones store l, so the lower does.
  const uint64_t l = layer;
  const uint64_t p = programId;
  switch (sortMode) {
    case 0:
      // Group 1, depth 10, layer 2 and program 7 give 0x010000000AFD0007.
      return (g << 56) | (d << 24) | ((255 - l) << 16) | p;
    case 1:
      return (g << 56) | (notD << 24) | (l << 16) | p;
    case 2:
      // With the program above the depth, records of one program stay together within a group and
      // are ordered by depth only among themselves.
      return (g << 56) | (p << 40) | (d << 8) | (255 - l);
    case 3:
      return (g << 56) | (p << 40) | (notD << 8) | l;
    case 4:
      // Depth takes the top half here, so the group decides only between records of equal rounded
      // depth.
      return (d << 32) | (g << 24) | ((255 - l) << 16) | p;
    case 5:
      return (notD << 32) | (g << 24) | (l << 16) | p;
    default:
      return 0;
  }
}

void DrawQueue::Reserve(size_t count) {
  if (count > entries.capacity()) entries.reserve(count);
}

void DrawQueue::Push(uint64_t key, DrawItem* record, void* data, uint32_t* dataFlags, uint32_t* passStamps) {
  // Doubling by hand keeps the growth rule the same on every library.
  if (entries.size() == entries.capacity()) entries.reserve(std::max<size_t>(1, entries.capacity() * 2));
  entries.push_back(DrawQueueEntry{key, record, data, dataFlags, passStamps});
}

void DrawQueue::Erase(size_t first, size_t end) {
  end = std::min(end, entries.size());
  if (first >= end) return;
  // The entries hold plain pointers, so the records must be released before the vector drops them.
  for (size_t i = first; i < end; ++i) {
    if (entries[i].record != nullptr) entries[i].record->Release();
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(first),
                entries.begin() + static_cast<std::ptrdiff_t>(end));
}

void DrawQueueTable::Init(const void* tableOwner, std::span<const DrawQueueOverride> overrides, size_t reserve,
                          void* drawState) {
  owner = tableOwner;
  objectReferences.clear();
  for (uint32_t k = 0; k < kPassKinds; ++k) {
    for (uint32_t s = 0; s < kSlots; ++s) {
      DrawQueue& queue = Queue(k, s);
      queue.Clear();  // a table built again must not lose the records it held
      queue.firstWord = 0;
      queue.lastWord = 0;
      queue.slot = s;
      queue.sortMode = kDefaultSortModes[s];
    }
  }
  // Overrides come after the defaults. If a kind is listed twice, the later sort mode wins, while
  // the larger reservation stays because Reserve never shrinks. The entry {1, 768, 2} puts slots
  // 0, 1, 4 and 5 of kind 1 in mode 2 and makes room for 768 entries in all ten of its queues.
  for (const DrawQueueOverride& entry : overrides) {
    if (entry.passKind >= kPassKinds) continue;  // no such block: nothing to change
    for (uint32_t s : kOverriddenSlots) Queue(entry.passKind, s).sortMode = entry.sortMode;
    for (uint32_t s = 0; s < kSlots; ++s) Queue(entry.passKind, s).Reserve(static_cast<size_t>(entry.reserve));
  }
  objectReferences.reserve(reserve);
  sharedDrawState = drawState;
}

void DrawQueueTable::Push(uint64_t key, DrawItem* record, void* data, uint32_t* dataFlags, uint32_t slot,
                          uint32_t kind, uint32_t* passStamps) {
  if (kind >= kPassKinds || slot >= kSlots) {
    if (record != nullptr) record->Release();
    return;
  }
  Queue(kind, slot).Push(key, record, data, dataFlags, passStamps);
}

void DrawQueueTable::SortQueue(uint32_t kind, uint32_t slot) {
  if (kind >= kPassKinds || slot >= kSlots) return;
  std::vector<DrawQueueEntry>& entries = Queue(kind, slot).entries;
  // Not stable: a stable sort takes a temporary buffer from the heap every
  // frame; records with equal keys draw alike.
  std::sort(entries.begin(), entries.end(),
            [](const DrawQueueEntry& a, const DrawQueueEntry& b) { return a.key < b.key; });
}

void DrawQueueTable::EraseFrom(uint32_t kind, uint32_t slot, size_t from) {
  if (kind >= kPassKinds || slot >= kSlots) return;
  DrawQueue& queue = Queue(kind, slot);
  queue.Erase(from, queue.Size());
}

void DrawQueueTable::ExecuteQueue(const QueueDrawArguments& arguments, uint32_t slot) {
  if (arguments.passKind >= kPassKinds || slot >= kSlots) return;
  std::vector<DrawQueueEntry>& entries = Queue(arguments.passKind, slot).entries;
  // Indexed: a Draw slot may file into another queue of this table.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    if (entries[i].record != nullptr) entries[i].record->Draw(arguments);
  }
}

void DrawQueueTable::ReleaseAll() {
  for (DrawQueue& queue : queues) {
    queue.Clear();
    // Unlike Init, this leaves lastWord as it is.
    queue.firstWord = 0;
  }
}

size_t DrawQueueTable::EntryCount() const {
  size_t count = 0;
  for (const DrawQueue& queue : queues) count += queue.Size();
  return count;
}

void SceneQueueTables::InitQueues(void* tableOwner, void* drawState, size_t recordSize) {
  first.Init(tableOwner, kSceneFirstTableOverrides, DrawQueueTable::kSceneObjectReserve, drawState);
  second.Init(tableOwner, kSceneSecondTableOverrides, DrawQueueTable::kSceneObjectReserve, drawState);
  // Each array holds 256 records back to back, so a recordSize of 64 makes 16384 bytes. Calling
  // this again zeroes them anew.
  for (auto& records : recordArrays) records.assign(kSceneRecordArraySize * recordSize, 0);
}

}  // namespace hlx
