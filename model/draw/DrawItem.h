// DrawItem, BatchDrawItem and ModelDrawItem: small records of one draw each,
// executed by one of the scene renderer's three drawers.
//
// The scene renderer (above this folder) implements DrawerHost: it owns the
// three drawers for its whole life, in the order first, second, third. An
// item owns nothing; it lives in its class's pool (4096 batch items, 512
// model items, then the heap) until Release, or on a pass's stack, where it
// is never released. Pools take no lock: items are made and drawn on the
// render-list thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx {

class DrawItem;

class Drawer {
 public:
  virtual ~Drawer() = default;
  virtual void Draw(DrawItem& item, void* arguments) = 0;
};

// The scene renderer's three drawers.
class DrawerHost {
 public:
  virtual ~DrawerHost() = default;
  virtual Drawer& FirstDrawer() = 0;
  virtual Drawer& SecondDrawer() = 0;
  virtual Drawer& ThirdDrawer() = 0;
};

class DrawItem {
 public:
  virtual ~DrawItem() = default;
  // Back to the class's pool, or deleted when it came from the heap.
  virtual void Release() = 0;
  void Draw(DrawerHost& renderer, void* arguments) { GetDrawer(renderer).Draw(*this, arguments); }
  virtual Drawer& GetDrawer(DrawerHost& renderer) const = 0;
};

class BatchDrawItem final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 4096;
  // From the pool, or the heap when every slot is taken.
  static BatchDrawItem* Acquire();
  void Release() override;
  Drawer& GetDrawer(DrawerHost& renderer) const override { return renderer.SecondDrawer(); }

  const void* record = nullptr;  // the draw record it draws
  const void* model = nullptr;
  uint8_t fromHeap = 0;
};

class ModelDrawItem final : public DrawItem {
 public:
  static constexpr int32_t kPoolSlots = 512;
  static ModelDrawItem* Acquire();
  void Release() override;
  Drawer& GetDrawer(DrawerHost& renderer) const override { return renderer.ThirdDrawer(); }

  const void* model = nullptr;
  uint8_t fromHeap = 0;
};

}  // namespace hlx
