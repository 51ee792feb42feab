/*
 * Carries the wanted sequences of an entity from request to pose. RequestBase and RequestAction
 * fill the pending halves; Update then asks for models, lets SwitchSequence swap in what is ready,
 * advances both current channels, builds the pose and settles which model is the built one.
 * Channels and cache share the model sets, so evicting a set from the cache does not take it from
 * a channel that plays it. The map and the age list must hold the same keys, which
 * CacheLookupOrCreate and CacheRemove keep true.
 */
#include "world/mapsquare/EntityAnimator.h"

#include <algorithm>
#include <iterator>

namespace hlx {

// Takes out a single occurrence, because several conditions may have listed the same value under
// one id. An emptied id is erased so that the map does not keep it.
void StartConditionRegistry::Remove(int32_t id, int32_t value) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  std::vector<int32_t>& values = found->second;
  auto at = std::find(values.begin(), values.end(), value);
  if (at != values.end()) values.erase(at);
  if (values.empty()) entries_.erase(found);
}

bool StartConditionRegistry::Waiting(int32_t id, int32_t value) const {
  auto found = entries_.find(id);
  if (found == entries_.end()) return false;
  for (int32_t v : found->second) {
    // Equal values do not hold each other back. With 2 and 5 listed, the condition of value 2
    // waits and that of 5 is due; once 5 is removed, 2 is due as well.
    if (v > value) return true;
  }
  return false;
}

void AnimationStartCondition::Prepare(StartConditionRegistry& r) {
  // A second registration would list the value twice while Reset removes it once, and lower values
  // would wait on the leftover.
  if (prepared != 0 || !IsSet()) return;
  registry = &r;
  r.Add(id, value);
  prepared = 1;
}

void AnimationStartCondition::Reset() {
  // Must come before the assignment below, which wipes the id, value and registry needed to find
  // the entry.
  if (prepared != 0 && registry != nullptr) registry->Remove(id, value);
  *this = AnimationStartCondition{};
}

bool AnimationChannel::StartWhenDue(uint64_t now, int32_t tick) {
  if (!set || !set->hasSequence || !set->state) return false;
  // Tested on each call, not just before the start, so a channel already started also stops
  // running while a higher value is listed.
  if (hasCondition != 0 && !condition.IsDue(tick)) return false;
  if (started == 0) {
    started = 1;
    if (setFrameMode != 0) {
      SetAnimationStateFrame(*set->state, tick, frame, subFrame, now);
    } else {
      set->state->Start(tick, startValue, now);
    }
    // The set may come from the cache with the mark of an earlier run still on it; left there,
    // Update would take the new run for a finished one.
    set->finished = 0;
    startValue = 0;
  }
  return true;
}

void AnimationChannel::Reset() {
  // Assigning a fresh channel does not unregister a prepared condition, so that is done first.
  condition.Reset();
  *this = AnimationChannel{};
}

EntityAnimator::EntityAnimator(AssetWorkerPool* workers_, SequenceAssetSource* definitions_)
    : workers(workers_), definitions(definitions_) {
  // The nodes it keeps, and the map's room for them, made once with the
  // animator: a kept animator's first sets, or more sets than it ever held
  // (a look built again is a new model serial, and with it new keys), then
  // take nothing from the heap in a frame.
  cache_.MakeSpare(kKeptCacheNodes);
  spareLru_.resize(kKeptCacheNodes);
}

EntityAnimator::~EntityAnimator() {
  // A sample task still running is waited for here, where what it threw
  // has no caller left to hear it; the clear below then cannot throw.
  if (player && player->Pending()) {
    try {
      player->WaitReady();
    } catch (...) {
    }
  }
  Clear();
  builtModel.Reset();
  ReleaseRenderObjects();
  defaultModel.Reset();
  action.pending.Reset();
  action.current.Reset();
  base.pending.Reset();
  base.current.Reset();
  baseCondition.Reset();
  frameSoundCallback = nullptr;
  // Released after the built model, to which Update handed a plain pointer to this player.
  player.reset();
}

