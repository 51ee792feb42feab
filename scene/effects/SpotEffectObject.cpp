/*
 * Carries a spot effect from placement to running object. The placement is packed into a general
 * timed record, the factory unpacks that record into effect parameters and builds the effect, and
 * the resulting object steps it through the host on each tick.
 */
#include "scene/effects/SpotEffectObject.h"

#include <cmath>

namespace hlx {

// The slots must match those SpotEffectParams reads: 0 to 2 hold the position, 3 the effect id and
// 4 the delay.
TimedObjectRecord SpotEffectRecord(const SpotEffectPlacement& p, int32_t effectId, int32_t delay, int64_t nowSeconds) {
  TimedObjectRecord r;
  r.createdSeconds = nowSeconds;
  r.value0 = p.rotation;
  r.values[0] = p.x;
  r.values[1] = p.y;
  r.values[2] = p.z;
  r.values[3] = effectId;
  r.values[4] = delay;
  r.level = p.level;
  return r;
}

AnimatedEffectParams SpotEffectParams(const TimedObjectRecord& r) {
  AnimatedEffectParams p;
  p.x = static_cast<float>(r.values[0]);
  p.y = static_cast<float>(r.values[1]);
  p.z = static_cast<float>(r.values[2]);
  p.yaw = r.value0;
  p.level = r.level;
  p.definitionId = r.values[3];
  p.startDelay = r.values[4];
  return p;
}

SpotEffectObject::SpotEffectObject(SharedRef<AnimatedEffect> effect, AnimatedEffectHost* host)
    : effect_(std::move(effect)), host_(host) {}

SpotEffectObject::~SpotEffectObject() {
  DeleteAnimatedEffect(effect_);
}

// A missing effect counts as finished, so the owning list can drop the object.
bool SpotEffectObject::IsFinished() { return effect_ == nullptr || effect_->finished; }

void SpotEffectObject::Tick(uint32_t tick) {
  if (!effect_ || host_ == nullptr) return;
  StepAnimatedEffect(*effect_, *host_, static_cast<int32_t>(tick), startTick_);
}

bool SpotEffectObject::IsAt(int32_t x, int32_t z) const {
  if (!effect_) return false;
  const Vector3 p = effect_->GetPosition();
  // Fractions are dropped before comparing, so an effect at x 1280.7 matches 1280.
  return static_cast<int32_t>(p.x) == x && static_cast<int32_t>(p.z) == z;
}

std::unique_ptr<TimedObject> SpotEffectFactory::Make(const TimedObjectRecord& record, TransformNode* root) {
  if (root == nullptr || !map) return nullptr;
  SharedRef<AnimatedEffect> effect = MakeAnimatedEffect(map, SpotEffectParams(record), registry, root);
  if (!effect || effect->transform == nullptr) return nullptr;
  return std::make_unique<SpotEffectObject>(std::move(effect), host);
}

}  // namespace hlx
