#include "scene/node/RenderItemSlice.h"

#include <algorithm>
#include <cstring>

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
    query.pass = pass;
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

}  // namespace hlx
