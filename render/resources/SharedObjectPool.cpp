/*
 * Lends out sets of GL occlusion queries and takes them back by reference count alone: a set whose
 * only owner is the pool is free, and no call returns it explicitly. A borrower fills its set with
 * records, the frame end asks the context to read the borrowed ones, and totals come from whatever
 * results have arrived. Emptying a set, for reuse or on destruction, follows one path that
 * releases the GPU side first and drops the records last.
 */
#include "render/resources/SharedObjectPool.h"

#include <mutex>

#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

namespace {

RenderContext* CurrentRenderContext() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return nullptr;
  RenderContext* context = device->GetThreadRenderContext();
  return context != nullptr ? context : device->MainContext();
}

}  // namespace

OcclusionQuerySet::OcclusionQuerySet() : backendId(GetBackendId()) {}

OcclusionQuerySet::~OcclusionQuerySet() { Release(); }

// The vector holds shared pointers, so the returned reference stays valid when further records are
// added; it ends with Release or Reset unless something else holds the record.
GpuQuerySet& OcclusionQuerySet::AddRecord(RenderContext& context) {
  auto record = std::make_shared<GpuQuerySet>();
  // A new record may have the address of one released earlier.
  RenderContext::ClearInUse(record.get());
  records.push_back(record);
  context.CreateQuery(record.get(), kQueryType, kQueryTarget);
  return *record;
}

bool OcclusionQuerySet::HasCount() {
  for (const auto& record : records) {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (record->resultValid) return true;
  }
  return false;
}

// Records without a result add nothing: results 120 and 30 with one still pending give 150. A
// total of 0 is therefore ambiguous until HasCount is true.
int64_t OcclusionQuerySet::VisibleSamples() {
  int64_t visible = 0;
  for (const auto& record : records) {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (record->resultValid) visible += record->result;
  }
  return visible;
}

void OcclusionQuerySet::Release() {
  RenderContext* context = CurrentRenderContext();
  for (const auto& record : records) {
    ReleaseGpuQuerySet(*record, context);
    // Commands of a frame still being recorded may name the record.
    if (context != nullptr && context->IsDeferred()) context->KeepAliveForFrame(record);
  }
  records.clear();
}

void OcclusionQuerySet::Reset() {
  Release();
  backendId = GetBackendId();
  useFlag = 1;
  flag = 1;
}

SharedObjectPool::SharedObjectPool() : DeviceResource(1) { entries_.reserve(kReservedEntries); }

SharedObjectPool::~SharedObjectPool() { DropAll(); }

std::shared_ptr<OcclusionQuerySet> SharedObjectPool::Take() {
  for (std::shared_ptr<OcclusionQuerySet>& entry : entries_) {
    // The copy returned raises the count to 2, so the next Take passes over this set until its
    // borrower lets go.
    if (entry && entry.use_count() == 1) {
      entry->Reset();
      return entry;
    }
  }
  entries_.push_back(std::make_shared<OcclusionQuerySet>());
  return entries_.back();
}

bool SharedObjectPool::Holds(const OcclusionQuerySet* set) const {
  for (const std::shared_ptr<OcclusionQuerySet>& entry : entries_) {
    if (entry.get() == set) return set != nullptr;
  }
  return false;
}

void SharedObjectPool::DropAll() {
  for (std::shared_ptr<OcclusionQuerySet>& entry : entries_) entry.reset();
  entries_.clear();  // keeps the capacity
}

void SharedObjectPool::ReadPendingQueries(RenderContext& context) {
  for (std::shared_ptr<OcclusionQuerySet>& entry : entries_) {
    if (entry && entry.use_count() == 1) continue;  // free: nobody waits for its results
    if (!entry) continue;
    for (const std::shared_ptr<GpuQuerySet>& record : entry->records) context.ReadQuery(record.get());
  }
}

}  // namespace hlx
