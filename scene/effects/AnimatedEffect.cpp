/*
 * Takes a world effect from loading through playing to its end. StepAnimatedEffect runs Prepare on
 * each tick until it answers true, then UpdateFrame, which starts the sequence and leaves
 * updatedThisFrame and remainingDelay for DrawsModel; BuildRenderItem adds the model only when
 * DrawsModel agrees. The sync token ties the two steps together: Prepare marks it ready, and
 * UpdateFrame holds the start back until the registry allows it. A false hasModelSet after loading
 * means a static model throughout.
 */
#include "scene/effects/AnimatedEffect.h"
#include "scene/node/SceneDrawPass.h"

#include "anim/ParticleSystem.h"
#include "model/RenderModel.h"
#include "scene/effects/LevelVisibility.h"
#include "scene/node/GroundAlign.h"
#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

using AnimatedEffectPool = FixedPool<AnimatedEffect, AnimatedEffect::kPoolSize>;

}  // namespace

AnimatedEffect::AnimatedEffect(SharedRef<SceneOwner> map, const AnimatedEffectParams& p, TickSyncRegistry* reg)
    : SceneNode(TransformNode::Create(2), std::move(map), kKind, p.level),
      definitionId(p.definitionId),
      effectLevel(p.level),
      yaw(p.yaw),
      attached(p.attached),
      startDelay(p.startDelay),
      syncWanted(p.syncWanted),
      registry(reg) {
  ownsTransform = true;
  // A mode set here wins over the definition's, because Prepare fills playMode only while it is
  // still -1.
  if (p.playModeFlag) playMode = 1;
  if (syncWanted && registry != nullptr) registry->Join(token, p.syncCycle);
  SetPosition(Vector3{p.x, p.y, p.z});
  SetOrientation(yaw);
}

AnimatedEffect::~AnimatedEffect() {
  // Leave is also called for a token that never joined or has already left, so the registry has to
  // accept both.
  if (registry != nullptr) registry->Leave(token);
}

// Stages that are done are skipped by their flags, and one call can pass several stages when the
// host has everything at hand. A false return means the same stage is tried again on the next
// call.
bool AnimatedEffect::Prepare(AnimatedEffectHost& host, int32_t cycle) {
  if (!hasDefinition) {
    if (!host.DefinitionsReady() || !host.FindDefinition(definitionId, definition)) return false;
    hasDefinition = true;
    if (definition.extraYaw != 0.0f) SetOrientation(yaw + definition.extraYaw);
    if (playMode == -1) playMode = definition.playFlag ? 0 : 2;
  }
  if (!hasModel) {
    const SceneStatus status = host.RequestModel(*this);
    if (status == SceneStatus::Failed) {
      // Returning true with hasModel still false is how StepAnimatedEffect recognises a model that
      // can never load.
      if (registry != nullptr) registry->Leave(token);
      return true;  // nothing will ever draw; the group does not wait for it
    }
    if (status != SceneStatus::Done) return false;
    hasModel = true;
  }
  if (!hasModelSet) {
    if (definition.sequenceId == -1) {
      if (registry != nullptr) registry->MarkReady(token);
      token.ready = 1;
      return true;  // a static model
    }
    hasModelSet = true;
  }
  if (!modelSetReady) {
    modelSetReady = host.PrepareModelSet(*this, cycle);
    // Before the first success loaded is false and the effect keeps waiting. Once it has loaded, a
    // model set that must be prepared again still answers true here, while IsDrawable keeps it off
    // the screen.
    if (!modelSetReady) return loaded;
  }
  loaded = true;
  if (registry != nullptr) registry->MarkReady(token);
  token.ready = 1;
  return true;
}

bool AnimatedEffect::IsDrawable() {
  if (!hasModel) return false;
  if (hasModelSet && !modelSetReady) return false;
  if (hasModelSet && !loaded) return false;
  if (attached) return true;
  return NodeLevelVisible(*this, effectLevel);
}

