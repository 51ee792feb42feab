// ViewDrawList and ViewDrawListCache: the draw lists of the renderer's
// secondary views (reflections, cube faces, interface model views), kept by
// view id and handed out as shared references, each entry stamped with the
// time it was last asked for so that the renderer can drop unused views.
// No list keeps a sky state: the one sky the client draws, the world
// view's, is kept by the sky pass (lighting/state/SkyPass.h), which outlives
// the scene that holds view -1's list, so that clearing the scenes keeps the
// sky and a fade under way.
//
// Draw lists come from a fixed pool of slots (the heap once it is full);
// either way the last reference destroys the list and gives its memory back.
// The cache array is used on the main thread only; the pool's slot lists are
// guarded by the pool's mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "lighting/blocks/FeatureIds.h"
#include "model/mesh/GpuBufferSet.h"

namespace hlx {

class GlobalRTManager;
class RenderTarget;

struct ViewDrawList {
  static constexpr int32_t kPoolSlots = 32;
  ViewDrawList();

  const void* defaults[2] = {nullptr, nullptr};
  int32_t value0 = 0;
  int32_t value4 = 4;
  GpuBufferSet buffers;
  bool flag = false;
  int64_t stamp = -1;
  std::vector<const void*> itemsA;  // 32 at construction
  std::vector<const void*> itemsB;
  int32_t index = -1;
  std::shared_ptr<RenderTarget> output;  // the view's output render target
  // The features of the list's sky and scene draws.
  FeatureKey requested;
  FeatureKey key;
  uint32_t flags = 0xA;
};

class ViewDrawListCache {
 public:
  struct Entry {
    int32_t id = 0;
    SharedRef<ViewDrawList> list;
    uint64_t lastUsed = 0;
  };

  // The draw list of view `id`, made on first use; stamps the entry with now.
  SharedRef<ViewDrawList> Get(int32_t id);
  // The entry of `id` without stamping it, or null.
  const Entry* Find(int32_t id) const;
  // Drops the entry of `id` (its list lives on while referenced elsewhere).
  void Remove(int32_t id);
  // Drops the first entry holding `list` and hands the list's output target
  // back to `targets` (when set): the view is gone, so is what it drew into.
  void RemoveList(ViewDrawList* list);
  const std::vector<Entry>& Entries() const { return entries_; }

  // Monotonic clock in milliseconds.
  static uint64_t NowMs();

  // The pool the lists' output targets come from and go back to (null:
  // none); the renderer that owns the cache sets it.
  GlobalRTManager* targets = nullptr;

 private:
  std::vector<Entry> entries_;
};

}  // namespace hlx
