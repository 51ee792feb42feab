#include "world/update/ActorAnimator.h"

#include <cstdlib>
#include <vector>

#include "anim/AnimationPlayer.h"
#include "anim/ModelPose.h"

namespace hlx {

namespace {

// The animators kept for the next actors, by kind. Made on first use and
// never freed (an actor let go of by a static destroyed late still finds
// it); the exit routine deletes the kept animators and closes it, so that
// later ones are deleted.
struct KeptAnimators {
  std::vector<ActorAnimator*> npcs;
  std::vector<ActorAnimator*> players;
  bool closed = false;
};

KeptAnimators& KeptLists();

void DeleteKeptAnimators() {
  KeptAnimators& kept = KeptLists();
  kept.closed = true;
  for (std::vector<ActorAnimator*>* list : {&kept.npcs, &kept.players}) {
    for (ActorAnimator* animator : *list) delete animator;
    list->clear();
  }
}

KeptAnimators& KeptLists() {
  static KeptAnimators* kept = [] {
    auto* made = new KeptAnimators;
    made->npcs.reserve(ActorAnimator::kKeptPerKind);
    made->players.reserve(ActorAnimator::kKeptPerKind);
    std::atexit(&DeleteKeptAnimators);
    return made;
  }();
  return *kept;
}

}  // namespace

ActorAnimator::ActorAnimator(Actor& actor_, AssetWorkerPool* workers_, SequenceAssetSource* definitions_,
                             uint64_t (*clock)())
    : EntityAnimator(workers_, definitions_), actor(&actor_), players_(actor_.IsPlayer()), clock_(clock) {}

ActorAnimator::~ActorAnimator() {
  // The model may outlive the actor elsewhere: its meshes must not keep
  // reading this animator's player.
  if (posedModel_) posedModel_->ClearAnimationPlayer();
  if (builtModel && builtModel.get() != posedModel_.get()) builtModel->ClearAnimationPlayer();
}

ActorAnimator::Ptr ActorAnimator::ForActor(Actor& actor, AssetWorkerPool* workers, SequenceAssetSource* definitions,
                                           uint64_t (*clock)()) {
  KeptAnimators& kept = KeptLists();
  std::vector<ActorAnimator*>& list = actor.IsPlayer() ? kept.players : kept.npcs;
  if (!list.empty()) {
    ActorAnimator* animator = list.back();
    list.pop_back();
    animator->actor = &actor;
    animator->workers = workers;
    animator->definitions = definitions;
    animator->clock_ = clock;
    return Ptr(animator);
  }
  if (actor.IsPlayer()) return Ptr(new PlayerAnimator(static_cast<PlayerActor&>(actor), workers, definitions, clock));
  return Ptr(new NpcAnimator(static_cast<NpcActor&>(actor), workers, definitions, clock));
}

size_t ActorAnimator::Kept(bool players) { return players ? KeptLists().players.size() : KeptLists().npcs.size(); }

void ActorAnimator::LetGo() {
  KeptAnimators& kept = KeptLists();
  std::vector<ActorAnimator*>& list = players_ ? kept.players : kept.npcs;
  if (kept.closed || list.size() >= kKeptPerKind) {
    delete this;
    return;
  }
  Retire();
  list.push_back(this);
}

void ActorAnimator::Retire() {
  // As the destructor: no model keeps reading this animator's player.
  if (posedModel_) posedModel_->ClearAnimationPlayer();
  if (builtModel && builtModel.get() != posedModel_.get()) builtModel->ClearAnimationPlayer();
  posedModel_.Reset();
  askedModel_.Reset();
  Renew();
  actor = nullptr;
  workers = nullptr;
  definitions = nullptr;
  clock_ = nullptr;
  actionAskedTick_ = 0;
  actionWaitingId_ = -1;
}

void ActorAnimator::OnSequenceEnded(int32_t sequenceId) {
  // An action replaced by itself (a restart, or the same action over a new
  // model) has not ended for the actor.
  if (sequenceId == action.pending.sequenceId) return;
  if (sequenceId == actor->animation.actionId) actor->animation.actionId = -1;
}

bool ActorAnimator::OnActionFinished(int32_t, const SharedRef<EntityModelSet>&) {
  // An actor's action plays once; the movement sequence shows again after it.
  return false;
}

bool ActorAnimator::RequestOverActorModel(ModelSetRequestOutput& out) {
  SharedRef<RenderModel> model = ActorModel();
  if (!model) return false;
  // The actor's model is both what the set plays over and what keys it.
  out.model = model;
  out.result = model;
  askedModel_ = std::move(model);
  return true;
}

bool ActorAnimator::RequestBaseModelSet(ModelSetRequestOutput& out, int32_t) { return RequestOverActorModel(out); }

bool ActorAnimator::RequestActionModelSet(ModelSetRequestOutput& out, int32_t) { return RequestOverActorModel(out); }

void ActorAnimator::WantBase(int32_t id) {
  if (id < 0) {
    base.pending.Reset();
    base.current.Reset();
    return;
  }
  if (id == base.current.sequenceId) {
    // Back to what plays before the other one was ready: nothing to switch.
    if (base.pending.sequenceId != -1 && base.pending.sequenceId != id) base.pending.Reset();
    return;
  }
  RequestBase(id);
}

void ActorAnimator::WantAction(int32_t id, int32_t delay) {
  if (id < 0) {
    action.pending.Reset();
    action.current.Reset();
    return;
  }
  // The same id again restarts it: it waits in the pending half like any other.
  if (id == action.pending.sequenceId) action.pending.Reset();
  RequestAction(id, delay);
}

bool ActorAnimator::BasePlaying() const { return base.current.sequenceId != -1 && base.current.started != 0; }

void ActorAnimator::Rebind() {
  if (base.current.sequenceId != -1 && base.pending.sequenceId == -1) RequestBase(base.current.sequenceId);
  if (action.current.sequenceId != -1 && action.pending.sequenceId == -1) {
    const int32_t frame = action.current.set ? action.current.set->CurrentFrame() : 0;
    RequestAction(action.current.sequenceId);
    action.pending.setFrameMode = 1;
    action.pending.frame = frame;
  }
  if (base.current.Empty() && action.current.Empty()) {
    // Nothing plays: the new model is taken as the default one.
    if (builtModel) builtModel->ClearAnimationPlayer();
    builtModel.Reset();
  }
}

void ActorAnimator::Drop() {
  const int32_t baseId = base.current.sequenceId != -1 ? base.current.sequenceId : base.pending.sequenceId;
  const int32_t actionId = action.pending.sequenceId;
  if (builtModel) builtModel->ClearAnimationPlayer();
  if (posedModel_) posedModel_->ClearAnimationPlayer();
  Clear();
  builtModel.Reset();
  defaultModel.Reset();
  askedModel_.Reset();
  posedModel_.Reset();
  // The wanted sequences wait for the next model; an action already playing is over.
  if (baseId != -1) RequestBase(baseId);
  if (actionId != -1) {
    RequestAction(actionId);
  } else if (actor->animation.actionId != -1) {
    actor->animation.actionId = -1;
  }
}

bool ActorAnimator::StepFrame(uint64_t now, int32_t tick) {
  SharedRef<RenderModel> model = ActorModel();
  if (!model) {
    if (builtModel || !base.current.Empty() || !action.current.Empty()) Drop();
  } else if (askedModel_ && model.get() != askedModel_.get()) {
    Rebind();
  }
  // An action whose set never gets ready does not hold the movement back.
  // While the actor's look is still loading no set can be ready: its wait
  // starts once the look is there.
  if (action.pending.sequenceId == -1) {
    actionWaitingId_ = -1;
  } else if (action.pending.sequenceId != actionWaitingId_ || actor->IsLoadPending()) {
    actionWaitingId_ = action.pending.sequenceId;
    actionAskedTick_ = tick;
  } else if (tick - actionAskedTick_ > kActionWaitTicks) {
    const int32_t dropped = action.pending.sequenceId;
    action.pending.Reset();
    actionWaitingId_ = -1;
    if (action.current.sequenceId != dropped && actor->animation.actionId == dropped) actor->animation.actionId = -1;
  }
  const bool posed = Update(now, tick, false, 0);
  if (player && player->clock == nullptr) player->clock = clock_;
  if (posedModel_.get() != builtModel.get()) {
    if (posedModel_) posedModel_->ClearAnimationPlayer();
    posedModel_ = builtModel;
  }
  PoseBuiltModel();
  actor->animation.pendingActionId = action.pending.sequenceId;
  return posed;
}

void ActorAnimator::PoseBuiltModel() {
  if (!builtModel || !player) return;
  PoseModelMeshesWhenSampled(*builtModel, *player);
}

}  // namespace hlx