std::shared_ptr<AnimationPlayer>& EntityAnimator::Player() {
  if (!player) {
    // Made at first use. When none can be had the member stays null, Update builds no pose, and
    // the next call tries again.
    AnimationPlayerPool::Ptr made = NewAnimationPlayer();
    if (made) player = std::shared_ptr<AnimationPlayer>(std::move(made));
  }
  return player;
}

void EntityAnimator::ResetPlayer() {
  if (player) player->Reset();
}

void EntityAnimator::RequestBase(int32_t sequenceId) {
  // Asking again for the sequence already pending must not throw away the set it is waiting for.
  // The comparison ignores the current half; a request for the sequence now playing is dealt with
  // in SwitchSequence. Passing -1 cancels what is pending.
  if (sequenceId == base.pending.sequenceId) return;
  base.pending.Reset();
  base.pending.sequenceId = sequenceId;
}

void EntityAnimator::RequestAction(int32_t sequenceId, int32_t startValue) {
  if (sequenceId == action.pending.sequenceId) return;
  action.pending.Reset();
  action.pending.sequenceId = sequenceId;
  action.pending.startValue = startValue;
}

// Reads the entry's list position before the map entry goes. Splicing moves the node without
// allocating, but it then belongs to the spare list, so a caller walking the age list must have
// stepped past it.
void EntityAnimator::CacheRemove(Cache::Map::iterator found) {
  if (budgetInUse) budget += found->second.size;
  if (spareLru_.size() < kKeptCacheNodes) {
    spareLru_.splice(spareLru_.end(), lru_, found->second.position);
  } else {
    lru_.erase(found->second.position);
  }
  cache_.Remove(found);
}

SharedRef<EntityModelSet> EntityAnimator::CacheLookupOrCreate(uint64_t key, int32_t sequenceId, bool isAction,
                                                              AnimationChannel& pending, uint64_t now,
                                                              int32_t tick) {
  if (CacheEntry* found = cache_.Find(key)) {
    CacheEntry& entry = *found;
    // Moving the node to the recent end keeps entry.position valid and the list sorted by stamp,
    // which AgeCache relies on.
    lru_.splice(lru_.end(), lru_, entry.position);
    entry.stamp = useCounter;
    SharedRef<EntityModelSet> set = entry.set;
    // A cached action may have been played before, so it is started afresh here. In frame mode
    // StartWhenDue places it at a frame instead.
    if (isAction && pending.setFrameMode == 0 && set->state) set->state->Start(tick, pending.startValue, now);
    return set;
  }
  SharedRef<EntityModelSet> set;
  MakeEntityModelSet(set, workers, definitions, sequenceId, 0, 0, 0, 0);
  // A failed creation is not cached, so the next switch attempt tries to make the set again.
  if (!set) return set;
  set->constructionA = ownerValue;
  set->flagByte = isAction ? 0 : ownerFlag;
  set->channelOption = pending.optionB;
  set->frameSoundCallback = frameSoundCallback;
  if (budgetInUse) {
    // The new set is charged first, then the oldest entries go until the budget is no longer
    // negative. With a budget of 2 the third set brings it to -1, and one eviction returns it to
    // 0. The new key is not in the list yet and so cannot be the one evicted.
    budget -= 1;
    while (budget < 0 && !lru_.empty()) CacheRemove(cache_.map.find(lru_.front()));
  }
  // The list node is placed before the map entry is made, since the entry stores an iterator to
  // it. A spare node is reused where there is one.
  if (spareLru_.empty()) {
    lru_.push_back(key);
  } else {
    lru_.splice(lru_.end(), spareLru_, spareLru_.begin());
    lru_.back() = key;
  }
  CacheEntry entry;
  entry.set = set;
  entry.size = 1;
  entry.stamp = useCounter;
  entry.position = std::prev(lru_.end());
  cache_.Add(key, std::move(entry));
  return set;
}

