// TurnController and FacingState: how an actor turns smoothly toward what it
// should face, at its turn rate, always the short way round.
//
// Plain values owned by the actor; a turn of delta radians at rate r reaches
// its target after ceil(|delta / r|) steps. The faced entity is held weakly.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/SharedRef.h"

namespace hlx {

class SceneNode;

struct Quat {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
  static Quat Multiply(const Quat& a, const Quat& b);
  static Quat FromYaw(float yaw);
  // Direction angle of the forward vector (0, 0, -1) rotated by q.
  static bool ForwardYaw(const Quat& q, float& yaw);
};

// Server angle in 16384ths of a turn to radians in (-pi, pi].
float ServerAngleToRadians(int32_t value);

class TurnController {
 public:
  void SetTarget(float yaw);
  Quat Step();

  uint8_t turning = 0;
  Quat current;
  Quat start;
  Quat target;
  float steps = 0.0f;
  int32_t ticksDone = 0;
  float rate = 0.0f;
  uint8_t negative = 1;
};

struct FacingState {
  static constexpr float kUnset = -999.0f;

  float turnRate = 0.0f;
  float turnMultiplier = 1.0f;
  int32_t mode = -1;
  int32_t facedEntityId = -1;
  TurnController turn;
  float lastActorPosition[3] = {0, 0, 0};
  float lastTargetPosition[3] = {0, 0, 0};
  WeakRef<SceneNode> facedEntity;
  int32_t facedEntityIndex = 255;
  float facePosition[3] = {kUnset, kUnset, 0.0f};
  float movementFacing = kUnset;
  float faceAngle = kUnset;
};

}  // namespace hlx
