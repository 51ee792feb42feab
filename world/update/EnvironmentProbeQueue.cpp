#include "world/update/EnvironmentProbeQueue.h"

#include "world/update/MapCellGrid.h"

namespace hlx {

AmbientLighting AmbientTransition::ValueAt(uint64_t timeMs) const {
  if (timeMs >= endMs || endMs <= startMs) return to;
  if (timeMs <= startMs) return from;
  const float t = static_cast<float>(timeMs - startMs) / static_cast<float>(endMs - startMs);
  AmbientLighting out{};
  for (size_t i = 0; i < 7; ++i) {
    for (size_t j = 0; j < 4; ++j) out.vectors[i][j] = from.vectors[i][j] + (to.vectors[i][j] - from.vectors[i][j]) * t;
  }
  return out;
}

uint64_t EnvironmentProbeManager::SquareHash(uint64_t h, int32_t x, int32_t y) {
  h ^= (h >> 2) + static_cast<uint32_t>(x) + (h << 6) + 0x9e3779b9ull;
  h ^= (h >> 2) + static_cast<uint32_t>(y) + (h << 6) + 0x9e3779b9ull;
  return h;
}

void EnvironmentProbeManager::QueueSquare(int32_t x, int32_t y, uint64_t nowMs) {
  if (busy || countdown != 0 || !source) return;
  const SharedRef<ProbeSourceSet> held = source;
  const uint64_t hash = SquareHash(held->contentHash, x, y);
  const uint64_t square = (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
  for (const ProbeResult& result : cache) {
    if (result.hash != hash || result.square != square || result.source.get() != held.get()) continue;
    MapSquareNode* node = cells_.GetCell(x, y).node.get();
    if (node != nullptr && node->ground) {
      AmbientTransition& transition = node->ambient;
      transition.from = transition.ValueAt(nowMs);
      transition.startMs = nowMs;
      transition.to = result.values;
      transition.endMs = nowMs + kBlendMs;
    }
    return;
  }
  for (const ProbeQueueEntry& entry : queue) {
    if (entry.x == x && entry.y == y) return;
  }
  for (int32_t i = 0; i < 6; ++i) queue.push_back(ProbeQueueEntry{x, y, kFirstFace + i});
}

void EnvironmentProbeManager::StoreResult(const ProbeResult& result) {
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->hash == result.hash && it->square == result.square && it->source.get() == result.source.get()) {
      cache.erase(it);
      break;
    }
  }
  if (cache.size() >= kCacheCapacity) cache.pop_front();
  cache.push_back(result);
}

void EnvironmentProbeManager::Clear() {
  queue.clear();
  cache.clear();
}

}  // namespace hlx
