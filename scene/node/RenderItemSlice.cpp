#include "scene/node/RenderItemSlice.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <unordered_set>

#include "core/threads/ThreadPool.h"
#include "model/RenderModel.h"

namespace hlx {

void RenderItemSlice::Run() const {
  if (ranges == nullptr || outputs == nullptr || world == nullptr || slice < 0) return;
  const size_t k = static_cast<size_t>(slice);
  if (k >= ranges->size() || k >= outputs->size()) return;
  const bool fromList = candidates != nullptr && !candidates->empty();
  if (!fromList && records == nullptr) return;
  const uint64_t count = fromList ? candidates->size() : records->size();
  const RenderItemRange range = (*ranges)[k];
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
  if (workers == 0) return 1;
  const uint64_t wanted = (candidates + kCandidatesPerSlice - 1) / kCandidatesPerSlice;
  return std::clamp<uint64_t>(wanted, 1, workers);
}

size_t RenderItemCollector::Collect(ThreadPool& pool, const std::vector<RenderItemEntry>& candidates,
                                    const RenderItemView& view, uint32_t passFlags,
                                    std::vector<RenderItemOutput>& outputs, uint64_t slices) {
  outputs.clear();
  if (candidates.empty()) return 0;
  const uint32_t workers = pool.WorkerCount();
  if (slices == 0) slices = SliceCount(candidates.size(), workers);
  if (workers == 0) slices = 1;

  // A slice finds a repeated object in its own output only: an object listed
  // in two ranges would be asked by two workers at once, each writing its
  // item. Such lists are cut without the repeats.
  const std::vector<RenderItemEntry>* list = &candidates;
  std::vector<RenderItemEntry> unique;
  if (slices > 1) {
    std::unordered_set<const RenderItemSource*> seen;
    seen.reserve(candidates.size());
    for (const RenderItemEntry& e : candidates) seen.insert(e.object);
    if (seen.size() < candidates.size()) {
      seen.clear();
      unique.reserve(candidates.size());
      for (const RenderItemEntry& e : candidates) {
        if (seen.insert(e.object).second) unique.push_back(e);
      }
      list = &unique;
    }
  }

  std::vector<RenderItemRange> ranges;
  if (workers == 0) {
    ranges.push_back(RenderItemRange{0, list->size()});
  } else {
    for (const TaskRange& r : pool.Partition(list->size(), slices)) ranges.push_back(RenderItemRange{r.first, r.end});
  }
  outputs.resize(ranges.size());
  std::vector<RenderItemSlice> tasks(ranges.size());
  for (size_t k = 0; k < tasks.size(); ++k) {
    RenderItemSlice& task = tasks[k];
    task.slice = static_cast<int32_t>(k);
    task.ranges = &ranges;
    task.candidates = list;
    task.outputs = &outputs;
    task.world = &view;
    task.passFlags = passFlags;
  }
  if (workers == 0) {
    tasks[0].Run();
    return 0;
  }
  std::vector<std::future<void>> done;
  done.reserve(tasks.size());
  for (const RenderItemSlice& task : tasks) {
    done.push_back(pool.Post([&task] { task.Run(); }, "RenderItemSlice"));
  }
  // Every task refers to this frame's vectors: all of them finish before a
  // failure of one is passed on.
  for (std::future<void>& f : done) f.wait();
  for (std::future<void>& f : done) f.get();
  return tasks.size();
}

}  // namespace hlx
