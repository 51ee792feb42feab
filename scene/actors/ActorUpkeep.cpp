/*
 * Brings an actor's display state up to date with the time or cycle the caller passes in: overhead
 * text, spot effects, and the model's fade and change tracking. Effects are driven by comparing
 * the server's requests in updates with the remembered effectRequests, so one is rebuilt only when
 * its request changes. The NPC's state flags are packed into one 16-bit value.
 */
#include "scene/actors/Actor.h"

namespace hlx {

void Actor::SetOverheadText(const std::string& text, int32_t colour, int32_t effect, uint64_t nowMs,
                            int32_t seconds) {
  overheadColour = colour;
  overheadEffect = effect;
  // Negative seconds count as zero. With nowMs 5000 and 3 seconds the expiry is 8000;
  // ExpireOverheadText still keeps the text at 8000 and clears it at 8001.
  overheadExpiry = nowMs + static_cast<uint64_t>(seconds > 0 ? seconds : 0) * 1000u;
  overheadText = text;
}

void Actor::ExpireOverheadText(uint64_t nowMs) {
  if (overheadExpiry == 0 && overheadWords[0] == 0) return;
  if (overheadExpiry >= nowMs) return;
  overheadText.clear();
  overheadExpiry = 0;
  overheadWords[0] = 0;
  overheadWords[1] = 0;
}

void Actor::UpdateEffectSlots(AnimatedEffectHost& host, TickSyncRegistry* registry, int32_t cycle) {
  for (size_t k = 0; k < effectSlots.size(); ++k) {
    const ActorSpotEffect& request = updates.spotEffects[k];
    ActorSpotEffect& made = effectRequests[k];
    SharedRef<AnimatedEffect>& slot = effectSlots[k];
    if (request.id != made.id || request.tick != made.tick || request.generation != made.generation) {
      DeleteAnimatedEffect(slot);
      made = request;
      if (request.id != -1 && owner && transform != nullptr) {
        AnimatedEffectParams p;
        p.y = static_cast<float>(request.height);
        p.yaw = request.rotation;
        p.level = level;
        p.attached = true;
        p.definitionId = request.id;
        p.startDelay = request.delay;
        slot = MakeAnimatedEffect(owner, p, registry, transform);
        effectStartTicks[k] = cycle;
      }
    } else if (slot && request.restarts != made.restarts) {
      // A changed restart count alone reuses the live effect and its node; it does not revive a
      // slot whose effect has finished.
      made = request;
      slot->startDelay = request.delay;
      slot->restartRequested = true;
      effectStartTicks[k] = cycle;
    }
    if (!slot) continue;
    AnimatedEffect& e = *slot;
    e.hidden = static_cast<uint16_t>(GetStateByte()) == 0xFFFF || drawSuppressed != 0;
    StepAnimatedEffect(e, host, cycle, effectStartTicks[k]);
    // A played effect goes; its request stays remembered, so it is not made again.
    if (e.finished) {
      DeleteAnimatedEffect(slot);
      continue;
    }
    if (e.transform != nullptr && transform != nullptr && e.transform->Parent() != transform) {
      TransformNode::Detach(e.transform);
      TransformNode::AddChild(transform, e.transform);
    }
  }
}

bool Actor::UpdateModelNode(uint64_t nowMs) {
  RenderModel* m = model.model.get();
  if (m == nullptr) return false;
  if (rememberedModel.Lock().get() != m) {
    rememberedModel = WeakRef<RenderModel>(model.model);
    // Whatever was worked out from the previous model is due again.
    refresh = 1;
    boundsDirty = 1;
  }
  // A request made while there is no model stays set, because of the early return above. The fade
  // begins at the present value, so one that cuts into a running fade does not jump.
  if (fadeRequest != 0) {
    m->StartFade(nowMs, kModelFadeMs, m->animated.ValueAt(nowMs), 0.0f);
    fadeRequest = 0;
  }
  return true;
}

int32_t NpcActor::ComputeStateByte(int32_t, const NpcStateFlags& flags) {
  if (!hasDefinition) return model.model ? static_cast<int32_t>(static_cast<uint16_t>(stateByte)) : 0xFFFF;
  int32_t v = flags.flagX ? 2048 : 0;
  if (drawSuppressed == 0) v += 1;
  if (flags.overlayDue) v += 2;
  // Sizes 1 to 4 add 16, 12, 8 and 4; larger ones add nothing. Size 1 with count 0 and all flags,
  // priorities and drawSuppressed zero gives 1 + 16 + 128 + 256, plus the final 1: 402.
  if (size <= 4) v = v - 4 * size + 20;
  if (flags.count == 0) v += lowPriority != 0 ? 64 : 128;
  if (flags.count == 1) v += lowPriority != 0 ? 32 : 64;
  if (highPriority != 0) {
    v += 1024;
  } else if (noPriority == 0) {
    v += 256;
  }
  if (flags.flagY) v += 2047;
  return static_cast<int32_t>(static_cast<uint16_t>(v + 1));
}

}  // namespace hlx
