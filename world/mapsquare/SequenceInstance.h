// SequenceInstance: one animation sequence being played on one model. It
// finds the sequence's asset set through the definitions, keeps the frame
// data request of its key (what is animated: a projectile's definition id,
// an entity's appearance key) going until the frames are built, and then
// makes the AnimationState that steps through them. BindToPlayer hands the
// ready state to the primary (track 0) or secondary (track 1) slots of an
// AnimationPlayer.
//
// Ownership: instances come from a fixed pool of kSequenceInstanceSlots
// (the heap when it is full) as shared references; each holds a share of its
// asset set, its frame record (data and request) and its AnimationState,
// which comes from the fixed pool of kAnimationStateSlots (the heap when
// full) and goes back there with the instance's last reference. The asset
// worker pool is the caller's and outlives the instance. Both pools lock
// their own mutex while a slot is taken or given back; everything else runs
// on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "anim/AnimationPlayer.h"
#include "anim/AnimationState.h"
#include "anim/jobs/AnimationDataRequest.h"
#include "core/containers/SharedRef.h"
#include "world/mapsquare/SequenceAssetSource.h"

namespace hlx {

class AssetWorkerPool;

inline constexpr int32_t kSequenceInstanceSlots = 4096;
inline constexpr int32_t kAnimationStateSlots = 4096;

// An AnimationState from its fixed pool (the heap when the pool is full).
SharedRef<AnimationState> NewPooledAnimationState();

class SequenceInstance {
 public:
  SequenceInstance(AssetWorkerPool* pool, int32_t sequenceId, int32_t startA, int32_t startB, uint8_t startByteA,
                   uint8_t startByteB)
      : workers(pool),
        sequenceId(sequenceId),
        startA(startA),
        startB(startB),
        startByteA(startByteA),
        startByteB(startByteB) {}

  // A new instance from the pool (the heap when the pool is full).
  static SharedRef<SequenceInstance> CreatePooled(AssetWorkerPool* pool, SequenceAssetSource* definitions,
                                                  int32_t sequenceId, int32_t startA, int32_t startB,
                                                  uint8_t startByteA, uint8_t startByteB);

  // One step toward readiness; true once the asset set and the state are
  // both there. `model` is what the frame data is built for (null: the
  // sequence's own bones); `now` is the animation clock (ns).
  bool Update(SequenceAssetSource* definitions, int32_t key, const AnimationTargetEntries* model, int32_t tick,
              uint64_t now);
  bool Ready() const { return assets != nullptr && static_cast<bool>(state); }

  // Binds the ready state to track 0 (primary) or 1 (secondary) of the
  // player; answers the frame data bound, or null when the state has none
  // (the track then plays nothing). Rethrows what the player's pending
  // sample task threw.
  std::shared_ptr<const AnimationSequence> BindToPlayer(int32_t track, AnimationPlayer& player, bool blend);

  AssetWorkerPool* workers;
  int32_t sequenceId;
  std::shared_ptr<SequenceAssets> assets;
  int32_t startA;  // the state's play mode
  int32_t startB;  // the state's delay in ticks
  uint8_t startByteA;  // start at a random frame
  uint8_t startByteB;  // a sequence without loop frames wraps to frame 0
  SharedRef<AnimationState> state;
  uint8_t valueByte = 0;
  uint8_t done = 0;
  int32_t currentKey = -1;
  AnimationDataHandle frames;
  std::function<void()> callback;  // the owner's (a projectile moves its own in)
};

using SequenceInstancePool = FixedPool<SequenceInstance, kSequenceInstanceSlots>;
using AnimationStatePool = FixedPool<AnimationState, kAnimationStateSlots>;

}  // namespace hlx
