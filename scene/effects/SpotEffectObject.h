// SpotEffectObject and SpotEffectFactory: a spot effect the server places on
// a tile, as a timed object of the world (kind 4): an AnimatedEffect hung
// under the world's root that loads on the game tick through the client's
// effect host and goes once its sequence has played (a static effect stays
// until the server removes it or the world goes).
//
// SpotEffectRecord and SpotEffectParams carry a spawn through the timed
// object's record so the same effect can be made again after the world is
// replaced: the record keeps x, y, z, the rotation, the level, the effect id
// and the start delay.
//
// The object owns its effect (and through it the effect's transform node);
// the host, the map and the start-group registry belong to the client and
// outlive every object. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/effects/AnimatedEffect.h"
#include "scene/effects/TimedObjectList.h"

namespace hlx {

struct SpotEffectPlacement {
  int32_t x = 0, y = 0, z = 0;  // world units
  float rotation = 0.0f;        // radians
  int32_t level = 0;
};

TimedObjectRecord SpotEffectRecord(const SpotEffectPlacement& placement, int32_t effectId, int32_t delay,
                                   int64_t nowSeconds);
AnimatedEffectParams SpotEffectParams(const TimedObjectRecord& record);

class SpotEffectObject final : public TimedObject {
 public:
  SpotEffectObject(SharedRef<AnimatedEffect> effect, AnimatedEffectHost* host);
  ~SpotEffectObject() override;

  bool IsFinished() override;
  bool EffectsDone() override { return true; }
  // Loads a step and, once loaded, runs the effect's frame step.
  void Tick(uint32_t tick) override;
  // Whether the effect stands exactly at the tile centre (x, z).
  bool IsAt(int32_t x, int32_t z) const;

  const SharedRef<AnimatedEffect>& Effect() const { return effect_; }

 private:
  SharedRef<AnimatedEffect> effect_;
  AnimatedEffectHost* host_;
  int32_t startTick_ = 0;
};

class SpotEffectFactory final : public TimedObjectFactory {
 public:
  std::unique_ptr<TimedObject> Make(const TimedObjectRecord& record, TransformNode* root) override;

  SharedRef<SceneOwner> map;
  AnimatedEffectHost* host = nullptr;     // not owned
  TickSyncRegistry* registry = nullptr;   // not owned
};

}  // namespace hlx
