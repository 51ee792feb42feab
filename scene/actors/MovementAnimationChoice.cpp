/*
 * Chooses the animation an actor should play from its movement kind, its turning state and the
 * angles between where it faces, where it should face and where it moves. FromDefinition builds
 * the set of candidate ids, in which -1 stands for no animation, and ChooseMovementAnimation works
 * on that set and the input alone. It only returns a pick, so applying it, including the count
 * reset, is left to the caller.
 */
#include "scene/actors/MovementAnimationChoice.h"

#include <algorithm>
#include <cmath>

#include "definitions/types/AnimationSetDefinition.h"

namespace hlx {

namespace {

constexpr float kMovementPi = 3.1415927f;
constexpr float kMovementQuarterPi = 0.7853982f;
constexpr float kMovementThreeQuarterPi = 2.3561945f;

MovementAnimationPick PlayMovement(int32_t id, int32_t value, bool force) {
  MovementAnimationPick p;
  p.effect = MovementAnimationPick::Effect::Play;
  p.id = id;
  p.value = value;
  p.force = force;
  return p;
}

}  // namespace

bool MovementAnimationSet::IsIdle(int32_t id) const {
  return std::find(idleAnimations.begin(), idleAnimations.end(), id) != idleAnimations.end();
}

MovementAnimationSet MovementAnimationSet::FromDefinition(const AnimationSetDefinition& d) {
  MovementAnimationSet s;
  s.standAnimation = d.animation1;
  s.idleAnimations = d.idleAnimations;
  s.turnInPlaceA = d.animation38;
  s.turnInPlaceB = d.animation39;
  s.normalForward = d.animation1b;
  s.normalBackward = d.animation40;
  // The sides are read B before A, while the turns below go A before B; swapping a pair would
  // mirror the movement.
  s.normalSideB = d.animation41;
  s.normalSideA = d.animation42;
  s.normalTurnA = d.animation50;
  s.normalTurnB = d.animation51;
  s.fastForward = d.animation6;
  s.fastBackward = d.animation7;
  s.fastSideB = d.animation8;
  s.fastSideA = d.animation9;
  s.fastTurnA = d.animation48;
  s.fastTurnB = d.animation49;
  s.slowForward = d.animation2;
  s.slowBackward = d.animation3;
  s.slowSideB = d.animation4;
  s.slowSideA = d.animation5;
  s.slowTurnA = d.animation46;
  s.slowTurnB = d.animation47;
  const AnimationSetDefinition* definition = &d;
  // Captures a plain pointer, so the definition must outlive the set and its copies.
  s.chooseIdle = [definition](int32_t current) { return definition->PickNext(current); };
  return s;
}

// The half-turn shift undoes the negated axis, so the identity rotation gives 0 and a quarter turn
// about y gives pi/2. Looking straight up or down leaves no horizontal direction and yields 0.
float MovementHeading(const Quat& q) {
  // (0, 0, -1) rotated by q: the negated third column of its rotation.
  const float x = -(2.0f * (q.x * q.z + q.w * q.y));
  const float z = -(1.0f - 2.0f * (q.x * q.x + q.y * q.y));
  if (x == 0.0f && z == 0.0f) return 0.0f;
  const float h = std::atan2(x, z);
  return h > 0.0f ? h - kMovementPi : h + kMovementPi;
}

// Brings an angle into (-pi, pi], so that differences across the seam stay small: 3.0 - (-3.0) =
// 6.0 becomes about -0.28.
float WrapMovementAngle(float a) {
  while (a > kMovementPi) a -= 2.0f * kMovementPi;
  while (a <= -kMovementPi) a += 2.0f * kMovementPi;
  return a;
}

MovementAnimationPick ChooseMovementAnimation(const MovementAnimationSet& set, const MovementAnimationInput& in) {
  const bool turning = in.turnValue > static_cast<float>(in.turnThreshold);
  const bool fast = in.kind == &MoveKind::Run;
  const bool slow = in.kind == &MoveKind::Crawl;
  if (in.kind == &MoveKind::None || in.kind == nullptr) {
    if (turning) {
      const int32_t id = in.turnDirection ? set.turnInPlaceA : set.turnInPlaceB;
      // Without an animation for this turn direction, the actor falls through to the standing
      // choice.
      if (id != -1) return PlayMovement(id, 0, false);
    }
    if (in.secondaryHasInstance && set.IsIdle(in.secondaryId)) {
      // A running idle animation is left alone until its count is above zero; only then is it
      // replaced and the count reset.
      if (in.secondaryCount <= 0) return {};
      MovementAnimationPick p = PlayMovement(
          set.standAnimation != -1 ? set.standAnimation : set.ChooseIdle(in.secondaryId), 1, true);
      p.resetCount = true;
      return p;
    }
    const int32_t stand = set.standAnimation != -1 ? set.standAnimation : set.ChooseIdle(in.secondaryId);
    if (stand == -1) {
      MovementAnimationPick p;
      // With nothing to stand in, the animation is cleared only if no action is set.
      if (in.actionId == -1) p.effect = MovementAnimationPick::Effect::Clear;
      return p;
    }
    // The standing sequence is already playing, and a forced pick would be requested again on each
    // call.
    if (in.secondaryHasInstance && in.secondaryHasModel && in.secondarySequenceId == stand) return {};
    return PlayMovement(stand, 1, true);
  }
  const float facing = MovementHeading(in.rotation);
  const float turn = WrapMovementAngle(MovementHeading(in.targetRotation) - facing);
  // Side and backward animations apply only while the body is within 45 degrees of its target
  // rotation; otherwise the code below picks a forward or turning one.
  if (in.lock == 0 && in.mode != 255 && turn >= -kMovementQuarterPi && turn <= kMovementQuarterPi) {
    const float c = WrapMovementAngle(in.direction - facing);
    const bool sideA = c >= kMovementQuarterPi && c <= kMovementThreeQuarterPi;
    const bool sideB = c >= -kMovementThreeQuarterPi && c <= -kMovementQuarterPi;
    const bool backward = c > kMovementThreeQuarterPi || c < -kMovementThreeQuarterPi;
    // Missing variants fall back to forward of the same gait: facing 0 and moving at pi/2 gives
    // sideA, but with a equal to -1 the result is forward. Exactly 45 and 135 degrees count as
    // sideways.
    auto pick = [&](int32_t forward, int32_t back, int32_t a, int32_t b) {
      if (sideA && a != -1) return a;
      if (sideB && b != -1) return b;
      if (backward && back != -1) return back;
      return forward;
    };
    int32_t id;
    // A gait is used only if it has a forward animation, which guarantees pick a valid fallback; a
    // run without one uses the normal set.
    if (fast && set.fastForward != -1) {
      id = pick(set.fastForward, set.fastBackward, set.fastSideA, set.fastSideB);
    } else if (slow && set.slowForward != -1) {
      id = pick(set.slowForward, set.slowBackward, set.slowSideA, set.slowSideB);
    } else {
      id = pick(set.normalForward, set.normalBackward, set.normalSideA, set.normalSideB);
    }
    return PlayMovement(id, 0, false);
  }
  if (!turning) {
    int32_t id = set.normalForward;
    if (fast && set.fastForward != -1) id = set.fastForward;
    if (slow && set.slowForward != -1) id = set.slowForward;
    return PlayMovement(id, 0, false);
  }
  // A missing turn animation falls back to the forward one of the same gait, not to the normal
  // turn.
  auto turnPick = [&](int32_t a, int32_t b, int32_t forward) {
    const int32_t id = in.turnDirection ? a : b;
    return id != -1 ? id : forward;
  };
  if (fast && set.fastForward != -1) return PlayMovement(turnPick(set.fastTurnA, set.fastTurnB, set.fastForward), 0, false);
  if (slow && set.slowForward != -1) return PlayMovement(turnPick(set.slowTurnA, set.slowTurnB, set.slowForward), 0, false);
  return PlayMovement(turnPick(set.normalTurnA, set.normalTurnB, set.normalForward), 0, false);
}

}  // namespace hlx
