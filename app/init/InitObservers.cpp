/*
 * Carries out what the init objects do when the client state changes and holds one process-wide
 * reference list. The registry and the area record refresh first and then zero their cached pair.
 * The marker holder passes everything on to a marker list it does not own, and does nothing while
 * that pointer is null.
 */
#include "app/init/InitObservers.h"

#include "app/startup/ExitOperations.h"
#include "protocol/EntityWorld.h"
#include "scene/markers/DestinationMarker.h"
#include "scene/node/SceneNode.h"

namespace hlx {

namespace {

// Process-wide, made by the client init on the main thread; destroyed by the
// process's exit operations.
SingletonHolder<EntityReferenceList>& InitEntityReferenceSlot() {
  static SingletonHolder<EntityReferenceList> list;
  return list;
}

}  // namespace

void TypeHandlerRegistry::OnStateChange(int32_t, int32_t) {
  Refresh();
  cached[0] = 0;
  cached[1] = 0;
}

void AreaRecord::OnStateChange(int32_t, int32_t) {
  Refresh();
  cached[0] = 0;
  cached[1] = 0;
}

// With a map base of 3200 the x bounds become 3200 and 3456; without a world they are 0 and 256.
void AreaRecord::Refresh() {
  const int32_t baseX = world_ != nullptr ? world_->mapBaseX : 0;
  const int32_t baseY = world_ != nullptr ? world_->mapBaseY : 0;
  minX = baseX;
  minY = baseY;
  maxX = baseX + kWindowSize;
  maxY = baseY + kWindowSize;
}

bool SlotGrid::Get(int32_t group, int32_t slot, Slot& out) const {
  if (group < 0 || group >= kGroups || slot < 0 || slot >= kSlots) return false;
  out = slots[static_cast<size_t>(group)][static_cast<size_t>(slot)];
  return true;
}

// The pointer leads into the grid, so a write through it changes the slot, whereas Get fills a
// copy.
SlotGrid::Slot* SlotGrid::Find(int32_t group, int32_t slot) {
  if (group < 0 || group >= kGroups || slot < 0 || slot >= kSlots) return nullptr;
  return &slots[static_cast<size_t>(group)][static_cast<size_t>(slot)];
}

void DestinationMarkerHolder::OnStateChange(int32_t, int32_t) {
  if (markers != nullptr) markers->Clear();
}

void DestinationMarkerHolder::SetSprite(int32_t spriteId) {
  if (markers != nullptr) markers->spriteId = spriteId < 0 ? -1 : spriteId;
}

void DestinationMarkerHolder::SetModel(int32_t modelId) {
  if (markers == nullptr) return;
  markers->modelId = modelId < 0 ? -1 : modelId;
  // Reset on each call, even for an unchanged id, so no template of the former model stays behind.
  markers->modelTemplate.Reset();
}

EntityReferenceList& EnsureEntityReferenceList() {
  SingletonHolder<EntityReferenceList>& slot = InitEntityReferenceSlot();
  if (slot.Get() == nullptr) slot.Set(std::make_unique<EntityReferenceList>());
  return *slot.Get();
}

// Null until EnsureEntityReferenceList has run.
EntityReferenceList* CurrentEntityReferenceList() { return InitEntityReferenceSlot().Get(); }

}  // namespace hlx
