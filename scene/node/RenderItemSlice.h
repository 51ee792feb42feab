// RenderItemSlice: the body of one task of the render-item collection. The
// scene renderer cuts its candidate objects into index ranges, one per
// slice, and runs the slices; a slice asks each object of its range to fill
// a render item for the current view and appends the object's entry to its
// own output list when the object produced one. Every scene node is such an
// object: its item is the draw records it files into the query's pass, so
// the view's visible nodes are submitted through a slice (a node listed
// twice files its records once).
//
// Ownership: a slice only refers to the renderer's vectors (ranges,
// candidates, records, outputs) and to the view values; all of them outlive
// the task. Bounds: a range past the end of its candidate vector is cut at
// the vector's end. Threads: each slice writes only its own output record;
// everything else is read-only while the tasks run, and the renderer waits
// for every task's future before it reads the outputs. Objects that file
// into a pass's draw lists (scene nodes) do so on the frame-recording
// thread: such a collection runs its slices there, one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

struct SceneDrawPass;

// The query an object answers with its render item.
struct RenderItemQuery {
  float view[4][4] = {};               // the world's view block
  int32_t definitionValues[4] = {};    // four values of the world's definition
  int32_t a = 0, b = 0;                // the candidate's pair (or the shared pair)
  int32_t c = 0, d = 0;                // the record's values (0 for list candidates)
  uint8_t fromList = 0;                // 1: the candidate came from the candidate list
  std::vector<uint32_t>* scratch = nullptr;  // room for kScratchEntries entries
  // Where a drawing object files its item (null: nothing is drawn).
  const SceneDrawPass* pass = nullptr;
};

// A scene object that can give a render item.
class RenderItemSource {
 public:
  virtual ~RenderItemSource() = default;
  // True when the object produced an item for this view.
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
  const SceneDrawPass* pass = nullptr;  // handed to every query

  // Asks every object of the slice's range once; run on a pool worker.
  void Run() const;
};

}  // namespace hlx
