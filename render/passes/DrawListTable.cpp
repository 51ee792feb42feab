#include "render/passes/DrawListTable.h"

#include <atomic>

namespace hlx {

void DrawListTable::Add(uint64_t key, DrawRecordHandle record, DrawListOwner* owner, uint32_t subList,
                        uint32_t passId) {
  DrawSubList* list = SubList(passId, subList);
  if (list == nullptr) return;  // the handle releases the record
  list->entries.push_back(DrawListEntry{key, std::move(record), owner});
}

void DrawListTable::Reset() {
  for (DrawSubList& list : lists_) {
    list.entries.clear();
    list.prepared = 0;
  }
}

void DrawListTable::SetSortKind(uint32_t passId, uint32_t subList, int32_t kind) {
  if (DrawSubList* list = SubList(passId, subList)) list->sortKind = kind;
}

DrawSubList* DrawListTable::SubList(uint32_t passId, uint32_t subList) {
  if (passId >= kBlocks || subList >= kSubLists) return nullptr;
  return &lists_[passId * kSubLists + subList];
}

size_t DrawListTable::CountForPass(uint32_t passId) const {
  if (passId >= kBlocks) return 0;
  size_t count = 0;
  for (uint32_t i = 0; i < kSubLists; ++i) count += lists_[passId * kSubLists + i].entries.size();
  return count;
}

uint64_t ComposeSortKey(int32_t sortKind, uint8_t priority, float depth, uint16_t programSortId) {
  // Depths stay below 2^32; larger (or not-a-number) depths are held there so
  // that the conversion is defined.
  uint64_t d = 0;
  if (depth > 0.0f) {
    const double rounded = static_cast<double>(depth) + 0.5;
    d = rounded < 4294967295.0 ? static_cast<uint64_t>(rounded) : 0xFFFFFFFFull;
  }
  const uint64_t d32 = d & 0xFFFFFFFFull;
  const uint64_t n = 0xFFFFFFFFull - d;
  const uint64_t p = priority;
  const uint64_t g = programSortId;
  switch (sortKind) {
    case 0: return p << 56 | d << 24 | 0xFFull << 16 | g;
    case 1: return p << 56 | n << 24 | g;
    case 2: return p << 56 | g << 40 | d32 << 8 | 0xFF;
    case 3: return p << 56 | g << 40 | n << 8;
    case 4: return d << 32 | p << 24 | 0xFFull << 16 | g;
    case 5: return n << 32 | p << 24 | g;
    default: return 0;
  }
}

}  // namespace hlx

namespace hlx {
namespace {
std::atomic<uint16_t> gProgramSortIds{0};
}  // namespace

uint16_t NextProgramSortId() { return gProgramSortIds.fetch_add(1); }
uint32_t ProgramSortIdCount() { return gProgramSortIds.load(); }

}  // namespace hlx
