/*
 * Makes, runs and deletes the GL occlusion queries of a set and adds up their sample counts. Every
 * GL call sits in a command submitted to a render context: AddRecord creates a record's names,
 * Begin and End go around the measured draw, and Collect stores the count that VisibleSamples
 * sums. A record needs them submitted in that order. Release clears live under the record's mutex,
 * so creation, query and read commands still queued then do nothing.
 */
#include "scene/canopy/OcclusionQuerySet.h"

#include <GL/glew.h>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

namespace {

// Release also runs from the destructor, which is handed no context, so it looks one up here: the
// calling thread's own, else the device's main one, else null.
RenderContext* OcclusionCurrentContext() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return nullptr;
  RenderContext* context = device->GetThreadRenderContext();
  return context != nullptr ? context : device->MainContext();
}

}  // namespace

OcclusionQuerySet::~OcclusionQuerySet() { Release(); }

std::shared_ptr<OcclusionQueryRecord> OcclusionQuerySet::AddRecord(RenderContext& context) {
  auto record = std::make_shared<OcclusionQueryRecord>();
  record->registered = true;
  records.push_back(record);
  context.Submit([record](RenderContext&) {
    std::lock_guard<std::mutex> lock(record->mutex);
    // If the set was released before this command ran, names made now would never be deleted.
    if (!record->live) return;
    Gl().GenQueries(4, record->names);
  });
  return record;
}

void OcclusionQuerySet::Begin(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record) {
  context.Submit([record](RenderContext&) {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (record->live && record->names[0] != 0) Gl().BeginQuery(GL_SAMPLES_PASSED, record->names[0]);
  });
}

void OcclusionQuerySet::End(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record) {
  context.Submit([record](RenderContext&) {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (record->live && record->names[0] != 0) Gl().EndQuery(GL_SAMPLES_PASSED);
  });
}

void OcclusionQuerySet::Collect(RenderContext& context, const std::shared_ptr<OcclusionQueryRecord>& record) {
  context.Submit([record](RenderContext&) {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (!record->live || record->names[0] == 0) return;
    GLuint result = 0;
    Gl().GetQueryObjectuiv(record->names[0], GL_QUERY_RESULT, &result);
    // Counts above the signed maximum are cut to it: 0x80000000 would turn negative and is stored
    // as 2147483647 instead.
    record->sampleCount = static_cast<int32_t>(result > 0x7fffffffu ? 0x7fffffffu : result);
    record->countValid = true;
  });
}

int64_t OcclusionQuerySet::VisibleSamples() {
  int64_t visible = 0;
  for (const auto& record : records) {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (record->countValid) visible += record->sampleCount;
  }
  return visible;
}

void OcclusionQuerySet::Release() {
  RenderContext* context = OcclusionCurrentContext();
  for (const auto& record : records) {
    uint32_t taken[4];
    {
      std::lock_guard<std::mutex> lock(record->mutex);
      // Zeroing the names while taking them makes a second Release submit no second deletion.
      for (int i = 0; i < 4; ++i) {
        taken[i] = record->names[i];
        record->names[i] = 0;
      }
      record->live = false;
      record->countValid = false;
    }
    // Names can only be deleted by their GL context; without one they went with it.
    if (taken[0] != 0 && context != nullptr) {
      context->Submit([n0 = taken[0], n1 = taken[1], n2 = taken[2], n3 = taken[3]](RenderContext&) {
        const GLuint names[4] = {n0, n1, n2, n3};
        Gl().DeleteQueries(4, names);
      });
    }
  }
  records.clear();
}

void OcclusionQuerySet::Reset() {
  Release();
  useFlag = 1;
  flag = 1;
}

SharedRef<OcclusionQuerySet> OcclusionQueryPool::Acquire(bool supported) {
  if (!supported) return SharedRef<OcclusionQuerySet>();
  for (auto& set : sets) {
    if (set.UseCount() == 1) {
      set->Reset();
      // The reference handed out raises the use count to 2, so the search passes this set over
      // until the caller drops it.
      return set;
    }
  }
  if (sets.size() == sets.capacity()) sets.reserve(sets.empty() ? 1 : sets.capacity() * 2);
  sets.push_back(MakeShared<OcclusionQuerySet>());
  return sets.back();
}

}  // namespace hlx
