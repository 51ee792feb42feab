// DrawQueueTable, DrawQueue, DrawQueueEntry and RenderRecord: the sorted
// queues into which model and render-object submission files the records of
// one view, and the six sort-key layouts of their entries.
//
// A table is owned by its caller (a render object list of the scene renderer,
// a sprite renderer's local table). It holds 90 queues, queue (k, s) serving
// pass kind k (0..8) and slot s (0..9). Every queued record is owned by its
// queue from Push until ReleaseAll (or an erase) hands it to its Release
// slot; the data pointer of an entry is borrowed. Entry storage doubles when
// full and is kept across ReleaseAll, so a frame allocates nothing once the
// queues have reached their size. Push with a kind or slot out of range
// releases the record at once instead of filing it.
//
// Threads: filled, executed and released on the thread that records the
// frame; no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hlx {

class PipelineState;
class MeshRenderRecord;
class QuadMeshRenderRecord;
class SkyBoxDrawRecord;
class QuadMeshDrawHost;
struct QueueDrawArguments;

// The scene renderer's side of queue execution: the draws that records hand
// over to it (its mesh draw, its sky-box draw, its quad-mesh parameters).
class DrawQueueRenderer {
 public:
  virtual ~DrawQueueRenderer() = default;
  virtual void DrawMeshRecord(const MeshRenderRecord& record, const QueueDrawArguments& arguments) = 0;
  virtual void DrawSkyBoxRecord(const SkyBoxDrawRecord& record, const QueueDrawArguments& arguments) = 0;
  // The draw parameters and render context quad-mesh records draw with.
  virtual QuadMeshDrawHost& QuadMeshHost() = 0;
};

inline constexpr uint32_t kDrawPassKinds = 9;
inline constexpr uint32_t kDrawQueueSlots = 10;
// Bit of a drawable's flags word set when one of its records was executed.
inline constexpr uint32_t kDrawExecutedFlag = 8;

// What a record's Draw slot receives when its queue is executed.
struct QueueDrawArguments {
  DrawQueueRenderer* renderer = nullptr;
  PipelineState* pipelineState = nullptr;
  const float* position = nullptr;
  uint32_t passKind = 0;
  const void* bindings = nullptr;
};

class RenderRecord {
 public:
  virtual ~RenderRecord() = default;
  // Back to the record's pool, or deleted when it came from the heap.
  virtual void Release() = 0;
  virtual void Draw(const QueueDrawArguments& arguments) = 0;
};

struct DrawQueueEntry {
  uint64_t key = 0;
  RenderRecord* record = nullptr;  // owned by the queue
  void* data = nullptr;            // the drawable the record was filed for
  uint32_t* dataFlags = nullptr;   // its flags word, may be null
};

struct DrawQueue {
  uint64_t firstWord = 0;
  uint32_t slot = 0;
  uint32_t sortMode = 2;
  std::vector<DrawQueueEntry> entries;
};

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
  static constexpr uint32_t kDefaultSortModes[kDrawQueueSlots] = {2, 2, 1, 1, 2, 2, 2, 5, 2, 2};
  static constexpr size_t kSceneObjectReserve = 2048;

  DrawQueueTable() { Init(nullptr, {}, 0); }
  DrawQueueTable(const void* owner, std::span<const DrawQueueOverride> overrides, size_t reserve) {
    Init(owner, overrides, reserve);
  }
  ~DrawQueueTable() { ReleaseAll(); }
  DrawQueueTable(const DrawQueueTable&) = delete;
  DrawQueueTable& operator=(const DrawQueueTable&) = delete;

  // Default modes per slot; each override sets slots 0, 1, 4 and 5 of its
  // kind and reserves room in all ten queues of the kind.
  void Init(const void* owner, std::span<const DrawQueueOverride> overrides, size_t reserve);

  DrawQueue& Queue(uint32_t kind, uint32_t slot) { return queues_[kind * kDrawQueueSlots + slot]; }
  const DrawQueue& Queue(uint32_t kind, uint32_t slot) const { return queues_[kind * kDrawQueueSlots + slot]; }
  uint32_t SortMode(uint32_t kind, uint32_t slot) const {
    return kind < kDrawPassKinds && slot < kDrawQueueSlots ? Queue(kind, slot).sortMode : 0;
  }

  void Push(uint64_t key, RenderRecord* record, void* data, uint32_t* dataFlags, uint32_t slot, uint32_t kind);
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
  const void* sharedDrawState = nullptr;

 private:
  std::array<DrawQueue, kDrawPassKinds * kDrawQueueSlots> queues_;
};

// The two tables of a scene instance.
extern const std::array<DrawQueueOverride, 4> kSceneFirstTableOverrides;
extern const std::array<DrawQueueOverride, 5> kSceneSecondTableOverrides;

}  // namespace hlx
