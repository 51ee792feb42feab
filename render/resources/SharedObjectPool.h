// SharedObjectPool and OcclusionQuerySet: the one list of objects the scene
// renderer shares by reference with entity drawing - its occlusion query
// sets, with which the canopy cutout measures the local player's character. A
// user takes the first set that only the pool holds (reset for its new use)
// or a new one, keeps its own reference while it measures and gives the set
// back by dropping that reference. The renderer's frame end reads the
// results of the sets in use.
//
// A set holds records, each a ring of four GL queries (GpuQuerySet) made,
// begun, ended and read only through the render context's query commands,
// so the GL calls run where the context allows them. Releasing a set takes
// its records' names and records their deletion.
//
// The pool holds one reference per entry and only grows while the renderer
// lives; a device loss (and the release of GPU objects) drops every entry at
// once, keeping the vector's room. Registered with the render device in
// category 1. Main thread only; a record's mutex guards its names and result
// against the render thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/RenderContext.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class OcclusionQuerySet {
 public:
  // The query type and target of the records: samples that pass.
  static constexpr uint32_t kQueryType = 1;
  static constexpr uint32_t kQueryTarget = 0x8914;

  OcclusionQuerySet();
  ~OcclusionQuerySet();
  OcclusionQuerySet(const OcclusionQuerySet&) = delete;
  OcclusionQuerySet& operator=(const OcclusionQuerySet&) = delete;

  // Adds a record and records the creation of its four queries.
  GpuQuerySet& AddRecord(RenderContext& context);
  // Whether any record has read a result back yet.
  bool HasCount();
  // The sum of the results read back (each read under its record's mutex).
  int64_t VisibleSamples();
  // Takes every record's names, records their deletion on the current
  // render context and empties the set.
  void Release();
  // Empties the set for a new user.
  void Reset();

  uint64_t backendId = 0;  // the GL context generation the set was made or reset for
  int32_t useFlag = 1;
  uint8_t flag = 1;
  std::vector<std::shared_ptr<GpuQuerySet>> records;
};

class SharedObjectPool final : public DeviceResource {
 public:
  static constexpr size_t kReservedEntries = 10;

  SharedObjectPool();
  ~SharedObjectPool() override;

  // The first set only the pool holds (reset), else a new one appended.
  std::shared_ptr<OcclusionQuerySet> Take();
  // Whether `set` is one of the pool's entries (a device loss drops them).
  bool Holds(const OcclusionQuerySet* set) const;
  // Drops every reference; the vector keeps its room.
  void DropAll();
  // Frame end: every record of every set in use reads its result back
  // through the context's query-read command.
  void ReadPendingQueries(RenderContext& context);

  void ReleaseGpuObjects() override { DropAll(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) DropAll();
  }

  const std::vector<std::shared_ptr<OcclusionQuerySet>>& Entries() const { return entries_; }
  size_t Capacity() const { return entries_.capacity(); }

 private:
  std::vector<std::shared_ptr<OcclusionQuerySet>> entries_;
};

}  // namespace hlx
