// EntityAnimator, AnimationChannel, AnimationStartCondition and
// StartConditionRegistry: the two animation channels of an animated entity.
//
// The base channel (standing, moving) and the action channel played over it
// are each double-buffered: a newly wanted sequence waits in the pending half
// until its EntityModelSet (the sequence over the entity's model, its frames
// built in the background) is ready, then becomes current. The animator
// keeps a cache of model sets keyed by (sequence id << 32 | model serial)
// with a least-recently-used list, an optional budget and an age sweep;
// every frame it advances the current sequences, builds the pose into the
// entity's AnimationPlayer, adopts the chosen channel's model as the
// entity's built model and prunes the per-model render objects. Entity kinds
// derive from it and answer four questions (OnSequenceEnded,
// OnActionFinished, RequestBaseModelSet, RequestActionModelSet).
//
// Ownership: the animator owns its channels, its cache (the model sets are
// shared with the channels), its player and its per-model render objects;
// the asset worker pool, the definitions and the start-condition registry
// are the caller's and outlive it. Clear empties the cache into the nodes
// it keeps. Model sets come from their fixed pool (EntityModelSet.h).
// Threads: main thread only; the model sets' frames are built on the asset
// workers, the animator only looks at their readiness.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "anim/AnimationPlayer.h"
#include "core/containers/ReusedNodeMap.h"
#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {

// Start groups of animation channels: each id lists the values of the
// conditions prepared under it; a condition waits while its id lists a value
// above its own.
class StartConditionRegistry {
 public:
  void Add(int32_t id, int32_t value) { entries_[id].push_back(value); }
  void Remove(int32_t id, int32_t value);
  bool Waiting(int32_t id, int32_t value) const;

 private:
  std::unordered_map<int32_t, std::vector<int32_t>> entries_;
};

struct AnimationStartCondition {
  int32_t value = 0;
  int32_t group = -1;  // -1: none
  int32_t id = 0;
  uint8_t due = 0;
  uint8_t prepared = 0;
  StartConditionRegistry* registry = nullptr;  // set by Prepare

  bool IsSet() const { return group != -1 && id != 0; }
  bool Waiting() const { return IsSet() && registry != nullptr && registry->Waiting(id, value); }
  bool IsDue(int32_t) const { return !Waiting(); }
  void Prepare(StartConditionRegistry& r);
  void Reset();
};

// What a model-set request of an entity produced: the entity model built
// for the request and the request result (whose serial keys the cache).
struct ModelSetRequestOutput {
  SharedRef<RenderModel> model;
  SharedRef<RenderModel> result;
};

struct AnimationChannel {
  int32_t sequenceId = -1;
  SharedRef<EntityModelSet> set;
  SharedRef<RenderModel> model;
  SharedRef<RenderModel> result;
  int32_t startValue = 0;
  int32_t resetValue = 5;
  AnimationStartCondition condition;
  uint8_t optionA = 0;
  uint8_t optionB = 0;
  uint8_t hasCondition = 0;
  uint8_t started = 0;
  int32_t startTick = 0;
  int32_t lastSwitchTick = 0;
  int32_t further = 0;
  uint8_t setFrameMode = 0;
  int32_t frame = 0;
  int32_t subFrame = 0;
  int32_t loopCounter = 0;

  // True while the channel runs; the first true starts its sequence.
  bool StartWhenDue(uint64_t now, int32_t tick);
  void Reset();
  bool Empty() const { return !set && sequenceId == -1; }
};

struct AnimationChannelPair {
  int32_t pose = 0;
  AnimationChannel current;
  AnimationChannel pending;
};

// A per-model render object of the entity: the per-mesh records it keeps.
struct EntityRenderObject {
  std::vector<const MeshRenderable*> meshes;
};

class EntityAnimator {
 public:
  static constexpr uint64_t kCacheAgeLimit = 999;

  EntityAnimator(AssetWorkerPool* workers, SequenceAssetSource* definitions);
  virtual ~EntityAnimator();
  EntityAnimator(const EntityAnimator&) = delete;
  EntityAnimator& operator=(const EntityAnimator&) = delete;

