// AnimationCurve: one float channel of a curve clip, keyed in clip frames.
//
// A curve owns its keys (std::vector); it is written once by Decode and then
// only read, so any number of threads may evaluate it at once, each through
// its own CurveEvaluator (the evaluator caches the coefficients of the last
// segment used and is written on every evaluation). Between keys a segment is
// a Hermite cubic, or for weighted curves a Bezier whose time axis is solved
// numerically. Outside the keys the pre- and post-infinity modes apply; every
// mode is bounded: a recursion from the infinity rules evaluates at most one
// level deep, so no key layout (unsorted times, unknown modes) can loop.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

// A tangent component equal to this was not given in the file.
inline constexpr float kTangentNotGiven = 3.4028235e38f;

struct CurveKey {
  int16_t time = 0;
  float value = 0.0f;
  float inTangentX = kTangentNotGiven;
  float inTangentY = kTangentNotGiven;
  float outTangentX = kTangentNotGiven;
  float outTangentY = kTangentNotGiven;
};

struct CurveEvaluator {
  int32_t segment = -1;
  uint8_t linear = 0;
  float startTime = 0.0f;
  float endTime = 0.0f;
  float timeCoefficients[4] = {0, 0, 0, 0};
  float valueCoefficients[4] = {0, 0, 0, 0};
};

// An array of evaluators with the reuse rules of the samplers: resizing to
// the same count re-arms every evaluator, to 0 frees, and a differently
// sized array that already has storage is left as it is.
class CurveEvaluatorArray {
 public:
  void Resize(uint32_t count);
  uint32_t Count() const { return static_cast<uint32_t>(evaluators_.size()); }
  CurveEvaluator& operator[](uint32_t i) { return evaluators_[i]; }

 private:
  std::vector<CurveEvaluator> evaluators_;
};

struct AnimationCurve {
  enum InfinityMode : uint8_t { kConstant = 0, kLinear = 1, kCycle = 2, kCycleOffset = 3, kOscillate = 4 };

  float valueBefore = 0.0f;
  float valueAfter = 0.0f;
  uint8_t kind = 0;
  uint8_t weighted = 0;
  uint8_t preInfinity = 0;
  uint8_t postInfinity = 0;
  std::vector<CurveKey> keys;

  // Reads one curve at the buffer's position; returns the key count, or -1
  // when the buffer ran short (the curve is then unusable).
  static int32_t Decode(AnimationCurve& curve, ByteBuffer& buffer);

  static float Evaluate(const AnimationCurve* curve, CurveEvaluator& evaluator, float time);
  static float EvaluateInfinity(const AnimationCurve& curve, bool pre, CurveEvaluator& evaluator, float time);
  static float EvaluateClamped(const AnimationCurve* curve, CurveEvaluator& evaluator, float time);
};

// Real roots of c[0] + c[1] s + c[2] s^2 + c[3] s^3 (up to `degree`) in
// [0, 1], written in increasing order to roots (room for 3). Returns the
// root count, or -1 when the polynomial is zero.
int32_t SolveCubic(float roots[3], const float c[4], int32_t degree, bool includeZero, bool includeOne);

}  // namespace hlx
