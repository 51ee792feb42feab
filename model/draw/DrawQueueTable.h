// DrawQueueTable: the sorted draw queues of one view, 9 pass kinds x 10
// slots, into which model and render-object submission files render records
// with 64-bit sort keys; the scene renderer sorts and executes each queue.
//
// Ownership: a queue owns the records pushed into it until they are erased
// (the erase and the table's destruction hand every record to its Release).
// The owner pointer and the shared draw state belong to the scene renderer
// (opaque here); the table is owned by a scene instance (two tables), the
// interface model component or the sprite renderer.
//
// Bounds: Queue() asserts kind < 9 and slot < 10; an entry array grows by
// doubling (first allocation one entry) and keeps its storage when emptied,
// so a steady frame allocates nothing.
//
// Threads: built, filled and executed on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/draw/DrawItem.h"

namespace hlx {

// One filed record: the queue owns `record` until it is erased.
struct DrawQueueEntry {
  uint64_t sortKey = 0;
  DrawItem* record = nullptr;
  void* data = nullptr;
};

// Sort-key layouts of a queue (the modes the scene renderer sorts by).
inline constexpr uint32_t kSortDepthFirstNearToFar = 0;
inline constexpr uint32_t kSortFarToNear = 1;
inline constexpr uint32_t kSortProgramFirstNearToFar = 2;
inline constexpr uint32_t kSortDepthTopHalfFarToNear = 5;

class DrawQueue {
 public:
  DrawQueue() = default;
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;
  ~DrawQueue() { Clear(); }

  // Appends one entry and takes over `record`.
  void Push(uint64_t sortKey, DrawItem* record, void* data);
  // Removes entries [first, end): later entries move down, every removed
  // record goes to its Release. Out-of-range bounds are clamped.
  void Erase(size_t first, size_t end);
  void Clear() { Erase(0, entries.size()); }
  // Room for at least `count` entries, keeping those present.
  void Reserve(size_t count);
  size_t Size() const { return entries.size(); }

  uint64_t word0 = 0;
  uint32_t slot = 0;
  uint32_t sortMode = kSortProgramFirstNearToFar;
  std::vector<DrawQueueEntry> entries;
  uint64_t word1 = 0;
};

// A constructor override: the four main slots of one pass kind take another
// sort mode and every queue of that kind reserves `reserve` entries.
struct DrawQueueOverride {
  uint32_t passKind = 0;
  uint64_t reserve = 0;
  uint32_t sortMode = 0;
};

class DrawQueueTable {
 public:
  static constexpr uint32_t kPassKinds = 9;
  static constexpr uint32_t kSlots = 10;
  static constexpr uint32_t kQueueCount = kPassKinds * kSlots;
  static constexpr uint32_t kDefaultSortModes[kSlots] = {2, 2, 1, 1, 2, 2, 2, 5, 2, 2};
  // Slots that an override re-sorts: opaque, alpha-tested and the two after
  // the sky box; the blended, sky-box and special slots keep their modes.
  static constexpr uint32_t kOverriddenSlots[4] = {0, 1, 4, 5};

  DrawQueueTable() = default;
  DrawQueueTable(const DrawQueueTable&) = delete;
  DrawQueueTable& operator=(const DrawQueueTable&) = delete;
  virtual ~DrawQueueTable() = default;

  void Init(void* tableOwner, const DrawQueueOverride* overrides, size_t overrideCount, size_t reserve,
            void* drawState);
  void Init(void* tableOwner, const std::vector<DrawQueueOverride>& overrides, size_t reserve, void* drawState) {
    Init(tableOwner, overrides.data(), overrides.size(), reserve, drawState);
  }

  DrawQueue& Queue(uint32_t passKind, uint32_t slot);
  const DrawQueue& Queue(uint32_t passKind, uint32_t slot) const;
  // Files one record into queue (passKind, slot).
  void Push(uint32_t passKind, uint32_t slot, uint64_t sortKey, DrawItem* record, void* data = nullptr) {
    Queue(passKind, slot).Push(sortKey, record, data);
  }
  // Empties every queue (records released), keeping the storage.
  void ClearQueues();

  void* owner = nullptr;
  std::vector<const void*> objectReferences;
  DrawQueue queues[kQueueCount];
  void* sharedDrawState = nullptr;
};

// The overrides of the two tables of a scene instance and of a sprite's table.
inline constexpr DrawQueueOverride kSceneFirstTableOverrides[] = {
    {0, 768, 0}, {1, 768, 2}, {5, 256, 2}, {6, 16, 2}};
inline constexpr DrawQueueOverride kSceneSecondTableOverrides[] = {
    {2, 1024, 0}, {8, 256, 0}, {3, 1024, 2}, {4, 384, 2}, {7, 256, 5}};
inline constexpr DrawQueueOverride kSpriteTableOverrides[] = {{3, 16, 2}};
inline constexpr size_t kSceneTableObjectReserve = 2048;
inline constexpr size_t kSceneRecordArraySize = 256;

// The queue part of a scene instance: its two tables and its two arrays of
// zero-filled records of `recordSize` bytes each.
struct SceneQueueTables {
  DrawQueueTable first;
  DrawQueueTable second;
  std::vector<uint8_t> recordArrays[2];

  void InitQueues(void* tableOwner, void* drawState, size_t recordSize);
};

}  // namespace hlx