  virtual void OnSequenceEnded(int32_t sequenceId) = 0;
  // True when the entity keeps the finished action.
  virtual bool OnActionFinished(int32_t sequenceId, const SharedRef<EntityModelSet>& set) = 0;
  // The default model (sequenceId -1) or the model set request of a base sequence.
  virtual bool RequestBaseModelSet(ModelSetRequestOutput& out, int32_t sequenceId) = 0;
  virtual bool RequestActionModelSet(ModelSetRequestOutput& out, int32_t sequenceId) = 0;

  // Once per frame: true when the entity has a built model. `now` is the
  // animation clock (ns).
  bool Update(uint64_t now, int32_t tick, bool keepBase, int32_t pause);
  void SwitchSequence(AnimationChannelPair& pair, bool isAction, uint64_t now, int32_t tick,
                      const ModelSetRequestOutput& output, int32_t pause);
  // Empties the cache, resets the player and the channels and releases the render objects.
  void Clear();
  // Back to as made, for a next entity: the cache emptied into the nodes it
  // keeps, no model, channel, condition, callable or counter of the last
  // entity, and the player (kept, with its room) as new. The pool and the
  // definitions stay until the next entity's are given.
  void Renew();
  void AdoptModel(const SharedRef<RenderModel>& model);

  // The wanted sequences: they wait in the pending halves.
  void RequestBase(int32_t sequenceId);
  void RequestAction(int32_t sequenceId, int32_t startValue = 0);

  size_t CachedSets() const { return cache_.map.size(); }
  bool Cached(int32_t sequenceId, int32_t serial) const { return cache_.Find(CacheKey(sequenceId, serial)) != nullptr; }
  void SetBudget(int32_t entries) {
    budget = entries;
    budgetInUse = true;
  }

  AssetWorkerPool* workers;
  SequenceAssetSource* definitions;
  StartConditionRegistry* registry = nullptr;
  int32_t ownerValue = 0;
  uint8_t ownerFlag = 0;
  FrameSoundCallback frameSoundCallback;
  uint64_t useCounter = 0;
  int32_t budget = 0;
  bool budgetInUse = false;
  AnimationChannelPair base;
  AnimationChannelPair action;
  AnimationStartCondition baseCondition;
  std::shared_ptr<AnimationPlayer> player;
  uint8_t playerRestart = 0;
  SharedRef<RenderModel> defaultModel;
  struct RenderObjectEntry {
    bool releaseThroughList = false;
    std::unique_ptr<EntityRenderObject> object;
  };
  std::vector<RenderObjectEntry> renderObjects;
  // Where render objects flagged for it go (null: they are deleted at once).
  std::function<void(std::unique_ptr<EntityRenderObject>)> releaseList;
  SharedRef<RenderModel> builtModel;

 private:
  struct CacheEntry {
    SharedRef<EntityModelSet> set;
    int32_t size = 1;
    uint64_t stamp = 0;
    std::list<uint64_t>::iterator position;
  };
  static uint64_t CacheKey(int32_t sequenceId, int32_t serial) {
    return static_cast<uint64_t>(static_cast<uint32_t>(sequenceId)) << 32 | static_cast<uint32_t>(serial);
  }
  SharedRef<EntityModelSet> CacheLookupOrCreate(uint64_t key, int32_t sequenceId, bool isAction,
                                                AnimationChannel& pending, uint64_t now, int32_t tick);
  static constexpr size_t kKeptCacheNodes = 16;
  using Cache = ReusedNodeMap<uint64_t, CacheEntry, kKeptCacheNodes>;
  void CacheRemove(Cache::Map::iterator found);
  void AgeCache();
  void ReleaseRenderObjects();
  void PruneRenderObjects();
  void ResetPlayer();
  std::shared_ptr<AnimationPlayer>& Player();

  // An entry that goes keeps its node, and its place in the age list, for
  // the next set the animator caches (kKeptCacheNodes of each: an actor
  // plays its few movement sequences and actions over one or two models at
  // a time), so that an animator kept for the next actor caches its sets
  // without the heap.
  Cache cache_;
  std::list<uint64_t> lru_;  // oldest first
  std::list<uint64_t> spareLru_;  // the age list's nodes of removed entries
};

}  // namespace hlx
