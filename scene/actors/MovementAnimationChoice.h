// MovementAnimationSet, MovementAnimationInput and ChooseMovementAnimation:
// which movement animation a moving player or NPC shows after a movement
// step: standing (with idle animations), forward, backward or sideways at
// the step's speed, turning while its facing turns, or turning in place.
//
// The set is a plain copy of the animation ids of an animation-set
// definition (the idle choice goes back to the definition through
// chooseIdle, which may be empty). The choice itself is a pure function of
// the set and the entity's movement state: it answers what to play (or that
// the movement slots are to be cleared) and the caller applies it to the
// entity's animation. Main thread only (the idle choice draws random numbers).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "scene/actors/StepQueue.h"
#include "scene/actors/TurnController.h"

namespace hlx {

class AnimationSetDefinition;

struct MovementAnimationSet {
  int32_t standAnimation = -1;
  std::vector<int32_t> idleAnimations;
  int32_t turnInPlaceA = -1, turnInPlaceB = -1;
  int32_t normalForward = -1, normalBackward = -1, normalSideB = -1, normalSideA = -1, normalTurnA = -1,
          normalTurnB = -1;
  int32_t fastForward = -1, fastBackward = -1, fastSideB = -1, fastSideA = -1, fastTurnA = -1, fastTurnB = -1;
  int32_t slowForward = -1, slowBackward = -1, slowSideB = -1, slowSideA = -1, slowTurnA = -1, slowTurnB = -1;
  // The idle animation to play after `current`; -1 when there is none.
  std::function<int32_t(int32_t)> chooseIdle;

  int32_t ChooseIdle(int32_t current) const { return chooseIdle ? chooseIdle(current) : -1; }
  bool IsIdle(int32_t id) const;
  // The movement ids of an animation-set definition (the definition must
  // outlive the set's idle choice).
  static MovementAnimationSet FromDefinition(const AnimationSetDefinition& definition);
};

// The entity's state the choice reads.
struct MovementAnimationInput {
  const MoveKind* kind = &MoveKind::None;  // None: standing; Crawl slow, Walk normal, Run fast
  float direction = 0.0f;                  // radians, as a heading
  Quat rotation;                           // current facing
  Quat targetRotation;                     // facing turned toward
  float turnValue = 0.0f;
  int32_t turnThreshold = 0;
  bool turnDirection = false;  // true: the A turning animations
  uint32_t lock = 0;
  uint32_t mode = 0;
  // The secondary (movement) slot and the action slot.
  bool secondaryHasInstance = false;
  bool secondaryHasModel = false;
  int32_t secondaryId = -1;
  int32_t secondarySequenceId = -1;
  int32_t secondaryCount = 0;
  int32_t actionId = -1;
};

struct MovementAnimationPick {
  enum class Effect { None, Play, Clear };
  Effect effect = Effect::None;
  int32_t id = -1;
  int32_t value = 0;
  bool force = false;
  bool resetCount = false;  // the secondary slot's count goes to 0
};

// Heading of a quaternion: the rotated (0, 0, -1) as an angle in (-pi, pi].
float MovementHeading(const Quat& q);
// An angle folded into (-pi, pi].
float WrapMovementAngle(float angle);

MovementAnimationPick ChooseMovementAnimation(const MovementAnimationSet& set, const MovementAnimationInput& in);

}  // namespace hlx
