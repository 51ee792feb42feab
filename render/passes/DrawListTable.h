// DrawListTable, SceneDrawRecord and the sort keys of draw entries: the
// per-pass lists a frame's renderables submit draw records into and the
// passes sort and draw.
//
// Nine blocks (pass ids 0 to 8) of ten sub-lists. A sub-list has a sort kind
// (0 to 5, configured by the renderer), a prepared flag and entries {64-bit
// key, owned record, owner}. The table owns the records: Reset releases each
// into its pool and empties every sub-list. Owners are borrowed; each keeps
// a flags word and one frame stamp per pass id. Main thread only (the table
// and the owners' words are not locked).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/culling/OcclusionCuller.h"

namespace hlx {

class EffectDefineSet;
class PipelineState;
class SceneRenderer;
struct RenderView;

// The header every object that submits draw records carries.
struct DrawListOwner {
  static constexpr uint32_t kPassStamps = 9;
  uint32_t flags = 0;  // bit 2: never occlusion-tested; bit 3: drawn
  uint32_t passStamps[kPassStamps] = {};  // per pass id: visible up to this frame
};

// A pooled draw record. Release hands it back to its pool (or frees it when
// it came from the heap); Draw records its GPU work.
class SceneDrawRecord {
 public:
  static constexpr uint32_t kNeverTested = 4;

  virtual ~SceneDrawRecord() = default;
  virtual void Release() = 0;
  virtual void Draw(SceneRenderer* renderer, PipelineState& state, RenderView& view, int32_t passId,
                    EffectDefineSet* defines) = 0;

  OcclusionBox bounds;  // oriented box: centre, half extents, unit axes
  uint32_t flags = 0;   // a copy of the owner's flags word
  float depth = 0.0f;   // the view depth that went into the key
};

struct DrawRecordRelease {
  void operator()(SceneDrawRecord* record) const {
    if (record != nullptr) record->Release();
  }
};
using DrawRecordHandle = std::unique_ptr<SceneDrawRecord, DrawRecordRelease>;

struct DrawListEntry {
  uint64_t key = 0;
  DrawRecordHandle record;
  DrawListOwner* owner = nullptr;
};

struct DrawSubList {
  int32_t prepared = 0;
  int32_t sortKind = 0;
  std::vector<DrawListEntry> entries;
};

class DrawListTable {
 public:
  static constexpr uint32_t kBlocks = 9;
  static constexpr uint32_t kSubLists = 10;

  DrawListTable() = default;
  DrawListTable(const DrawListTable&) = delete;
  DrawListTable& operator=(const DrawListTable&) = delete;

  // Appends an entry and takes the record over; a pass id or sub-list
  // outside the table releases the record at once.
  void Add(uint64_t key, DrawRecordHandle record, DrawListOwner* owner, uint32_t subList, uint32_t passId);
  // Releases every record, empties every sub-list, clears prepared.
  void Reset();
  // Sets the sort kind of one sub-list (ignored outside the table).
  void SetSortKind(uint32_t passId, uint32_t subList, int32_t kind);
  // Null outside the table.
  DrawSubList* SubList(uint32_t passId, uint32_t subList);
  // Entries of the ten sub-lists of one pass id (0 outside the table).
  size_t CountForPass(uint32_t passId) const;

 private:
  DrawSubList lists_[kBlocks * kSubLists];
};

// The six key layouts, by sort kind (P priority, G the program's 16-bit sort
// id; the depth enters as d = round(depth) or its complement N):
//   0  P<<56 | d<<24 | 0xFF<<16 | G       1  P<<56 | N<<24 | G
//   2  P<<56 | G<<40 | d32<<8 | 0xFF      3  P<<56 | G<<40 | N<<8
//   4  d<<32 | P<<24 | 0xFF<<16 | G       5  N<<32 | P<<24 | G
// Any other kind gives 0. Kinds 0, 2 and 4 draw near to far; 1, 3 and 5 far
// to near.
uint64_t ComposeSortKey(int32_t sortKind, uint8_t priority, float depth, uint16_t programSortId);

}  // namespace hlx

namespace hlx {

// The process-wide 16-bit counter of program sort ids: every program takes
// the next value when it is made; per-program tables are sized by Count.
uint16_t NextProgramSortId();
uint32_t ProgramSortIdCount();

}  // namespace hlx