bool AnimatedEffect::UpdateFrame(AnimatedEffectHost& host, int32_t cycle) {
  // Cleared first, so that every early return below leaves the model undrawn for this frame.
  updatedThisFrame = false;
  if (!IsDrawable()) return false;
  if (hasModelSet) {
    if (registry != nullptr) {
      registry->MarkReady(token);
      // After the first start the token has left its group, yet it is asked about again on each
      // frame; the registry must answer true for it or the effect would stop being drawn.
      if (!registry->MayStart(token)) return false;
      registry->Leave(token);
    }
    if (host.SequenceFinished(*this)) return false;
    if ((restartRequested && started) || !started) {
      animationFrame = 0;
      startCycle_ = cycle;
      // The delay is used up by this start: a later restart begins at once unless startDelay has
      // been set again.
      startDelayCycles_ = startDelay;
      startDelay = 0;
      started = true;
      restartRequested = false;
    }
    // With a delay of 30 and a start at cycle 100, cycle 110 has waited 10 and leaves 20; from
    // cycle 130 on nothing is left and DrawsModel lets the model show.
    const int32_t waited = cycle - startCycle_;
    remainingDelay = waited >= startDelayCycles_ ? 0 : startDelayCycles_ - waited;
  }
  updatedThisFrame = true;
  return true;
}

void AnimatedEffect::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  if (!model.model || transform == nullptr || !DrawsModel(pass.flags)) return;
  // The tilt goes into a copy, so the node's own transform stays upright and the ground is looked
  // up afresh for each item.
  Matrix placed = transform->world;
  if (definition.groundContour == kGroundContourAlign) AlignToGround(placed);
  item.Add(*model.model, placed);
}

bool AnimatedEffect::AlignToGround(Matrix& placed) {
  WorldMap* ground = owner ? owner->GetGroundMap() : nullptr;
  if (ground == nullptr || !model.model) return false;
  // Where the ground under a corner is still loading the effect stands
  // upright for the frame.
  return GroundAlign::AlignMatrix(*ground, effectLevel, model.model->bounds, placed.m, 0);
}

bool AnimatedEffect::DrawsModel(uint32_t viewFlags) {
  if (hidden || !IsDrawable() || !updatedThisFrame) return false;
  if (remainingDelay != 0) return false;
  if ((viewFlags & 1u) != 0 && !definition.drawInFlaggedViews) return false;
  return !finished;
}

void AnimatedEffect::ReleaseRenderResources() {
  if (transform != nullptr) TransformNode::Detach(transform);
  model.Reset();
  StopSounds();
  // Its attachments' particles leave with the effect.
  batchSets.reset();
}

SharedRef<AnimatedEffect> MakeAnimatedEffect(const SharedRef<SceneOwner>& map, const AnimatedEffectParams& params,
                                             TickSyncRegistry* registry, TransformNode* parent) {
  SharedRef<AnimatedEffect> e = AnimatedEffectPool::Acquire(map, params, registry);
  if (e && parent != nullptr) TransformNode::AddChild(parent, e->transform);
  return e;
}

void StepAnimatedEffect(AnimatedEffect& e, AnimatedEffectHost& host, int32_t cycle, int32_t& startTick) {
  if (e.finished) return;
  if (!e.Prepare(host, cycle)) return;
  if (!e.hasModel && e.hasDefinition) {
    // The model can never load: nothing will show.
    e.finished = true;
    return;
  }
  if (!e.hasDefinition) return;
  const bool wasStarted = e.started;
  // The result is ignored on purpose of the checks below: an effect that has started can still
  // finish in frames where it is not drawable.
  e.UpdateFrame(host, cycle);
  if (!e.hasModelSet) return;  // a static effect stays until removed
  if (!wasStarted && e.started) startTick = cycle;
  // A length of -1 is unknown, and then only SequenceFinished can end the effect.
  const int32_t length = host.SequenceLength(e);
  if (e.started && length >= 0 && cycle - startTick >= length + e.remainingDelay) e.finished = true;
  if (host.SequenceFinished(e)) e.finished = true;
}

bool AnimatedEffectFromHeap(const SharedRef<AnimatedEffect>& effect) { return effect && !AnimatedEffectPool::Get().Holds(effect.block()); }

void DeleteAnimatedEffect(SharedRef<AnimatedEffect>& effect) {
  if (!effect) return;
  // The local reference keeps the effect alive through the release call, even when the owner held
  // the last one.
  SharedRef<AnimatedEffect> gone = std::move(effect);
  effect = SharedRef<AnimatedEffect>();
  gone->ReleaseRenderResources();
}

}  // namespace hlx
