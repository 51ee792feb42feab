// EntityModelSet: construction, the four animation slots, placement, drawing
// and reset; and the one-sequence part (Update, BuildPose).
#include <cstring>

#include "world/mapsquare/EntityModelSet.h"

namespace hlx {

namespace {

// The smallest table prime not below 17: the first bucket count of the set's map.
constexpr size_t kEntityModelSetFirstBuckets = 17;

}  // namespace

// Rebuilds the state as if it had been playing up to the requested frame, so both the tick fields
// and the clock-based startTime agree. With frame lengths 3, 4, 5, frame 2 and subFrame 1, the
// position is 7 ticks, frameStartTick is tick - 1 and startTime is 8 ticks (160 ms) before now.
void SetAnimationStateFrame(AnimationState& state, int32_t tick, int32_t frame, int32_t subFrame, uint64_t now) {
  const int32_t frames = state.FrameCount();
  // A negative frame becomes 0, one past the end becomes the last, and a sequence without frames
  // gives 0.
  const int32_t at = frame < 0 ? 0 : (frame >= frames ? (frames > 0 ? frames - 1 : 0) : frame);
  // With a clip each frame lasts one tick, so the index is already the position in ticks.
  // Otherwise the lengths of the frames before it are added up.
  int64_t position = at;
  if (state.sequence && !state.sequence->clip) {
    const std::vector<int32_t>& lengths = state.sequence->frameLengths;
    position = 0;
    for (int32_t i = 0; i < at && i < static_cast<int32_t>(lengths.size()); ++i) {
      position += lengths[static_cast<size_t>(i)];
    }
  }
  // Only the lower end is limited. A subFrame longer than the frame makes the next AdvanceState
  // see a large gap and step on from here.
  const int32_t into = subFrame > 0 ? subFrame : 0;
  state.currentFrame = at;
  state.loopCounter = 0;
  state.finished = 0;
  state.delay = 0;
  state.resume = 0;
  state.currentTick = tick;
  state.frameStartTick = tick - into;
  state.AdvanceNextFrame();
  const uint64_t back = static_cast<uint64_t>(position + into) * 20000000u;
  // The times are unsigned, so a start before time zero is held at 0 instead of wrapping to a huge
  // value.
  state.startTime = now > back ? now - back : 0;
}

// Returns false while the slot still waits, so the caller can simply try again on its next step.
// The state is set up once, and later calls return true without touching it.
bool AnimationSlot::Start(int32_t gateValue, int32_t tick, uint64_t now) {
  // 1.
  if (!HasReadyInstance()) return false;
  // 2.-3.
  if (gated != 0) {
    gate.Release();
    if (!gate.IsOpen(gateValue)) return false;
    if (started != 0) return true;
    // Once passed, the gate is disarmed, so IsOpen stays true for this slot even if a later gate
    // value is lower.
    gate.Cancel();
  } else if (started != 0) {
    return true;
  }
  started = 1;
  // 4.
  AnimationState& state = *instance->state;
  if (frameMode != 0) {
    SetAnimationStateFrame(state, tick, startFrame, frameValue, now);
  } else {
    state.Start(tick, startValue, now);
  }
  // The delay serves one start only. A frame-mode start does not use it, but drops it as well.
  startValue = 0;
  return true;
}

// Puts the listed fields back to their defaults, with id -1 meaning an empty slot. This wipes
// gateId too, so a caller that still needs it must save it first.
void AnimationSlot::Clear() {
  id = -1;
  instance.Reset();
  model.Reset();
  third.Reset();
  startValue = 0;
  secondValue = 5;
  gate.Cancel();
  valueByte = restart = gated = started = 0;
  counterA = counterB = 0;
  gateId = 0;
  frameMode = 0;
  startFrame = frameValue = 0;
  count = 0;
}

// The two numbers go to constructionA and constructionB, while valueA and valueB keep their
// default of 16.
EntityModelSet::EntityModelSet(AssetWorkerPool* workers_, SequenceAssetSource* definitions_, int32_t a, int32_t b,
                               std::function<void()> callback)
    : workers(workers_), definitions(definitions_), constructionB(b), constructionA(a),
      createCallback(std::move(callback)) {
  sharedRefs.reserve(kEntityModelSetFirstBuckets);
}

SharedRef<EntityModelSet> EntityModelSet::Create(AssetWorkerPool* workers, SequenceAssetSource* definitions,
                                                 int32_t valueA, int32_t valueB,
                                                 const std::function<void()>& callback) {
  return EntityModelSetPool::Acquire(workers, definitions, valueA, valueB, callback);
}

void MakeEntityModelSet(SharedRef<EntityModelSet>& out, AssetWorkerPool* workers, SequenceAssetSource* definitions,
                        int32_t sequenceId, int32_t valueA, int32_t valueB, uint8_t byteA, uint8_t byteB) {
  out = EntityModelSetPool::Acquire();
  if (!out) return;
  EntityModelSet& set = *out;
  set.workers = workers;
  set.definitions = definitions;
  set.sequenceId = sequenceId;
  set.sequenceValueB = valueB;
  set.sequenceValueA = valueA;
  set.sequenceByteA = byteA;
  set.sequenceByteB = byteB;
  // Must come after sequenceId is set, since the lookup reads it.
  set.ResolveSequence(definitions);
}

// Picks by priority: an action whose gate is open, then the base animation, then the default
// model. An action that still waits at its gate falls through to the base.
RenderModel* EntityModelSet::ChoosePlacementModel(int32_t gateValue) const {
  if (actionSlot.instance && actionSlot.gate.IsOpen(gateValue)) return actionSlot.model.get();
  if (baseSlot.instance) return baseSlot.model.get();
  // With a secondary or queued action pending, no model is chosen, and SetTransform then leaves
  // the parts where they are.
  if (secondarySlot.id == -1 && nextActionSlot.id == -1) return defaultModel.get();
  return nullptr;
}

void EntityModelSet::SetTransform(const Matrix& matrix, int32_t gateValue) {
  // 1. memmove: the source may be the transform itself.
  std::memmove(transform.m, matrix.m, sizeof(transform.m));
  // 2.-3.
  RenderModel* model = ChoosePlacementModel(gateValue);
  // The transform is already stored at this point, so Draw uses the new one even when no part is
  // placed.
  if (model == nullptr) return;
  for (AttachedModelPart& part : parts) {
    if (EntityModelPart* p = part.Get()) p->Place(*model, transform, player.get());
  }
}

bool EntityModelSet::Draw(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view,
                          const FeatureSet& features) {
  if (!mainModel) return false;
  mainModel->SetTransform(transform);
  for (AttachedModelPart& part : parts) {
    if (EntityModelPart* p = part.Get()) p->Draw(queues, renderer, view, features);
  }
  // The parts have been drawn by now, so a false result does not mean that nothing was queued.
  if (mainModel->buildStage != kBuiltStage) return false;
  mainModel->Draw(queues, renderer, view, features, nullptr);
  return true;
}

// Id -1 is ignored, so this call cannot stop a secondary animation. Without force, an animation
// already playing on the base, or on the secondary slot over the same source model, gets just the
// new value and keeps its progress.
void EntityModelSet::PlaySecondaryAnimation(int32_t id, uint8_t value, bool force) {
  // 1.
  if (id == -1) return;
  // 2.
  if (!force) {
    if (id == baseSlot.id && baseSlot.model) {
      baseSlot.valueByte = value;
      if (baseSlot.instance) baseSlot.instance->valueByte = value;
      return;
    }
    if (id == secondarySlot.id && baseSlot.model && secondarySlot.model &&
        secondarySlot.model->sourceKey == baseSlot.model->sourceKey) {
      secondarySlot.valueByte = value;
      return;
    }
  }
  // 3.
  secondarySlot.instance.Reset();
  secondarySlot.started = 0;
  secondarySlot.id = id;
  secondarySlot.valueByte = value;
  secondarySlot.restart = 1;
}

// Returns 1 when the action is queued or was queued already, and 0 for id -1 or an action that
// already has its instance. The queue holds one action, so a new id replaces the waiting one.
int32_t EntityModelSet::QueueActionAnimation(bool armGate, int32_t id, int32_t startValue, uint8_t restart) {
  // 1.-3.
  if (id == -1) return 0;
  if (id == nextActionSlot.id) return 1;
  if (id == actionSlot.id && actionSlot.instance) return 0;
  // 4.
  if (startValue == 0) startValue = nextActionSlot.startValue;
  nextActionSlot.id = -1;
  nextActionSlot.startValue = 0;
  nextActionSlot.started = 0;
  nextActionSlot.valueByte = 0;
  nextActionSlot.gate.Cancel();
  nextActionSlot.instance.Reset();
  nextActionSlot.id = id;
  nextActionSlot.startValue = startValue;
  nextActionSlot.restart = restart;
  // The gateId is deliberately not reset above, because it belongs to the queue slot and not to a
  // single action.
  if (armGate && nextActionSlot.gateId != 0) {
    nextActionSlot.gated = 1;
    nextActionSlot.gate.Arm(nextActionSlot.gateId);
  }
  return 1;
}

int32_t EntityModelSet::StopActionAnimations() {
  // Clear sets the id to -1, so it has to be read first for ReapplyAction.
  const int32_t remembered = actionSlot.id;
  actionSlot.Clear();
  nextActionSlot.Clear();
  int32_t readiness = 0;
  if (player) {
    // Pending work is waited for before the player is reset, and its readiness is read in between
    // because it is the return value when no action was set.
    if (player->Pending()) player->WaitReady();
    readiness = player->ready;
    player->Reset();
  }
  if (remembered == -1) return readiness;
  return ReapplyAction(remembered);
}

void EntityModelSet::Reset() {
  // Whether an animation stays is read before the slots are cleared: read
  // after, every slot would always be empty and the main model always go.
  const bool slotsEmpty = !baseSlot.instance && !secondarySlot.instance && !actionSlot.instance &&
                          !nextActionSlot.instance && baseSlot.id == -1 && secondarySlot.id == -1 &&
                          actionSlot.id == -1 && nextActionSlot.id == -1;
  sharedRefs.clear();
  valueB = valueA;
  list.clear();
  if (player) player->Reset();
  actionSlot.Clear();
  nextActionSlot.Clear();
  baseSlot.Clear();
  secondarySlot.Clear();
  // Owned parts go with their unique pointer, shared ones with their reference.
  parts.clear();
  // If any slot was in use, the main model survives this call. A second Reset finds the slots
  // empty and lets it go.
  if (slotsEmpty) mainModel.Reset();
  defaultModel.Reset();
}

// Brings one slot from id to running animation over as many calls as it needs. A false result
// means empty, not ready yet or held by its gate, and leaves the slot to be tried again.
bool EntityModelSet::StepSlot(AnimationSlot& slot, int32_t key, const AnimationTargetEntries* target,
                              int32_t gateValue, int32_t tick, uint64_t now) {
  if (slot.id == -1) return false;
  if (!slot.instance) {
    slot.instance = SequenceInstance::CreatePooled(workers, definitions, slot.id, 0, 0, 0, 0);
    if (!slot.instance) return false;
    slot.started = 0;
  }
  if (!slot.instance->Update(definitions, key, target, tick, now)) return false;
  // Start sets the started flag, so this has to be read before it. A slot that starts in this call
  // is not stepped until the next one.
  const bool startedNow = slot.started == 0;
  if (!slot.Start(gateValue, tick, now)) return false;
  if (!startedNow) AdvanceState(*slot.instance->state, tick);
  return true;
}

bool EntityModelSet::UpdateSlots(int32_t key, const AnimationTargetEntries* target, int32_t gateValue, int32_t tick,
                                 uint64_t now) {
  // A queued action takes the action slot (a restart replaces the same id).
  if (nextActionSlot.id != -1 && (nextActionSlot.id != actionSlot.id || nextActionSlot.restart != 0)) {
    AnimationSlot queued = std::move(nextActionSlot);
    // Moving a slot copies its plain numbers, so without this Clear the old id would remain and
    // the same action could be promoted again. The gateId is put back for the next queued action.
    nextActionSlot.Clear();
    nextActionSlot.gateId = queued.gateId;
    actionSlot.Clear();
    actionSlot = std::move(queued);
    actionSlot.restart = 0;
  }
  const bool base = StepSlot(baseSlot, key, target, gateValue, tick, now);
  const bool secondary = StepSlot(secondarySlot, key, target, gateValue, tick, now);
  bool action = StepSlot(actionSlot, key, target, gateValue, tick, now);
  // A finished action is removed before binding, so the base animation takes the first track in
  // this same call and no step passes without a pose.
  if (action && actionSlot.instance->state->finished != 0) {
    actionSlot.Clear();
    action = false;
  }
  if (!base && !secondary && !action) return false;
  if (!player) {
    AnimationPlayerPool::Ptr made = NewAnimationPlayer();
    if (!made) return false;
    player = std::shared_ptr<AnimationPlayer>(std::move(made));
  }
  // The first track holds the action or, failing that, the base. The secondary goes on the second
  // track and is layered only when the first one was bound.
  if (action) {
    actionSlot.instance->BindToPlayer(0, *player, false);
  } else if (base) {
    baseSlot.instance->BindToPlayer(0, *player, false);
  }
  if (secondary) secondarySlot.instance->BindToPlayer(1, *player, action || base);
  return true;
}

const std::shared_ptr<const SequenceDefinitionView>& EntityModelSet::ResolveSequence(
    SequenceAssetSource* source) {
  // Looks up only while no definition is held. An empty answer is not remembered, so each later
  // call asks again.
  if (!definition && source != nullptr && source->Ready()) {
    definition = source->GetSequenceDefinition(sequenceId);
    if (definition) {
      hasSequence = true;
      timingMode = definition->timingMode;
      frameSounds = definition->frameSounds;
    }
  }
  return definition;
}

// Can be called every tick: each stage that did not succeed is tried again, and finished ones are
// skipped.
bool EntityModelSet::Update(SequenceAssetSource* source, int32_t modelSerial, const AnimationTargetEntries* target,
                            int32_t tick, uint64_t now) {
  ResolveSequence(source);
  if (!sequence) {
    sequence = SequenceInstance::CreatePooled(workers, source, sequenceId, sequenceValueA, sequenceValueB,
                                              sequenceByteA, sequenceByteB);
    if (!sequence) return false;
  }
  // Shares the instance's state instead of copying it, so what Advance steps is what BuildPose
  // binds. Once the state is held, the instance is no longer updated from here.
  if (!state && sequence->Update(source, modelSerial, target, tick, now)) state = sequence->state;
  return hasSequence && static_cast<bool>(state);
}

void EntityModelSet::BuildPose(int32_t, AnimationPlayer& target, bool layered) {
  // Leaves the player untouched until the instance is ready.
  if (!sequence || !sequence->Ready()) return;
  sequence->BindToPlayer(layered ? 1 : 0, target, layered);
}

}  // namespace hlx