// Fills in the pending half and swaps it with the current one when all conditions hold. Each early
// return leaves the pending half as it is, so that a later Update can carry on from there.
void EntityAnimator::SwitchSequence(AnimationChannelPair& pair, bool isAction, uint64_t now, int32_t tick,
                                    const ModelSetRequestOutput& output, int32_t pause) {
  AnimationChannel& current = pair.current;
  AnimationChannel& pending = pair.pending;
  // 1.
  pending.model = output.model;
  pending.result = output.result;
  const int32_t serial = output.result ? output.result->serial : 0;
  // 2.
  if (!pending.set) {
    pending.set = CacheLookupOrCreate(CacheKey(pending.sequenceId, serial), pending.sequenceId, isAction, pending,
                                      now, tick);
    if (!pending.set) return;
    pending.set->optionByte = isAction ? 0 : pending.optionA;
  }
  // 3.
  if (!pending.set->Update(definitions, serial, nullptr, tick, now)) return;

  uint8_t frameMode = 0;
  int32_t startFrame = 0;
  bool decided = false;
  if (isAction) {
    // 4.
    if (!current.Empty() && !pending.StartWhenDue(now, tick)) return;
    if (current.setFrameMode == 0) ResetPlayer();
    if (current.Empty()) {
      frameMode = pending.setFrameMode;
      startFrame = pending.setFrameMode != 0 ? 0 : pending.frame;
      decided = true;
    } else {
      // Reported before the swap, while current still names the action being replaced.
      OnSequenceEnded(current.sequenceId);
    }
  } else {
    // 5.
    const AnimationChannel& currentAction = action.current;
    const bool actionPending = action.pending.sequenceId != -1;
    if (!actionPending && currentAction.set &&
        (pause == 0 || !currentAction.set->hasSequence || currentAction.set->timingMode != 1)) {
      // With no action pending, the base keeps its old sequence until the current action has left
      // frame 0.
      if (currentAction.set->CurrentFrame() < 1 && currentAction.loopCounter == 0) return;
    }
    if (actionPending) {
      const SharedRef<EntityModelSet>& pendingAction = action.pending.set;
      // A pending action holds the base switch back, except during a pause when its set has
      // timingMode 1. Update tries the action first, so an action switched in this frame is no
      // longer pending here.
      if (!(pause != 0 && pendingAction && pendingAction->timingMode == 1)) return;
    }
    // The same sequence again, for instance over a new model, carries on instead of restarting:
    // with pending.frame 0 and the current set at frame 7, it starts at 7.
    if (pending.sequenceId == current.sequenceId) {
      pending.setFrameMode = 1;
      frameMode = 1;
      startFrame = std::max(pending.frame, current.set ? current.set->CurrentFrame() : 0);
      decided = true;
    }
  }
  if (!decided) {
    if (pending.setFrameMode != 0) {
      startFrame = std::max(pending.frame, current.set ? current.set->CurrentFrame() : 0);
      frameMode = 1;
    } else {
      startFrame = pending.frame;
      frameMode = 0;
    }
  }
  // 6. The tick of the last switch stays with the current side.
  const int32_t lastSwitch = current.lastSwitchTick;
  std::swap(current, pending);
  pending.lastSwitchTick = current.lastSwitchTick;
  current.lastSwitchTick = lastSwitch;
  current.setFrameMode = frameMode;
  current.frame = startFrame;
  if (frameMode != 0) current.started = 0;  // starts again at the decided frame
  // After the swap this half holds the outgoing sequence. Resetting it drops its references and
  // takes its condition out of the registry, which may release lower values that wait.
  pending.Reset();
  if (current.set) {
    current.set->optionByte = current.optionA;
    current.lastSwitchTick = tick;
    // The start tick itself counts: a startTick of 100 at tick 104 gives 5.
    current.set->elapsed = tick - current.startTick + 1;
  }
}

void EntityAnimator::AdoptModel(const SharedRef<RenderModel>& model) {
  // Models are compared by identity, so the same model given every frame does not raise
  // playerRestart.
  if (model.get() == builtModel.get()) return;
  if (model && builtModel) model->animated = builtModel->animated;
  playerRestart = 1;
  builtModel = model;
}

