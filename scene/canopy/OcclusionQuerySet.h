// OcclusionQuerySet and OcclusionQueryPool: the GPU occlusion queries that
// count how many pixels of the local player's character pass the depth
// test, and the renderer's pool of reusable query sets.
//
// A set holds records; each record has up to four GL query names, the last
// sample count and whether it is valid, guarded by the record's mutex (the
// render thread writes them). GL names are made, used and deleted only by
// render commands submitted to the render context (run at once on an
// immediate context, on the render thread otherwise); the commands hold the
// record through a shared pointer, so a record dropped by the main thread
// stays alive until its commands ran. Releasing a set takes its names under
// the record mutex and submits their deletion. The pool owns its sets by
// shared reference; a set only the pool holds (use count 1) is free.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

class RenderContext;

struct OcclusionQueryRecord {
  std::mutex mutex;
  bool registered = false;
  uint32_t names[4] = {0, 0, 0, 0};
  int32_t sampleCount = 0;
  bool countValid = false;
  bool live = true;
};

class OcclusionQuerySet {
 public:
  OcclusionQuerySet() = default;
  ~OcclusionQuerySet();
  OcclusionQuerySet(const OcclusionQuerySet&) = delete;
  OcclusionQuerySet& operator=(const OcclusionQuerySet&) = delete;

  // Adds a record and submits the creation of its query names.
  std::shared_ptr<OcclusionQueryRecord> AddRecord(RenderContext& context);
  // The samples-passed query of one record around the draws between the two.
  static void Begin(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record);
  static void End(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record);
  // Reads the record's result into its count (valid once read).
  static void Collect(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record);
  // The sum of the valid counts (each read under its record's mutex).
  int64_t VisibleSamples();
  // Takes every record's names and submits their deletion; empties the set.
  void Release();
  void Reset();

  uint64_t backendId = 0;
  int32_t useFlag = 1;
  uint8_t flag = 1;
  std::vector<std::shared_ptr<OcclusionQueryRecord>> records;
};

class OcclusionQueryPool {
 public:
  // A free set (reset) or a new one; empty without query support.
  SharedRef<OcclusionQuerySet> Acquire(bool supported);
  size_t Size() const { return sets.size(); }

  std::vector<SharedRef<OcclusionQuerySet>> sets;
};

}  // namespace hlx
