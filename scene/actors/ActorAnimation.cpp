/*
 * Chooses what an actor plays and either passes the ids to a driver or steps the frames here and
 * fills the player's primary slot. A Tick first retries a waiting action, then picks the movement
 * id; with a driver it ends there, otherwise it steps both states and hands over the action if one
 * plays, else the movement. The player is written to or released only after a wait for its posted
 * task, which may still be using it.
 */
#include "scene/actors/ActorAnimation.h"

namespace hlx {

ActorAnimation::~ActorAnimation() {
  if (player && player->Pending()) player->WaitReady();
}

void ActorAnimation::UseDriver(ActorSequenceDriverPtr next) {
  if (player && player->Pending()) player->WaitReady();
  player.reset();
  movement = AnimationState{};
  action = AnimationState{};
  driver = std::move(next);
  if (!driver) return;
  // What the actor wants now: the movement on the next tick, the action at once.
  movementId = -1;
  // A waiting request is newer than the action playing, so it wins and keeps its delay; an action
  // already under way is told again with delay 0.
  const int32_t wantedAction = pendingActionId >= 0 ? pendingActionId : actionId;
  const int32_t delay = pendingActionId >= 0 ? pendingActionDelay : 0;
  pendingActionId = -1;
  actionId = -1;
  if (wantedAction >= 0) {
    actionId = wantedAction;
    driver->WantAction(wantedAction, delay);
  }
}

void ActorAnimation::PlayAction(int32_t id, int32_t delay, int32_t tick, uint64_t now, SequenceSource* source) {
  pendingActionId = -1;
  if (driver) {
    // The driver loads the sequence; the id stands until it tells the end.
    actionId = id < 0 ? -1 : id;
    driver->WantAction(actionId, delay);
    return;
  }
  if (id < 0) {
    actionId = -1;
    action = AnimationState{};
    return;
  }
  // A null source counts as not loaded: the request is kept and Tick repeats it, and the delay
  // then counts from that later tick.
  std::shared_ptr<const AnimationSequence> sequence = source != nullptr ? source->GetSequence(id) : nullptr;
  if (!sequence) {
    pendingActionId = id;
    pendingActionDelay = delay;
    return;
  }
  actionId = id;
  action.Init(std::move(sequence), 0, delay, tick, -1, 1, 0, now);
  action.Start(tick, delay, now);
}

void ActorAnimation::StepFrames(AnimationState& s, int32_t tick) {
  if (!s.sequence || s.finished != 0) return;
  s.currentTick = tick;
  const int32_t frames = s.FrameCount();
  if (frames <= 0) {
    s.finished = 1;
    return;
  }
  const bool clip = s.sequence->clip != nullptr;
  const std::vector<int32_t>& lengths = s.sequence->frameLengths;
  // At most one pass over the frames per tick: zero-length frames cannot spin.
  for (int32_t guard = 0; guard <= frames; ++guard) {
    if (tick - s.delay < s.frameStartTick) return;
    const int32_t length = clip ? 1 : (s.currentFrame < static_cast<int32_t>(lengths.size()) ? lengths[s.currentFrame] : 1);
    if (tick - s.frameStartTick < length) return;
    // Moving on by the length, not to the current tick, lets late ticks catch up: start 10,
    // lengths 3, no delay, tick 17 passes two frames and leaves the start at 16.
    s.frameStartTick += length > 0 ? length : 0;
    if (s.currentFrame + 1 >= frames) {
      const bool loops = s.loopFrames != -1 && s.loopFrames > 0 && s.loopFrames <= frames && s.playMode != 2;
      if (!loops && !(s.wrap != 0 && s.loopFrames == -1)) {
        s.finished = 1;
        return;
      }
      // The counter also runs for wrapping sequences without loop frames, but the limit does not
      // end them; a maximum of 0 or less sets no limit.
      if (++s.loopCounter >= s.maximumLoops && s.maximumLoops > 0 && !(s.wrap != 0 && s.loopFrames == -1)) {
        s.finished = 1;
        return;
      }
    }
    s.currentFrame = s.nextFrame;
    s.AdvanceNextFrame();
  }
}

void ActorAnimation::Tick(int32_t tick, int32_t moved, uint64_t now, SequenceSource* source, uint64_t (*clock)(),
                          bool sample) {
  if (pendingActionId >= 0 && !driver) PlayAction(pendingActionId, pendingActionDelay, tick, now, source);
  const int32_t wanted =
      chosenMovement != kFollowBase
          ? chosenMovement
          : (moved == 2 && base.run != -1 ? base.run : (moved != 0 && base.walk != -1 ? base.walk : base.stand));
  if (driver) {
    // The frames, the switch and the pose are the driver's, once per frame.
    movementId = wanted;
    driver->WantBase(wanted);
    return;
  }
  // movementId changes only once the new sequence is there, so the old movement keeps playing
  // meanwhile and the lookup repeats each tick.
  if (wanted != movementId || !movement.sequence) {
    std::shared_ptr<const AnimationSequence> sequence =
        wanted >= 0 && source != nullptr ? source->GetSequence(wanted) : nullptr;
    if (sequence || wanted < 0) {
      movementId = wanted;
      movement = AnimationState{};
      if (sequence) {
        // Movement sequences repeat for as long as the actor keeps moving so.
        movement.Init(std::move(sequence), 0, 0, tick, -1, 0, 1, now);
        movement.Start(tick, 0, now);
      }
    }
  }
  StepFrames(movement, tick);
  StepFrames(action, tick);
  // Cleared before the choice below, so the movement takes over in the tick the action ends.
  if (actionId >= 0 && action.finished != 0) {
    actionId = -1;
    action = AnimationState{};
  }
  const AnimationState& playing = actionId >= 0 ? action : movement;
  if (!playing.sequence || playing.sequence->loaded.load(std::memory_order_acquire) == 0) return;
  if (!player) {
    player = NewAnimationPlayer();
    if (!player) return;
  }
  if (player->Pending()) player->WaitReady();
  player->clock = clock;
  player->slots[AnimationPlayer::kRequestedPrimary].state = playing.Clip();
  player->slots[AnimationPlayer::kRequestedPrimary].sequence = playing.sequence;
  player->primaryPlaying = 1;
  if (sample) player->Update(tick, nullptr, 0, nullptr);
}

}  // namespace hlx
