#include "app/GameStateWiring.h"

#include <memory>

#include "app/client/ItemContainerStore.h"

namespace hlx {

bool ApplicationItemContainers::Exists(int32_t id, int32_t flag) { return store.Find(id, flag) != nullptr; }

void ApplicationItemContainers::Reset(int32_t id, int32_t flag) { store.Reset(id, flag); }

bool ApplicationItemContainers::Remove(int32_t id, int32_t flag) { return store.Remove(id, flag); }

uint32_t ApplicationItemContainers::SlotCount(int32_t id, int32_t flag) {
  const ItemContainer* container = store.Find(id, flag);
  return container != nullptr ? static_cast<uint32_t>(container->slots.size()) : 0;
}

uint32_t ApplicationItemContainers::VariableSlotCount(int32_t id, int32_t flag) {
  const ItemContainer* container = store.Find(id, flag);
  return container != nullptr ? static_cast<uint32_t>(container->slotVariables.size()) : 0;
}

void ApplicationItemContainers::Grow(int32_t id, int32_t flag, uint32_t length, bool variables) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr) return;
  if (length >= container->slots.size()) container->slots.resize(length);
  if (variables && length >= container->slotVariables.size()) container->slotVariables.resize(length);
}

void ApplicationItemContainers::SetSlot(int32_t id, int32_t flag, uint32_t slot, int32_t item, int32_t amount) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr || slot >= container->slots.size()) return;
  container->slots[slot] = ItemSlot{item, amount};
}

void ApplicationItemContainers::ClearSlotVariables(int32_t id, int32_t flag, uint32_t slot) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr || slot >= container->slotVariables.size()) return;
  container->slotVariables[slot].reset();
}

void ApplicationItemContainers::SetSlotVariable(int32_t id, int32_t flag, uint32_t slot, int32_t key, int32_t value) {
  ItemContainer* container = store.Find(id, flag);
  if (container == nullptr || slot >= container->slotVariables.size()) return;
  auto& variables = container->slotVariables[slot];
  if (!variables) variables = std::make_unique<ClientVariableStore>();
  VariableDefinition definition;
  definition.id = key;
  variables->Set(definition, VariableValue::Int(value));
}

}  // namespace hlx
