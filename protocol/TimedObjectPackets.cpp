/*
 * Spawning turns a placement into a record, has the world's factory build an object from it and
 * hands that to the timed object list. Both removals pass the list a predicate that picks out spot
 * effects.
 */
#include "protocol/TimedObjectPackets.h"

#include "protocol/EntityWorld.h"
#include "scene/effects/SpotEffectObject.h"

namespace hlx {

void SpawnTimedSpotEffect(EntityWorld& w, const SpotEffectPlacement& placement, int32_t effectId, int32_t delay,
                          bool record) {
  if (w.timedObjects == nullptr || w.timedObjectFactory == nullptr || !w.scene) return;
  TransformNode* root = w.scene->RootTransform();
  if (root == nullptr) return;
  TimedObjectRecord r = SpotEffectRecord(placement, effectId, delay, w.nowSeconds);
  std::unique_ptr<TimedObject> made = w.timedObjectFactory->Make(r, root);
  if (!made) return;
  // The list takes ownership, so the record keeps the pointer it returns; on null no record is
  // stored.
  r.object = w.timedObjects->AddObject(std::move(made));
  if (r.object != nullptr && record) w.timedObjects->AddRecord(r);
}

size_t RemoveTimedSpotEffects(EntityWorld& w, int32_t x, int32_t z) {
  if (w.timedObjects == nullptr) return 0;
  return w.timedObjects->RemoveObjects([&](TimedObject& o) {
    // Other kinds of timed object cast to null and stay.
    auto* spot = dynamic_cast<SpotEffectObject*>(&o);
    return spot != nullptr && spot->IsAt(x, z);
  });
}

void RemoveTimedSpotEffectsInZone(EntityWorld& w, int32_t level, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  if (w.timedObjects == nullptr) return;
  w.timedObjects->RemoveObjects([&](TimedObject& o) {
    auto* spot = dynamic_cast<SpotEffectObject*>(&o);
    if (spot == nullptr || !spot->Effect() || spot->Effect()->effectLevel != level) return false;
    const Vector3 p = spot->Effect()->GetPosition();
    // The fraction is cut before the inclusive bounds test, so 511.9 still lies within an upper
    // bound of 511.
    const int32_t x = static_cast<int32_t>(p.x), z = static_cast<int32_t>(p.z);
    return x >= x0 && x <= x1 && z >= z0 && z <= z1;
  });
}

}  // namespace hlx
