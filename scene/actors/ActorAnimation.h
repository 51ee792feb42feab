// ActorAnimation: the sequences an actor plays and the animation player
// that samples them. The movement layer follows the actor's base animation
// set (standing, walking or running by how it moved this tick); an action
// sequence, when one plays, takes its place until it finishes. Every tick
// the states step their frames and the player's primary slot gets the
// playing sequence; a sample task is posted for actors that are drawn (the
// model reads the pose), so actors out of sight cost no task.
//
// When the actor has a sequence driver (the entity animator of its kind,
// which lives above the scene), ActorAnimation keeps only the actor's side:
// which movement sequence it wants, which action it was told to play and
// with what delay, and which action still plays; the driver loads them over
// the actor's model, switches its channels and builds the pose, and tells
// back when the action ended. Without a driver it plays the sequences itself
// on its own player.
//
// Owned by its actor (the player is made on first use, from the player
// pool; the driver is the animation's, goes first and is let go of through
// its LetGo). Sequences come from a SequenceSource the world provides (an id
// that is not loaded yet answers null and is asked again next tick). Main thread; the sample task runs on
// the thread pool and is waited for before the next one.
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

// The pose side of an actor's sequences: takes the wanted ids and plays them.
class ActorSequenceDriver {
 public:
  virtual ~ActorSequenceDriver() = default;
  // The movement sequence the actor wants now (-1: none); asked every tick.
  virtual void WantBase(int32_t id) = 0;
  // An action sequence after `delay` ticks; -1 stops the one playing.
  virtual void WantAction(int32_t id, int32_t delay) = 0;
  // True while the wanted movement sequence plays.
  virtual bool BasePlaying() const = 0;
  // Once per frame: switches, advances and builds the pose (`now`: the
  // animation clock, ns). True when the actor has a model to pose.
  virtual bool StepFrame(uint64_t now, int32_t tick) = 0;
  // The actor lets go of its driver (it goes, or takes another): the driver
  // is deleted, or kept for the next actor that asks for one. Called once,
  // while the actor is being destroyed or replaces it; it must not read the
  // actor.
  virtual void LetGo() = 0;

  // The deleter of a held driver.
  struct Release {
    void operator()(ActorSequenceDriver* driver) const { driver->LetGo(); }
  };
};

using ActorSequenceDriverPtr = std::unique_ptr<ActorSequenceDriver, ActorSequenceDriver::Release>;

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
  // Hands the sequences to a driver: the own player and states go (the
  // wanted ids stay and are told to the driver on the next tick).
  void UseDriver(ActorSequenceDriverPtr next);
  // True while the movement sequence plays (its state, or the driver's channel).
  bool MovementPlaying() const { return driver ? driver->BasePlaying() : static_cast<bool>(movement.sequence); }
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
  // Null: the sequences play here. Declared last, so it goes first.
  ActorSequenceDriverPtr driver;
};

}  // namespace hlx
