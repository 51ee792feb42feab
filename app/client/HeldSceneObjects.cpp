/*
 * Empties the scene object holders on a state change and keeps the object-cache table's current
 * entry up to date. Release runs before deletion, while the object still exists to take back its
 * scene contributions.
 */
#include "app/client/HeldSceneObjects.h"

namespace hlx {

void PooledObjectList::OnStateChange(int32_t, int32_t) {
  for (std::unique_ptr<HeldSceneObject>& object : objects) {
    if (object) object->Release();
  }
  objects.clear();
}

void SlotTable::OnStateChange(int32_t, int32_t) {
  ReleaseHeld(blocks[0]);
  ReleaseHeld(blocks[1]);
}

ObjectCacheEntryTable::ObjectCacheEntryTable(SceneRenderer* sceneRenderer, DefinitionManager* definitionManager,
                                             CacheManager* cacheManager, const void* member)
    : DeviceResource(1),
      renderer(sceneRenderer),
      definitions(definitionManager),
      cache(cacheManager),
      applicationMember(member),
      entries(1) {
  slots.reserve(kSlots);
  for (size_t i = 0; i < kSlots; ++i) slots.push_back(Slot{});
}

void ObjectCacheEntryTable::Refresh() {
  const auto found = entries.find(currentId);
  // This points into the map itself, so erasing that entry leaves the pointer invalid until the
  // next Refresh.
  applied = found != entries.end() ? &found->second : nullptr;
  pending = false;
}

}  // namespace hlx
