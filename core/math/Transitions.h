// Timed values: a start and an end value on the frame clock (milliseconds
// of the monotonic clock, taken once per frame). Lighting, fog, scattering
// and post-process settings glide between values through them.
//
// Evaluation at time T: at or after the end time the end value; before the
// start time the start value; in between the linear blend, with the fraction
// computed in double precision and rounded to float. An end time of 0 means
// the end value is already reached, and an end time equal to the start time
// never divides (one of the first two rules always holds for it).
//
// Plain values; main thread.
#pragma once

#include <array>
#include <cstdint>

namespace hlx {

template <int N>
struct Transition {
  using Value = std::array<float, N>;
  uint64_t startTime = 0;
  Value startValue{};
  uint64_t endTime = 0;
  Value endValue{};

  // The blend fraction at `now` (0 before start, 1 at or after the end).
  float Fraction(uint64_t now) const {
    if (now >= endTime) return 1.0f;
    if (now < startTime) return 0.0f;
    return static_cast<float>(static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime));
  }
  Value At(uint64_t now) const {
    if (now >= endTime) return endValue;
    if (now < startTime) return startValue;
    const float f = Fraction(now);
    Value out{};
    for (int i = 0; i < N; ++i) out[i] = startValue[i] + (endValue[i] - startValue[i]) * f;
    return out;
  }
  // Restarts from the value at `now` towards `target`, reached at now + duration.
  void Start(const Value& target, uint64_t duration, uint64_t now) {
    startValue = At(now);
    startTime = now;
    endValue = target;
    endTime = now + duration;
  }
  // The end value applies at once.
  void Settle(const Value& value) {
    startTime = 0;
    endTime = 0;
    endValue = value;
  }
};

struct FloatTransition {
  uint64_t startTime = 0;
  float startValue = 0.0f;
  uint64_t endTime = 0;
  float endValue = 0.0f;

  float At(uint64_t now) const {
    if (now >= endTime) return endValue;
    if (now < startTime) return startValue;
    const float f =
        static_cast<float>(static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime));
    return startValue + (endValue - startValue) * f;
  }
  void Start(float target, uint64_t duration, uint64_t now) {
    startValue = At(now);
    startTime = now;
    endValue = target;
    endTime = now + duration;
  }
  void Settle(float value) {
    startTime = 0;
    endTime = 0;
    endValue = value;
  }
};

using Vec2Transition = Transition<2>;
using Vec3Transition = Transition<3>;
using Vec4Transition = Transition<4>;

}  // namespace hlx