void EntityAnimator::ReleaseRenderObjects() {
  for (RenderObjectEntry& entry : renderObjects) {
    // Moving the object to the list empties the entry, and the reset below then does nothing;
    // other objects are deleted by it.
    if (entry.releaseThroughList && releaseList) {
      releaseList(std::move(entry.object));
    }
    entry.object.reset();
  }
  renderObjects.clear();
}

void EntityAnimator::PruneRenderObjects() {
  if (!builtModel || builtModel->meshes.empty()) {
    ReleaseRenderObjects();
    return;
  }
  const std::vector<MeshHandle>& meshes = builtModel->meshes;
  for (RenderObjectEntry& entry : renderObjects) {
    if (!entry.object) continue;
    std::vector<const MeshRenderable*>& records = entry.object->meshes;
    // Records are matched by address and never dereferenced, so a record of a mesh that is already
    // gone can still be removed.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&meshes](const MeshRenderable* mesh) {
                                   return std::none_of(meshes.begin(), meshes.end(), [mesh](const MeshHandle& h) {
                                     return h.get() == mesh;
                                   });
                                 }),
                  records.end());
  }
}

void EntityAnimator::AgeCache() {
  ++useCounter;
  // The front has the oldest stamp, so a young front means nothing has expired. A set stamped at 1
  // stays at counter 1000, a difference of 999, and expires at 1001.
  if (lru_.empty() || useCounter - cache_.map.find(lru_.front())->second.stamp <= kCacheAgeLimit) return;
  // From the oldest on: sets that a channel still uses stay.
  for (auto it = lru_.begin(); it != lru_.end();) {
    auto entry = cache_.map.find(*it);
    // Advanced first, because CacheRemove may move this node into the spare list.
    ++it;
    if (useCounter - entry->second.stamp <= kCacheAgeLimit) break;
    // A count of 1 means that the cache is the sole holder. A set still in use keeps its old stamp
    // and is looked at again in the next sweep.
    if (entry->second.set.UseCount() == 1) CacheRemove(entry);
  }
}

// The built and default models, baseCondition and the counters of the animator stay; Renew resets
// those too.
void EntityAnimator::Clear() {
  while (!lru_.empty()) CacheRemove(cache_.map.find(lru_.front()));
  ResetPlayer();
  action.pending.Reset();
  action.current.Reset();
  base.pending.Reset();
  base.current.Reset();
  ReleaseRenderObjects();
}

void EntityAnimator::Renew() {
  // A sample still running is waited for first, where what it threw has
  // no caller left to hear it; the clear then cannot throw.
  if (player && player->Pending()) {
    try {
      player->WaitReady();
    } catch (...) {
    }
  }
  Clear();
  if (player) player->Renew();
  builtModel.Reset();
  defaultModel.Reset();
  baseCondition.Reset();
  // Clear has already reset the channels and unregistered their conditions; this also sets the
  // pose values back to 0.
  base = AnimationChannelPair{};
  action = AnimationChannelPair{};
  registry = nullptr;
  ownerValue = 0;
  ownerFlag = 0;
  frameSoundCallback = nullptr;
  releaseList = nullptr;
  useCounter = 0;
  // Must follow Clear, whose evictions add to the budget while it is in use.
  budget = 0;
  budgetInUse = false;
  playerRestart = 0;
}

