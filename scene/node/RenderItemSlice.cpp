/*
 * Spreads a view's candidates over pool workers and gathers, slice by slice, the entries whose
 * objects filled an item. Collect empties the old outputs, drops repeats when several slices are
 * wanted, cuts the ranges and sizes the outputs, and only then hands out slices that point into
 * those vectors. None of the vectors may be resized between the first post and the end of the
 * wait, except each slice's own item list, which its worker appends to.
 */
#include "scene/node/RenderItemSlice.h"

#include <algorithm>
#include <cstring>

#include "core/threads/ThreadPool.h"
#include "model/RenderModel.h"

namespace hlx {

void RenderItemSlice::Run() const {
  if (ranges == nullptr || outputs == nullptr || world == nullptr || slice < 0) return;
  const size_t k = static_cast<size_t>(slice);
  if (k >= ranges->size() || k >= outputs->size()) return;
  // A filled candidate list wins over the records, which serve only when the list is null or
  // empty.
  const bool fromList = candidates != nullptr && !candidates->empty();
  if (!fromList && records == nullptr) return;
  const uint64_t count = fromList ? candidates->size() : records->size();
  const RenderItemRange range = (*ranges)[k];
  // With 40 candidates, a range of 30 to 50 ends at 40, and one starting at 40 or later runs no
  // step.
  const uint64_t end = std::min(range.end, count);

  std::vector<uint32_t> scratch;
  scratch.reserve(kScratchEntries);
  std::vector<RenderItemEntry>& out = (*outputs)[k].items;
  for (uint64_t i = range.first; i < end; ++i) {
    RenderItemEntry entry;
    RenderItemQuery query;
    std::memcpy(query.view, world->view, sizeof query.view);
    std::memcpy(query.definitionValues, world->definitionValues, sizeof query.definitionValues);
    query.scratch = &scratch;
    query.passFlags = passFlags;
    if (fromList) {
      entry = (*candidates)[i];
      query.a = shared != nullptr ? shared[0] : 0;
      query.b = shared != nullptr ? shared[1] : 0;
      query.fromList = 1;
    } else {
      const RenderItemRecord& r = (*records)[i];
      entry = {r.tag, r.object};
      query.a = r.a;
      query.b = r.b;
      query.c = r.c;
      query.d = r.d;
    }
    if (entry.object == nullptr) continue;
    // An object listed twice is asked once: the second finds its entry.
    const bool known = std::any_of(out.begin(), out.end(),
                                   [&](const RenderItemEntry& e) { return e.object == entry.object; });
    if (known) continue;
    if (entry.object->FillRenderItem(query)) out.push_back(entry);
  }
}

// Accepts a model at build stage 4 only. The returned pointer reaches into `parts`, so a later Add
// may move the storage and leave it dangling: set the part's other fields first. The model and the
// filter are kept by pointer and must outlive the item.
RenderItemPart* RenderItem::Add(RenderModel& model, const Matrix& world,
                                const std::vector<PartFilterEntry>* partFilter) {
  if (model.buildStage != 4) return nullptr;
  RenderItemPart& part = parts.emplace_back();
  part.model = &model;
  part.world = world;
  part.partFilter = partFilter;
  return &part;
}

uint64_t RenderItemCollector::SliceCount(uint64_t candidates, uint32_t workers) {
  // Answered before the clamp, whose upper bound must not be below its lower bound of 1.
  if (workers == 0) return 1;
  // Rounds up: 33 candidates want 2 slices, and 100 want 4 but get 3 on three workers. No
  // candidates still give 1.
  const uint64_t wanted = (candidates + kCandidatesPerSlice - 1) / kCandidatesPerSlice;
  return std::clamp<uint64_t>(wanted, 1, workers);
}

size_t RenderItemCollector::Collect(ThreadPool& pool, const std::vector<RenderItemEntry>& candidates,
                                    const RenderItemView& view, uint32_t passFlags,
                                    std::vector<RenderItemOutput>& outputs, uint64_t slices) {
  // A local scratch is enough, because the call below returns only after its slices have finished.
  RenderItemScratch scratch;
  return Collect(pool, candidates, view, passFlags, outputs, scratch, slices);
}

size_t RenderItemCollector::Collect(ThreadPool& pool, const std::vector<RenderItemEntry>& candidates,
                                    const RenderItemView& view, uint32_t passFlags,
                                    std::vector<RenderItemOutput>& outputs, RenderItemScratch& scratch,
                                    uint64_t slices) {
  // Lists past this view's slices are emptied as well, and before the early return, so no entries
  // of an earlier view remain.
  for (RenderItemOutput& output : outputs) output.items.clear();
  if (candidates.empty()) return 0;
  const uint32_t workers = pool.WorkerCount();
  if (slices == 0) slices = SliceCount(candidates.size(), workers);
  // Overrides a count given by the caller: without workers there is one slice, whose own check
  // handles repeats, so the pass below is skipped.
  if (workers == 0) slices = 1;

  // A slice finds a repeated object in its own output only: an object listed
  // in two ranges would be asked by two workers at once, each writing its
  // item. Such lists are cut without the repeats, each object kept at its
  // first place (found by sorting the listings by object, then by place).
  const std::vector<RenderItemEntry>* list = &candidates;
  if (slices > 1) {
    std::vector<std::pair<const RenderItemSource*, size_t>>& byObject = scratch.byObject;
    byObject.clear();
    for (size_t i = 0; i < candidates.size(); ++i) byObject.emplace_back(candidates[i].object, i);
    std::sort(byObject.begin(), byObject.end());
    const bool repeats = std::adjacent_find(byObject.begin(), byObject.end(), [](const auto& a, const auto& b) {
                           return a.first == b.first;
                         }) != byObject.end();
    if (repeats) {
      scratch.firstListing.assign(candidates.size(), 0);
      // The first pair of each object's run holds its lowest index. For the listing A, B, A, with
      // A sorting before B, the pairs are (A,0), (A,2), (B,1), the marks become 1, 1, 0 and the
      // list is cut to A, B in its original order.
      for (size_t k = 0; k < byObject.size(); ++k) {
        if (k == 0 || byObject[k].first != byObject[k - 1].first) scratch.firstListing[byObject[k].second] = 1;
      }
      scratch.unique.clear();
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (scratch.firstListing[i] != 0) scratch.unique.push_back(candidates[i]);
      }
      list = &scratch.unique;
    }
  }

