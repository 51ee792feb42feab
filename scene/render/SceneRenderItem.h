// SceneRenderItem: the two small render-item classes of the scene renderer,
// each from a fixed pool of 256 (the heap when full), and which of the
// renderer's item lists collects each: a PrimaryRenderItem goes to the
// first list, a SecondaryRenderItem to the list that follows it.
//
// The scene renderer (built later) owns its SceneRenderItemLists; until it
// exists, whoever collects items holds the lists. Items travel as shared
// references whose last release returns a pooled item to its pool (after
// destroying it) or deletes a heap one. Each pool tears down the items still
// in use at exit, in its at-exit handler. Threads: a pool's free list has
// its own lock; an item is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

class SceneRenderItem;

// The renderer's two item lists.
struct SceneRenderItemLists {
  std::vector<SharedRef<SceneRenderItem>> primary;
  std::vector<SharedRef<SceneRenderItem>> secondary;
};

class SceneRenderItem {
 public:
  virtual ~SceneRenderItem() = default;
  // The per-item step of the renderer: the item's draw value for this frame.
  virtual void Prepare(float frameTime) { this->frameTime = frameTime; }
  // The renderer's list that collects items of this class.
  virtual std::vector<SharedRef<SceneRenderItem>>& TargetList(SceneRenderItemLists& renderer) = 0;

  float frameTime = 0.0f;
  int32_t sortKey = 0;
};

class PrimaryRenderItem final : public SceneRenderItem {
 public:
  static constexpr int32_t kPoolSlots = 256;
  std::vector<SharedRef<SceneRenderItem>>& TargetList(SceneRenderItemLists& renderer) override {
    return renderer.primary;
  }
};

class SecondaryRenderItem final : public SceneRenderItem {
 public:
  static constexpr int32_t kPoolSlots = 256;
  std::vector<SharedRef<SceneRenderItem>>& TargetList(SceneRenderItemLists& renderer) override {
    return renderer.secondary;
  }
};

SharedRef<PrimaryRenderItem> MakePrimaryRenderItem();
SharedRef<SecondaryRenderItem> MakeSecondaryRenderItem();
// Slots of each pool in use now.
int32_t PrimaryRenderItemsInUse();
int32_t SecondaryRenderItemsInUse();

}  // namespace hlx
