// RenderItemSlice and RenderItemCollector: the render-item collection of a
// view. The collector cuts the candidate objects into index ranges, one per
// slice, runs every slice as a task on the given thread pool and waits for
// all of them; a slice asks each object of its range to fill its render item
// for the view and appends the object's entry to its own output list when
// the object produced one. Every scene node is such an object: its item is
// the models it files and where (SceneNode::renderItem).
//
// Ownership: a slice only refers to the collector's vectors (ranges,
// candidates, records, outputs) and to the view values; all of them outlive
// the task. Bounds: a range past the end of its candidate vector is cut at
// the vector's end. Threads: each slice writes only its own output record
// and its objects' own items; the view values and the candidate lists are
// read-only while the tasks run, and the collector waits for every task's
// future before anyone reads the outputs. Filing the items into a pass's draw
// lists is the recording thread's work, done after the wait, in slice order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/Matrix.h"
#include "core/threads/ThreadPool.h"
#include "model/draw/MeshDrawFields.h"

namespace hlx {

class RenderModel;

// The query an object answers with its render item.
// What a node's render item is built for: the flag bits of the view's pass
// (SceneDrawPass) and, for a view that shows the world up to its own level,
// that level.
struct ItemPass {
  uint32_t flags = 0;
  int32_t level = 4;
};

struct RenderItemQuery {
  float view[4][4] = {};               // the world's view block
  int32_t definitionValues[4] = {};    // four values of the world's definition
  int32_t a = 0, b = 0;                // the candidate's pair (or the shared pair)
  int32_t c = 0, d = 0;                // the record's values (0 for list candidates)
  uint8_t fromList = 0;                // 1: the candidate came from the candidate list
  std::vector<uint32_t>* scratch = nullptr;  // room for kScratchEntries entries
  uint32_t passFlags = 0;              // the flag bits of the view's pass (SceneDrawPass)
  int32_t passLevel = 4;               // the level a view with its own level shows
};

// One model of a render item, placed where it is drawn.
struct RenderItemPart {
  RenderModel* model = nullptr;
  Matrix world;
  const std::vector<PartFilterEntry>* partFilter = nullptr;  // the object's own, sorted by key
  // An actor's model shades the tiles it stands on: footprint x footprint
  // tiles at footprintAt, set when the item is filed.
  bool hasFootprint = false;
  // Scenery the canopy cutout may cut around the local player (locations;
  // an actor never cuts itself).
  bool canopyCut = false;
  int32_t footprint = 0;
  float footprintAt[3] = {0.0f, 0.0f, 0.0f};
};

// What an object files for one view: its models and where they stand.
struct RenderItem {
  std::vector<RenderItemPart> parts;
  // Adds a built model; a model still building adds nothing (null).
  RenderItemPart* Add(RenderModel& model, const Matrix& world,
                      const std::vector<PartFilterEntry>* partFilter = nullptr);
};

// A scene object that can give a render item.
class RenderItemSource {
 public:
  virtual ~RenderItemSource() = default;
  // True when the object produced an item for this view. Called on a pool
  // worker while other objects fill theirs: it reads shared state (the view,
  // the world, definitions) and writes only the object's own item.
  virtual bool FillRenderItem(const RenderItemQuery& query) = 0;
};

struct RenderItemEntry {
  int32_t tag = 0;
  RenderItemSource* object = nullptr;
};

struct RenderItemRecord {
  int32_t tag = 0;
  RenderItemSource* object = nullptr;
  int32_t a = 0, b = 0, c = 0, d = 0;
};

struct RenderItemRange {
  uint64_t first = 0;
  uint64_t end = 0;
};

struct RenderItemOutput {
  std::vector<RenderItemEntry> items;
};

// The world's view values every query copies.
struct RenderItemView {
  float view[4][4] = {};
  int32_t definitionValues[4] = {};
};

class RenderItemSlice {
 public:
  static constexpr size_t kScratchEntries = 100;

  int32_t slice = 0;
  const std::vector<RenderItemRange>* ranges = nullptr;
  const std::vector<RenderItemEntry>* candidates = nullptr;  // empty or null: the records are used
  const std::vector<RenderItemRecord>* records = nullptr;
  std::vector<RenderItemOutput>* outputs = nullptr;
  const RenderItemView* world = nullptr;
  const int32_t* shared = nullptr;  // the pair (a, b) of every list candidate
  uint32_t passFlags = 0;           // handed to every query

  // Asks every object of the slice's range once; run on a pool worker.
  void Run() const;
  // The pool runs the slice where it stands (ThreadPool::Post into a group).
  void operator()() const { Run(); }
};

// The collector's working storage: the repeat-free candidate list, the
// ranges and slices of one collection and the group its slices are waited
// for in. Kept by a caller that collects every frame, so that a collection
// allocates nothing once these have grown to the views' sizes.
struct RenderItemScratch {
  std::vector<RenderItemEntry> unique;
  std::vector<std::pair<const RenderItemSource*, size_t>> byObject;  // (object, candidate index), sorted
  std::vector<uint8_t> firstListing;  // per candidate: 1 at an object's first place
  std::vector<TaskRange> taskRanges;
  std::vector<RenderItemRange> ranges;
  std::vector<RenderItemSlice> slices;
  TaskGroup group;
};

class RenderItemCollector {
 public:
  // One slice per this many candidates, at most one per worker: asking an
  // object for its item takes well under a microsecond, while posting a task
  // and waking a worker for it takes a few, so a slice shorter than this
  // costs more to hand out than it saves. Up to 32 candidates: one slice.
  static constexpr uint64_t kCandidatesPerSlice = 32;

  // The slice count for `candidates` objects on a pool of `workers`.
  static uint64_t SliceCount(uint64_t candidates, uint32_t workers);

  // Collects the items of `candidates` for the view: cuts them into
  // `slices` ranges (0: SliceCount), runs one slice per range on `pool` and
  // waits for every one; outputs[k] is then slice k's list. An object listed
  // more than once is asked once and kept at its first place, so the
  // outputs read in slice order are the same whatever the slice count. A
  // pool without workers runs the one slice on the calling thread. Answers
  // the number of slices run on the pool. `outputs` keeps the lists it
  // already had past the slices, emptied, for their storage.
  static size_t Collect(ThreadPool& pool, const std::vector<RenderItemEntry>& candidates, const RenderItemView& view,
                        uint32_t passFlags, std::vector<RenderItemOutput>& outputs, uint64_t slices = 0);
  // The same with the caller's working storage.
  static size_t Collect(ThreadPool& pool, const std::vector<RenderItemEntry>& candidates, const RenderItemView& view,
                        uint32_t passFlags, std::vector<RenderItemOutput>& outputs, RenderItemScratch& scratch,
                        uint64_t slices = 0);
};

}  // namespace hlx
