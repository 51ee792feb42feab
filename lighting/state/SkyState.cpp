#include "lighting/state/SkyState.h"

#include <algorithm>

#include "model/RenderModel.h"

namespace hlx {
namespace {

// Progress of a fade at `now`, from 0 at start to 1 at end.
double Progress(uint64_t start, uint64_t end, uint64_t now) {
  if (end <= start) return 1.0;
  if (now <= start) return 0.0;
  if (now >= end) return 1.0;
  return static_cast<double>(now - start) / static_cast<double>(end - start);
}

// now - duration x fraction, kept at 0 or later.
uint64_t StartBack(uint64_t now, uint64_t duration, double fraction) {
  const double back = static_cast<double>(duration) * fraction;
  const uint64_t offset = static_cast<uint64_t>(back);
  return offset >= now ? 0 : now - offset;
}

}  // namespace

void MeshOrder::Build(const RenderModel* model) {
  if (model == nullptr) {
    entries.clear();
    return;
  }
  const size_t count = std::min<size_t>(model->meshes.size(), 255);
  entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const auto& mesh = model->meshes[i];
    MeshOrderEntry& entry = entries[i];
    entry.mesh = static_cast<uint8_t>(i);
    entry.key = (mesh && !mesh->drawRecords.empty()) ? static_cast<int32_t>(mesh->drawRecords.front().drawByte) : -1;
  }
  std::sort(entries.begin(), entries.end(),
            [](const MeshOrderEntry& a, const MeshOrderEntry& b) { return a.key < b.key; });
}

void SkyState::SetModel(std::shared_ptr<RenderModel> model, uint64_t duration, uint64_t now) {
  pendingId = -1;
  pendingDuration = 0;
  if (duration == 0) {
    previous = std::move(model);
    next.reset();
    start = end = 0;
  } else if (model == next) {
    if (start == end) {
      lastChange = now;
      start = now;
    } else if (now >= end) {
      lastChange = now;
      start = now - std::min(now, duration);  // the fade stays complete
    } else {
      const double f = Progress(start, end, now);
      lastChange = now;
      start = now;
      if (f > 0.0) start = StartBack(now, duration, f);  // the fade keeps its progress
    }
    end = start + duration;
  } else {
    // A sky that has faded to nothing shows nothing: the model it faded
    // out from must not come back under the next one.
    if (!next && start != end && now >= end) previous.reset();
    double remaining = 0.0;
    if (next) {
      if (model == previous) {
        if (start == end) {
          remaining = 1.0;
        } else if (now < end) {
          remaining = 1.0 - Progress(start, end, now);
        }
      }
      previous = next;
    }
    next = std::move(model);
    lastChange = now;
    start = now;
    if (remaining > 0.0) start = StartBack(now, duration, remaining);
    end = start + duration;
  }
  previousOrder.Build(previous.get());
  nextOrder.Build(next.get());
}

float SkyState::FadeFactor(uint64_t now) const { return static_cast<float>(Progress(start, end, now)); }

}  // namespace hlx
