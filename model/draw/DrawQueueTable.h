// DrawQueueTable, DrawQueue, DrawQueueEntry and DrawItem: the sorted
// queues into which model and render-object submission files the render
// records of one view, and the six sort-key layouts of their entries.
//
// A table is owned by its caller: a scene instance (two tables, see
// SceneQueueTables), a render object list of the scene renderer, the
// interface model component or a sprite renderer's local table. It holds 90
// queues, kind-major: queue (k, s) is the (10 k + s)-th and serves pass kind
// k (0..8) and slot s (0..9). Every queued record is owned by its queue from
// Push until ReleaseAll, an erase or the table's destruction hands it to its
// Release slot; the data pointer of an entry is borrowed. The owner pointer
// and the shared draw state belong to the scene renderer (opaque here).
//
// Bounds: entry storage doubles when full (first allocation one entry) and is
// kept across ReleaseAll, so a frame allocates nothing once the queues have
// reached their size. Push with a kind or slot out of range releases the
// record at once instead of filing it; the other table operations ignore a
// queue out of range. Queue() asserts its indices.
//
// Threads: built on the main thread; filled, executed and released on the
// thread that records the frame; no lock.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/math/Obb.h"

namespace hlx {

class PipelineState;
class BatchDrawItem;
class ModelDrawItem;
class SkyBoxDrawRecord;
class QuadMeshDrawHost;
struct QueueDrawArguments;
struct SceneDrawContext;

// The scene renderer's side of queue execution: the draws that records hand
// over to it (its mesh draw, its sky-box draw, its quad-mesh parameters).
class DrawQueueRenderer {
 public:
  virtual ~DrawQueueRenderer() = default;
  virtual void DrawMeshRecord(const BatchDrawItem& record, const QueueDrawArguments& arguments) = 0;
  virtual void DrawSkyBoxRecord(const SkyBoxDrawRecord& record, const QueueDrawArguments& arguments) = 0;
  // The draw parameters and render context quad-mesh records draw with.
  virtual QuadMeshDrawHost& QuadMeshHost() = 0;
};

inline constexpr uint32_t kDrawPassKinds = 9;
inline constexpr uint32_t kDrawQueueSlots = 10;
// Bit of a drawable's flags word set when one of its records was executed.
inline constexpr uint32_t kDrawExecutedFlag = 8;
// Bit of a drawable's flags word that keeps its records out of the passes'
// occlusion test.
inline constexpr uint32_t kNeverOcclusionTested = 4;

// Sort-key layouts of a queue (the modes the scene renderer sorts by); see
// MakeSortKey for all six.
inline constexpr uint32_t kSortDepthFirstNearToFar = 0;
inline constexpr uint32_t kSortFarToNear = 1;
inline constexpr uint32_t kSortProgramFirstNearToFar = 2;
inline constexpr uint32_t kSortDepthTopHalfFarToNear = 5;

// What a record's Draw slot receives when its queue is executed.
struct QueueDrawArguments {
  DrawQueueRenderer* renderer = nullptr;
  PipelineState* pipelineState = nullptr;
  const float* position = nullptr;
  uint32_t passKind = 0;
  const void* bindings = nullptr;
  // What a scene pass draws with (its renderer, the frame's defines, the
  // view); defined by the scene renderer, null outside its passes.
  const SceneDrawContext* scene = nullptr;
};

// A record of one draw that a queue executes through the scene renderer:
// batch items (the meshes a model draws) go to its mesh drawer, model items
// (a model's quad meshes) to its quad-mesh host, and the renderer's own
// items (ground, water, sky, particles) draw themselves. An item lives in its
// class's pool (or the heap) until Release; one built on a stack is never
// released.
class DrawItem {
 public:
  virtual ~DrawItem() = default;
  // Back to the item's pool, or deleted when it came from the heap.
  virtual void Release() = 0;
  virtual void Draw(const QueueDrawArguments& arguments) = 0;
  // The record's world box for the passes' occlusion test; a record without
  // one answers false and is drawn untested.
  virtual bool OcclusionBounds(Obb& box) const { return false; }
  // Adds boxes that hold everything the record draws to `boxes`, finer
  // than its one box where it knows them; false (nothing added) when it
  // has no box.
  virtual bool DrawnBoxes(std::vector<Obb>& boxes) const {
    Obb box;
    if (!OcclusionBounds(box)) return false;
    boxes.push_back(box);
    return true;
  }
  // The view depth that went into the record's key (0: none); programs are
  // ordered by their records' average of it.
  virtual float SortDepth() const { return 0.0f; }
};

// One filed record.
struct DrawQueueEntry {
  uint64_t key = 0;
  DrawItem* record = nullptr;  // owned by the queue
  void* data = nullptr;            // the drawable the record was filed for
  uint32_t* dataFlags = nullptr;   // its flags word, may be null
  // The drawable's stamps, one per pass kind (kDrawPassKinds): the frame up
  // to which that pass counts it as visible without an occlusion test; may
  // be null.
  uint32_t* passStamps = nullptr;
};

class DrawQueue {
 public:
  DrawQueue() = default;
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;
  ~DrawQueue() { Clear(); }