bool EntityAnimator::Update(uint64_t now, int32_t tick, bool keepBase, int32_t pause) {
  ModelSetRequestOutput output;
  bool toBase = false;
  if (action.pending.sequenceId != -1) {
    // 1.
    const AnimationStartCondition& c = action.pending.condition;
    if (!(c.IsSet() && c.Waiting()) && RequestActionModelSet(output, action.pending.sequenceId)) {
      SwitchSequence(action, true, now, tick, output, pause);
    }
    toBase = true;
  } else if (base.pending.sequenceId == -1) {
    // 2.
    if (!builtModel && base.current.Empty() && !base.pending.set && action.current.Empty() && !action.pending.set) {
      ModelSetRequestOutput fallback;
      if (RequestBaseModelSet(fallback, -1)) {
        defaultModel = fallback.model;
        AdoptModel(fallback.model);
      }
    }
  } else {
    toBase = true;
  }
  // 3.
  if (toBase && base.pending.sequenceId != -1 && !keepBase) {
    if (!(baseCondition.IsSet() && baseCondition.Waiting())) {
      ModelSetRequestOutput request;
      if (RequestBaseModelSet(request, base.pending.sequenceId)) {
        defaultModel = request.model;
        // A request that succeeds without a model leaves nothing to animate: both channels and the
        // built model are dropped.
        if (request.model) {
          SwitchSequence(base, false, now, tick, request, pause);
        } else {
          action.pending.Reset();
          action.current.Reset();
          base.pending.Reset();
          base.current.Reset();
          builtModel.Reset();
        }
      }
    }
  }
  // 4. The action.
  bool actionRunning = action.current.StartWhenDue(now, tick);
  if (actionRunning) {
    EntityModelSet& set = *action.current.set;
    set.Advance(tick, pause, now);
    // The entity is asked only about a finished action, and keeps it current by answering true.
    if ((set.finished != 0 || (set.state && set.state->finished != 0)) &&
        !OnActionFinished(action.current.sequenceId, action.current.set)) {
      ResetPlayer();
      // Saved because the reset sets the id to -1. The callback runs after it and so finds the
      // current action empty.
      const int32_t ended = action.current.sequenceId;
      action.current.Reset();
      OnSequenceEnded(ended);
      actionRunning = false;
    }
  }
  // 5. The base loops.
  const bool baseRunning = base.current.StartWhenDue(now, tick);
  if (baseRunning) {
    EntityModelSet& set = *base.current.set;
    set.Advance(tick, pause, now);
    if (set.finished != 0 || (set.state && set.state->finished != 0)) {
      // StartWhenDue returned true, so the state exists. Both finished marks have to be cleared,
      // or the base would restart in every frame.
      set.state->Start(tick, 0, now);
      set.finished = 0;
      base.current.loopCounter += 1;
    }
  }
  // 6. The pose.
  AnimationChannel* chosen = nullptr;
  if (actionRunning) {
    const EntityModelSet& set = *action.current.set;
    // An action still in its delay, or stopped by the pause under timingMode 1, gives no pose, and
    // the base shows alone.
    if (set.hasSequence && !(pause != 0 && set.timingMode == 1) && set.state && set.state->delay == 0) {
      chosen = &action.current;
    }
  }
  std::shared_ptr<AnimationPlayer>& target = Player();
  if (chosen != nullptr && target) {
    // The base pose goes into the player first and the action follows on the same player. A
    // nonzero optionA on the base leaves the base out.
    if (baseRunning && base.current.optionA == 0) {
      base.current.set->BuildPose(base.pose, *target, false);
      chosen->set->BuildPose(action.pose, *target, true);
    } else {
      chosen->set->BuildPose(action.pose, *target, false);
    }
  } else if (baseRunning && target) {
    chosen = &base.current;
    chosen->set->BuildPose(base.pose, *target, false);
  } else {
    // Without a pose the player is reset and detached from the built model, so that the model does
    // not keep showing the last one.
    chosen = nullptr;
    ResetPlayer();
    if (builtModel) {
      builtModel->ClearAnimationPlayer();
    } else {
      ReleaseRenderObjects();
    }
  }
  // 7.
  if (chosen != nullptr) {
    if (chosen->model) AdoptModel(chosen->model);
    if (builtModel) {
      builtModel->SetAnimationPlayer(target.get());
    } else {
      ReleaseRenderObjects();
    }
  }
  // 8.-9.
  PruneRenderObjects();
  AgeCache();
  // 10.
  return static_cast<bool>(builtModel);
}

}  // namespace hlx