  std::vector<RenderItemRange>& ranges = scratch.ranges;
  ranges.clear();
  if (workers == 0) {
    ranges.push_back(RenderItemRange{0, list->size()});
  } else {
    // Cut by the length of the chosen list, which may be shorter than `candidates`; the ranges
    // index that list.
    pool.Partition(list->size(), slices, scratch.taskRanges);
    for (const TaskRange& r : scratch.taskRanges) ranges.push_back(RenderItemRange{r.first, r.end});
  }
  // Grown before any slice runs, since a slice numbered past the outputs does nothing. It never
  // shrinks, which keeps the lists' storage.
  if (outputs.size() < ranges.size()) outputs.resize(ranges.size());
  std::vector<RenderItemSlice>& tasks = scratch.slices;
  // Sized once, ahead of the posts: the pool runs each slice in place, so its address must hold
  // until the wait ends.
  tasks.resize(ranges.size());
  for (size_t k = 0; k < tasks.size(); ++k) {
    RenderItemSlice& task = tasks[k];
    task = RenderItemSlice{};
    task.slice = static_cast<int32_t>(k);
    task.ranges = &ranges;
    task.candidates = list;
    task.outputs = &outputs;
    task.world = &view;
    task.passFlags = passFlags;
  }
  if (workers == 0) {
    tasks[0].Run();
    // The slice ran on the calling thread, so the count of pool slices is 0 although outputs[0] is
    // filled.
    return 0;
  }
  for (RenderItemSlice& task : tasks) pool.Post(scratch.group, task, "RenderItemSlice");
  // Every task refers to this frame's vectors: all of them finish before a
  // failure of one is passed on.
  scratch.group.Wait();
  return tasks.size();
}

}  // namespace hlx
