#include "scene/effects/SpotEffectObject.h"

#include <cmath>

namespace hlx {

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

bool SpotEffectObject::IsFinished() { return effect_ == nullptr || effect_->finished; }

void SpotEffectObject::Tick(uint32_t tick) {
  if (!effect_ || host_ == nullptr || effect_->finished) return;
  const int32_t cycle = static_cast<int32_t>(tick);
  AnimatedEffect& e = *effect_;
  if (!e.Prepare(*host_, cycle)) return;
  if (!e.hasModel && e.hasDefinition) {
    // The model can never load: nothing will show, the object goes.
    e.finished = true;
    return;
  }
  if (!e.hasDefinition) return;
  const bool wasStarted = e.started;
  e.UpdateFrame(*host_, cycle);
  if (!e.hasModelSet) return;  // a static effect stays until removed
  if (!wasStarted && e.started) startTick_ = cycle;
  const int32_t length = host_->SequenceLength(e);
  if (e.started && length >= 0 && cycle - startTick_ >= length + e.remainingDelay) e.finished = true;
  if (host_->SequenceFinished(e)) e.finished = true;
}

bool SpotEffectObject::IsAt(int32_t x, int32_t z) const {
  if (!effect_) return false;
  const Vector3 p = effect_->GetPosition();
  return static_cast<int32_t>(p.x) == x && static_cast<int32_t>(p.z) == z;
}

std::unique_ptr<TimedObject> SpotEffectFactory::Make(const TimedObjectRecord& record, TransformNode* root) {
  if (root == nullptr || !map) return nullptr;
  SharedRef<AnimatedEffect> effect = MakeAnimatedEffect(map, SpotEffectParams(record), registry);
  if (!effect || effect->transform == nullptr) return nullptr;
  TransformNode::AddChild(root, effect->transform);
  return std::make_unique<SpotEffectObject>(std::move(effect), host);
}

}  // namespace hlx
