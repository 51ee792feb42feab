// ApplicationItemContainers: the game protocol's view of the application's
// item container store (the state packets write containers through it).
//
// Ownership: the adapter holds a reference to the store, which must outlive
// it; slot variables are transient client-variable stores made per slot on
// the first write. Bounds: every slot access is checked against the arrays
// (an access outside them changes nothing). Main thread only.
#pragma once

#include <cstdint>

#include "protocol/GameState.h"

namespace hlx {

class ItemContainerStore;
struct ItemContainer;

class ApplicationItemContainers final : public ItemContainerTarget {
 public:
  explicit ApplicationItemContainers(ItemContainerStore& store) : store(store) {}

  bool Exists(int32_t id, int32_t flag) override;
  void Reset(int32_t id, int32_t flag) override;
  bool Remove(int32_t id, int32_t flag) override;
  uint32_t SlotCount(int32_t id, int32_t flag) override;
  uint32_t VariableSlotCount(int32_t id, int32_t flag) override;
  void Grow(int32_t id, int32_t flag, uint32_t length, bool variables) override;
  void SetSlot(int32_t id, int32_t flag, uint32_t slot, int32_t item, int32_t amount) override;
  void ClearSlotVariables(int32_t id, int32_t flag, uint32_t slot) override;
  void SetSlotVariable(int32_t id, int32_t flag, uint32_t slot, int32_t key, int32_t value) override;

 private:
  ItemContainerStore& store;
};

}  // namespace hlx
