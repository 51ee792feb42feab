#include "world/mapsquare/SequenceInstance.h"

namespace hlx {

namespace {

void SequenceInstanceWaitForPlayer(AnimationPlayer& player) {
  if (player.Pending()) player.WaitReady();
}

}  // namespace

SharedRef<AnimationState> NewPooledAnimationState() { return AnimationStatePool::Acquire(); }

SharedRef<SequenceInstance> SequenceInstance::CreatePooled(AssetWorkerPool* pool, SequenceAssetSource*,
                                                           int32_t sequenceId, int32_t startA, int32_t startB,
                                                           uint8_t startByteA, uint8_t startByteB) {
  return SequenceInstancePool::Acquire(pool, sequenceId, startA, startB, startByteA, startByteB);
}

bool SequenceInstance::Update(SequenceAssetSource* definitions, int32_t key, const AnimationTargetEntries* model,
                              int32_t tick, uint64_t now) {
  // 1. The asset set, once the definitions are ready.
  if (!assets) {
    if (definitions != nullptr && definitions->Ready()) assets = definitions->GetSequenceAssets(sequenceId);
    if (!assets) return false;
  }
  // 2. Ready already: a new key does not restart a state that plays.
  if (state) return true;
  // 3. Another key asks for other frame data.
  if (key != currentKey) {
    currentKey = key;
    frames = AnimationDataHandle{};
  }
  // 4. The frame data of the key.
  if (!assets->set || workers == nullptr) return Ready();
  if (&assets->set->Update(*workers, frames, key, model) != &kAssetDone || !frames.Resolve()) return Ready();
  // 5. Built, but nothing to play.
  if (!frames.data || frames.data->loaded.load(std::memory_order_acquire) == 0) return Ready();
  // 6. The state, from its pool.
  SharedRef<AnimationState> made = NewPooledAnimationState();
  if (!made) return Ready();
  made->Init(frames.data, startA, startB, tick, startByteA != 0, assets->loopFrames, assets->maximumLoops,
             startByteB, now);
  // 7. The old state (none here) goes back to its pool with its reference.
  state = std::move(made);
  return true;
}

std::shared_ptr<const AnimationSequence> SequenceInstance::BindToPlayer(int32_t track, AnimationPlayer& player,
                                                                        bool blend) {
  const int32_t t = track == 1 ? 1 : 0;
  SequenceSlot& slot = player.slots[AnimationPlayer::kRequestedPrimary + t];
  uint8_t& playing = t == 0 ? player.primaryPlaying : player.secondaryPlaying;
  // 1. A blended bind keeps the other track under this one; otherwise the
  // other track stops.
  if (blend) {
    if (assets && assets->secondaryFrames) SequenceInstanceWaitForPlayer(player);
  } else {
    SequenceInstanceWaitForPlayer(player);
    SequenceSlot& other = player.slots[AnimationPlayer::kRequestedPrimary + (1 - t)];
    other.sequence.reset();
    other.state = ClipState{};
    (t == 0 ? player.secondaryPlaying : player.primaryPlaying) = 0;
  }
  if (!state) return nullptr;
  const std::shared_ptr<const AnimationSequence>& data = state->sequence;
  // 2. Frames or a clip to play.
  if (data && (!data->frames.empty() || data->clip)) {
    SequenceInstanceWaitForPlayer(player);
    slot.sequence = data;
    slot.state = state->Clip();
    playing = 1;
    return data;
  }
  // 3. Nothing to play: the track runs, not started, and samples nothing.
  SequenceInstanceWaitForPlayer(player);
  player.hasOutput = 0;
  player.state = 2;
  slot.sequence.reset();
  slot.state = state->Clip();
  slot.state.startTime = kNotStarted;
  playing = 1;
  return nullptr;
}

}  // namespace hlx
