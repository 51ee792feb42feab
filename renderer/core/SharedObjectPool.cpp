#include "renderer/core/SharedObjectPool.h"

#include <GL/glew.h>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"

namespace hlx {

void PooledGpuObject::Reset() {
  for (std::unique_ptr<PooledQueryRecord>& record : queries) {
    std::lock_guard<std::mutex> lock(record->mutex);
    record->result = 0;
    record->resultPending = false;
  }
}

SharedObjectPool::SharedObjectPool() : DeviceResource(1) { entries_.reserve(kReservedEntries); }

SharedObjectPool::~SharedObjectPool() { DropAll(); }

std::shared_ptr<PooledGpuObject> SharedObjectPool::Take() {
  for (std::shared_ptr<PooledGpuObject>& entry : entries_) {
    if (entry && entry.use_count() == 1) {
      entry->Reset();
      entry->uses += 1;
      return entry;
    }
  }
  entries_.push_back(std::make_shared<PooledGpuObject>());
  entries_.back()->uses = 1;
  return entries_.back();
}

void SharedObjectPool::DropAll() {
  for (std::shared_ptr<PooledGpuObject>& entry : entries_) entry.reset();
  entries_.clear();  // keeps the capacity
}

void SharedObjectPool::ReadPendingQueries(RenderContext& context) {
  // Only the context's own thread may read query results; the client's main
  // context is immediate, so that is the calling (main) thread.
  if (!context.OnOwningThread() || !GlFunctionsLoaded()) return;
  for (std::shared_ptr<PooledGpuObject>& entry : entries_) {
    if (entry && entry.use_count() == 1) continue;  // free: nobody waits for its results
    if (!entry) continue;
    for (std::unique_ptr<PooledQueryRecord>& record : entry->queries) {
      std::lock_guard<std::mutex> lock(record->mutex);
      if (!record->resultPending) continue;
      const uint32_t name = record->names[(record->ringIndex + 1) % 4];
      // Names of an earlier GL context are gone with it.
      if (name == 0 || record->backendId != context.BackendId()) {
        record->resultPending = false;
        continue;
      }
      GLuint value = 0;
      Gl().GetQueryObjectuiv(name, GL_QUERY_RESULT, &value);
      record->result = value;
      record->resultPending = false;
    }
  }
}

}  // namespace hlx
