// EnvironmentProbeManager: which map squares need an environment capture
// (six cube faces each, rendered by the world view one per frame) and the
// cache of evaluated results, so that a square coming back into range takes
// its earlier result instead of being captured again.
//
// Owned by its world. The cache is bounded (kCacheCapacity nodes): the
// oldest result gives way to a new one. Main thread only; evaluation jobs
// hand their results in through StoreResult after their future is waited on.
//
// The probe source set is the environment record the world's view stands
// in (the renderer's probe step sets it each frame while irradiance
// lighting is on): its settings' hash seeds every square hash and the set
// object is the results' source identity, so a square captured under one
// environment is captured again under another.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "scene/node/AmbientTransition.h"
#include "world/mapsquare/EnvironmentRecord.h"

namespace hlx {

class LoadedSquareMap;
class MapCellGrid;

// The environment settings the probes are captured under; its content hash
// seeds the square hashes.
struct ProbeSourceSet {
  SharedRef<EnvironmentRecord> record;  // empty only in tests that set the hash themselves
  uint64_t contentHash = 0;

  // A set over a record, its hash taken from the record's settings.
  static SharedRef<ProbeSourceSet> Make(const SharedRef<EnvironmentRecord>& record);
  // The record's integer, float and flag settings folded with the
  // 0x9e3779b9 combine step: equal settings give equal hashes.
  static uint64_t ContentHash(const EnvironmentRecord& record);
};

struct ProbeQueueEntry {
  int32_t x = 0;
  int32_t y = 0;
  int32_t face = 0;  // cube-map face target 0x8515-0x851A
};

struct ProbeResult {
  uint8_t valid = 0;
  uint64_t square = 0;  // (y << 32) | x
  SharedRef<ProbeSourceSet> source;
  uint64_t hash = 0;
  AmbientLighting values{};
};

class EnvironmentProbeManager {
 public:
  static constexpr size_t kCacheCapacity = 256;
  static constexpr int32_t kFirstFace = 0x8515;
  static constexpr uint64_t kBlendMs = 750;

  // squares: the map whose loaded squares a cycle queues (its world; null:
  // a cycle queues nothing).
  EnvironmentProbeManager(MapCellGrid& cells, LoadedSquareMap* squares) : cells_(cells), squares_(squares) {}

  static uint64_t SquareHash(uint64_t seed, int32_t x, int32_t y);
  void QueueSquare(int32_t x, int32_t y, uint64_t nowMs);
  void StoreResult(const ProbeResult& result);
  // A capture cycle: the queue is emptied and every loaded square of the
  // map is queued (or takes its cached result), x then y.
  void StartCycle(uint64_t nowMs);
  // Asks for the lighting of every loaded square to be captured again: the
  // results cached under the current source are dropped (they may have been
  // captured while the sky still faded) and a cycle is due at the next
  // visit. Nothing happens while a cycle is already due (false).
  bool RequestRefresh();
  bool RefreshPending() const { return countdown != 0; }
  void Clear();

  std::vector<ProbeQueueEntry> queue;
  uint64_t countdown = 0;
  bool busy = false;
  uint64_t refreshesRequested = 0;  // diagnostics and tests
  SharedRef<ProbeSourceSet> source;  // none: no probes
  std::list<ProbeResult> cache;      // oldest first

 private:
  MapCellGrid& cells_;
  LoadedSquareMap* squares_;
};

}  // namespace hlx
