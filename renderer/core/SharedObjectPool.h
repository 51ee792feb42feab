// SharedObjectPool: GPU-side objects shared by reference between the scene
// renderer and the entity drawing. A user takes the first object that only
// the pool holds (reset for its new use) or a new one, keeps its own
// reference while it uses it and returns it by dropping that reference.
// The renderer's frame end reads the pending query results of the objects
// that are in use.
//
// The pool holds one reference per entry and only grows while the renderer
// lives; a device loss (and the release of GPU objects) drops every entry at
// once, keeping the vector's room. Registered with the render device in
// category 1. Main thread only; a query record's mutex guards its names and
// result against the render thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/resources/DeviceResource.h"

namespace hlx {

class RenderContext;

// A ring of four GL queries whose latest result is read back a frame later.
struct PooledQueryRecord {
  std::mutex mutex;           // guards every field below
  uint32_t names[4] = {0, 0, 0, 0};
  uint32_t ringIndex = 0;     // the query issued last
  uint32_t result = 0;        // the result read back last
  bool resultPending = false;
  uint64_t backendId = 0;     // the GL context generation that made the names
};

class PooledGpuObject {
 public:
  // Empties the object for a new user (its query records stay).
  void Reset();
  std::vector<std::unique_ptr<PooledQueryRecord>> queries;
  uint32_t uses = 0;  // times the object was taken
};

class SharedObjectPool final : public DeviceResource {
 public:
  static constexpr size_t kReservedEntries = 10;

  SharedObjectPool();
  ~SharedObjectPool() override;

  // The first object only the pool holds, else a new one appended.
  std::shared_ptr<PooledGpuObject> Take();
  // Drops every reference; the vector keeps its room.
  void DropAll();
  // Frame end: for every object in use, the pending query results are read
  // (GL_QUERY_RESULT of the query after the ring's last) into their records,
  // on the context's own thread.
  void ReadPendingQueries(RenderContext& context);

  void ReleaseGpuObjects() override { DropAll(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) DropAll();
  }

  const std::vector<std::shared_ptr<PooledGpuObject>>& Entries() const { return entries_; }
  size_t Capacity() const { return entries_.capacity(); }

 private:
  std::vector<std::shared_ptr<PooledGpuObject>> entries_;
};

}  // namespace hlx
