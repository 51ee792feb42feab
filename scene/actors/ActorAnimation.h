// ActorAnimation: the sequences an actor plays and the animation player
// that samples them. The movement layer follows the actor's base animation
// set (standing, walking or running by how it moved this tick); an action
// sequence, when one plays, takes its place until it finishes. Every tick
// the states step their frames and the player's primary slot gets the
// playing sequence; a sample task is posted for actors that are drawn (the
// model reads the pose), so actors out of sight cost no task.
//
// Owned by its actor (the player is made on first use, from the player
// pool). Sequences come from a SequenceSource the world provides (an id
// that is not loaded yet answers null and is asked again next tick).
// Main thread; the sample task runs on the thread pool and is waited for
// before the next one.
#pragma once

#include <cstdint>
#include <memory>

#include "anim/AnimationPlayer.h"
#include "anim/AnimationState.h"

namespace hlx {

class SequenceSource {
 public:
  virtual ~SequenceSource() = default;
  // The playable sequence of an animation id; null while not loaded or unknown.
  virtual std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) = 0;
};

// The base animation set's ids the movement layer chooses from.
struct BaseAnimationIds {
  int32_t stand = -1;
  int32_t walk = -1;
  int32_t run = -1;
};

class ActorAnimation {
 public:
  ~ActorAnimation();

  // Starts an action sequence (-1 stops it) after delay ticks.
  void PlayAction(int32_t id, int32_t delay, int32_t tick, uint64_t now, SequenceSource* source);
  // One tick: picks the movement sequence, steps both states, and asks the
  // player for a sample at the tick when `sample` is set. `moved` is 0
  // standing, 1 walking, 2 running.
  void Tick(int32_t tick, int32_t moved, uint64_t now, SequenceSource* source, uint64_t (*clock)(),
            bool sample = true);
  // One tick of frames for a state; the state finishes when it runs out of
  // loops (or, without loop frames and wrap, reaches its last frame).
  static void StepFrames(AnimationState& state, int32_t tick);

  BaseAnimationIds base;
  // The movement animation chosen from the actor's animation set (-1: none
  // shown); kFollowBase leaves the choice to the base ids and the gait.
  static constexpr int32_t kFollowBase = -2;
  int32_t chosenMovement = kFollowBase;
  AnimationState movement;
  AnimationState action;
  int32_t movementId = -1;
  int32_t actionId = -1;
  int32_t pendingActionId = -1;  // asked for while its sequence loads
  int32_t pendingActionDelay = 0;
  int32_t serverChanges = 0;  // the change count of the server's set last played
  AnimationPlayerPool::Ptr player;
};

}  // namespace hlx