  // Appends one entry and takes over `record`; storage doubles when full.
  void Push(uint64_t key, DrawItem* record, void* data, uint32_t* dataFlags = nullptr,
            uint32_t* passStamps = nullptr);
  // Removes entries [first, end): later entries move down, every removed
  // record goes to its Release. Out-of-range bounds are clamped.
  void Erase(size_t first, size_t end);
  // Releases every record and empties the queue, keeping its storage.
  void Clear() { Erase(0, entries.size()); }
  // Room for at least `count` entries, keeping those present.
  void Reserve(size_t count);
  size_t Size() const { return entries.size(); }

  uint64_t firstWord = 0;  // 1 once a pass re-keyed the queue; 0 after every release
  uint32_t slot = 0;
  uint32_t sortMode = kSortProgramFirstNearToFar;
  std::vector<DrawQueueEntry> entries;
  uint64_t lastWord = 0;
};

// A constructor override: slots 0, 1, 4 and 5 of one pass kind take another
// sort mode and every queue of that kind reserves `reserve` entries.
struct DrawQueueOverride {
  uint32_t passKind = 0;
  uint64_t reserve = 0;
  uint32_t sortMode = 0;
};

// The sort key of one record. Depth is rounded to the nearest integer and
// saturates at 32 bits; a depth not above 0 counts as no depth.
uint64_t MakeSortKey(uint32_t sortMode, uint8_t group, uint8_t layer, uint16_t programId, float depth);

class DrawQueueTable {
 public:
  static constexpr uint32_t kPassKinds = kDrawPassKinds;
  static constexpr uint32_t kSlots = kDrawQueueSlots;
  static constexpr uint32_t kQueueCount = kPassKinds * kSlots;
  static constexpr uint32_t kDefaultSortModes[kSlots] = {2, 2, 1, 1, 2, 2, 2, 5, 2, 2};
  // Slots that an override re-sorts: opaque, alpha-tested and the two after
  // the sky box; the blended, sky-box and special slots keep their modes.
  static constexpr uint32_t kOverriddenSlots[4] = {0, 1, 4, 5};
  static constexpr size_t kSceneObjectReserve = 2048;

  DrawQueueTable() { Init(nullptr, {}, 0); }
  DrawQueueTable(const void* tableOwner, std::span<const DrawQueueOverride> overrides, size_t reserve,
                 void* drawState = nullptr) {
    Init(tableOwner, overrides, reserve, drawState);
  }
  // Scene instances use a class derived from the scene renderer's table.
  virtual ~DrawQueueTable() { ReleaseAll(); }
  DrawQueueTable(const DrawQueueTable&) = delete;
  DrawQueueTable& operator=(const DrawQueueTable&) = delete;

  // Default modes per slot; each override, in order, sets slots 0, 1, 4 and
  // 5 of its kind and reserves room in all ten queues of the kind. Records
  // still queued are released first.
  void Init(const void* tableOwner, std::span<const DrawQueueOverride> overrides, size_t reserve,
            void* drawState = nullptr);

  DrawQueue& Queue(uint32_t kind, uint32_t slot) {
    assert(kind < kPassKinds && slot < kSlots);
    return queues[kind * kSlots + slot];
  }
  const DrawQueue& Queue(uint32_t kind, uint32_t slot) const {
    assert(kind < kPassKinds && slot < kSlots);
    return queues[kind * kSlots + slot];
  }
  uint32_t SortMode(uint32_t kind, uint32_t slot) const {
    return kind < kPassKinds && slot < kSlots ? Queue(kind, slot).sortMode : 0;
  }

  // Files one record into queue (kind, slot) and takes it over.
  void Push(uint64_t key, DrawItem* record, void* data, uint32_t* dataFlags, uint32_t slot, uint32_t kind,
            uint32_t* passStamps = nullptr);
  // Orders a queue by key; the order of equal keys is not kept.
  void SortQueue(uint32_t kind, uint32_t slot);
  // Drops entries [from, end) of a queue, releasing their records.
  void EraseFrom(uint32_t kind, uint32_t slot, size_t from);
  // Runs the Draw slot of every entry of queue (arguments.passKind, slot) in
  // order, marking each drawable executed; the entries stay queued.
  void ExecuteQueue(const QueueDrawArguments& arguments, uint32_t slot);
  // Releases every record of every queue and empties the queues; capacity,
  // slot numbers and sort modes stay.
  void ReleaseAll();
  size_t EntryCount() const;

  const void* owner = nullptr;
  std::vector<const void*> objectReferences;
  std::array<DrawQueue, kQueueCount> queues;
  void* sharedDrawState = nullptr;
};

// The overrides of the two tables of a scene instance and of a sprite's table.
inline constexpr std::array<DrawQueueOverride, 4> kSceneFirstTableOverrides = {
    {{0, 768, 0}, {1, 768, 2}, {5, 256, 2}, {6, 16, 2}}};
inline constexpr std::array<DrawQueueOverride, 5> kSceneSecondTableOverrides = {
    {{2, 1024, 0}, {8, 256, 0}, {3, 1024, 2}, {4, 384, 2}, {7, 256, 5}}};
inline constexpr std::array<DrawQueueOverride, 1> kSpriteTableOverrides = {{{3, 16, 2}}};
// The object references a sprite's table reserves.
inline constexpr size_t kSpriteObjectReserve = 16;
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
