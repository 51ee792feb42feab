/*
 * Decides which map squares need their environment captured and reuses earlier results where it
 * can. QueueSquare looks in the cache first and queues six face entries only on a miss;
 * StoreResult fills that cache. A result counts only when hash, square and source object agree, so
 * replacing source sets older results aside without deleting them. RequestRefresh raises
 * countdown, and while that is nonzero QueueSquare ignores requests.
 */
#include "world/update/EnvironmentProbeQueue.h"

#include <cstring>

#include "scene/mapsquare/MapReadiness.h"
#include "world/update/MapCellGrid.h"

namespace hlx {

namespace {

uint64_t CombineProbeHash(uint64_t h, uint64_t v) { return h ^ ((h >> 2) + v + (h << 6) + 0x9e3779b9ull); }

// Hashes the exact bit pattern, so 0.0 and -0.0 give different values although they compare equal.
uint64_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

// Each step mixes in the running hash, so the order of the fields matters and moving a line
// changes the result.
uint64_t ProbeSourceSet::ContentHash(const EnvironmentRecord& r) {
  uint64_t h = 0;
  const auto i = [&h](int64_t v) { h = CombineProbeHash(h, static_cast<uint64_t>(v)); };
  const auto f = [&h](float v) { h = CombineProbeHash(h, FloatBits(v)); };
  i(r.sunColour);
  for (float v : r.lightVector) f(v);
  for (float v : r.lightFactors) f(v);
  f(r.lightExtra);
  i(r.fogEnabled);
  i(r.fogColour);
  i(r.fogStart);
  f(r.fogEnd);
  f(r.fogDensity);
  f(r.fogExponent);
  f(r.fogExtra);
  i(r.scatteringEnabled);
  for (float v : r.scatteringParameters) f(v);
  for (float v : r.scatteringTint) f(v);
  for (float v : r.outscatteringAmount) f(v);
  for (float v : r.inscatteringAmount) f(v);
  for (float v : r.values8) f(v);
  for (float v : r.colourA) f(v);
  for (float v : r.colourB) f(v);
  i(r.flagC);
  i(r.countC);
  for (const FloatTransition& t : r.timed) {
    i(static_cast<int64_t>(t.startTime));
    f(t.startValue);
    i(static_cast<int64_t>(t.endTime));
    f(t.endValue);
  }
  i(r.flagD);
  for (float v : r.triple) f(v);
  i(r.idA);
  i(r.idB);
  i(r.flagE);
  f(r.factorE);
  for (const EnvironmentPair& p : r.pairList) {
    i(p.id);
    f(p.value);
  }
  return h;
}

SharedRef<ProbeSourceSet> ProbeSourceSet::Make(const SharedRef<EnvironmentRecord>& record) {
  SharedRef<ProbeSourceSet> set = MakeShared<ProbeSourceSet>();
  set->record = record;
  set->contentHash = record ? ContentHash(*record) : 0;
  return set;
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
  // Both halves go through uint32_t so that a negative x cannot spill sign bits into y: x 3, y 2
  // gives 0x200000003.
  const uint64_t square = (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
  for (const ProbeResult& result : cache) {
    if (result.hash != hash || result.square != square || result.source.get() != held.get()) continue;
    MapSquareNode* node = cells_.GetCell(x, y).node.get();
    if (node != nullptr && node->ground) {
      node->ambient.StartBlend(nowMs, result.values, kBlendMs);
    }
    return;
  }
  // A square with any face still queued is not added again.
  for (const ProbeQueueEntry& entry : queue) {
    if (entry.x == x && entry.y == y) return;
  }
  for (int32_t i = 0; i < 6; ++i) queue.push_back(ProbeQueueEntry{x, y, kFirstFace + i});
}

void EnvironmentProbeManager::StoreResult(const ProbeResult& result) {
  // Dropping the matching entry first keeps one result per key and moves a refreshed one to the
  // back, where it is evicted last.
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->hash == result.hash && it->square == result.square && it->source.get() == result.source.get()) {
      cache.erase(it);
      break;
    }
  }
  if (cache.size() >= kCacheCapacity) cache.pop_front();
  cache.push_back(result);
}

void EnvironmentProbeManager::StartCycle(uint64_t nowMs) {
  if (squares_ == nullptr) {
    queue.clear();
    return;
  }
  // countdown must be 0 by now, or QueueSquare turns every square away.
  QueueLoadedSquares(*squares_, queue, [this, nowMs](int32_t x, int32_t y) { QueueSquare(x, y, nowMs); });
}

bool EnvironmentProbeManager::RequestRefresh() {
  if (RefreshPending()) return false;
  const ProbeSourceSet* current = source.get();
  // Comparing by object, not by hash, keeps the results of other sources.
  cache.remove_if([current](const ProbeResult& result) { return result.source.get() == current; });
  countdown = 1;
  refreshesRequested += 1;
  return true;
}

void EnvironmentProbeManager::Clear() {
  // source and countdown stay as they are.
  queue.clear();
  cache.clear();
}

}  // namespace hlx
