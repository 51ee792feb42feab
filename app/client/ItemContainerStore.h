// ItemContainerStore: the item containers the server has described (the
// player's inventory, equipment, bank and any other container an interface
// shows), one ItemContainer per (container id, flag), kept in a vector sorted
// by key = id * 2 + flag.
//
// Ownership: the store owns every container, its slots and its slot variable
// stores; the definition manager it names as owner belongs to the
// application. A reference handed out by Find or Reset stays valid only until
// the next insertion. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/client/ClientVariableStore.h"

namespace hlx {

class DefinitionManager;

struct ItemSlot {
  int32_t objectId = -1;  // -1: empty
  int32_t count = 0;
};

struct ItemContainer {
  int32_t key = 0;
  DefinitionManager* owner = nullptr;
  int32_t id = 0;
  std::vector<ItemSlot> slots;
  std::vector<std::unique_ptr<ClientVariableStore>> slotVariables;  // one per slot, once an update carried them
};

class ItemContainerStore {
 public:
  static constexpr size_t kReservedContainers = 8;

  explicit ItemContainerStore(DefinitionManager* owner = nullptr) : owner(owner) {
    containers.reserve(kReservedContainers);
  }

  static int32_t KeyOf(int32_t id, int32_t flag) {
    return static_cast<int32_t>(static_cast<uint32_t>(id) * 2u + static_cast<uint32_t>(flag & 1));
  }

  ItemContainer* Find(int32_t id, int32_t flag);
  // The container of (id, flag), made when absent, emptied when present.
  ItemContainer& Reset(int32_t id, int32_t flag);
  size_t InsertAt(size_t hint, ItemContainer&& record);
  // Erases the container of (id, flag), the later ones moving down; false
  // when there is none.
  bool Remove(int32_t id, int32_t flag);
  // Destroys every container (on every client-state change).
  void Clear() { containers.clear(); }

  // Reading rules of the scripts and packets: an invalid slot or a missing
  // container reads as object -1, count 0.
  ItemSlot ReadSlot(int32_t id, int32_t flag, int32_t slot);

  const std::vector<ItemContainer>& Containers() const { return containers; }

 private:
  size_t LowerBound(int32_t key) const;

  DefinitionManager* owner;
  std::vector<ItemContainer> containers;
};

}  // namespace hlx
