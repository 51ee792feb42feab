/*
 * Turns a frame time into one blended set of at most three weighted ids and the outputs of three
 * scalar tweens. The set and the tweens each run on their own time windows and share only the time
 * passed in. The current set is rebuilt from the two end sets on each call, so no rounding error
 * builds up from frame to frame.
 */
#include "lighting/state/EnvironmentTransition.h"

#include <algorithm>

namespace hlx {

void EnvironmentTransition::Evaluate(uint64_t now) {
  if (now > end) {
    current = to;
  } else {
    // A window of no length keeps t at 1. Otherwise now is at most end here, and the test against
    // start keeps the unsigned subtraction from wrapping.
    float t = 1.0f;
    if (end > start) {
      t = now <= start ? 0.0f : static_cast<float>(now - start) / static_cast<float>(end - start);
    }
    if (takeFromSet != 0) {
      current = from;
      for (EnvironmentWeight& pair : current) pair.weight *= 1.0f - t;
    } else if (takeToSet != 0) {
      current = to;
      for (EnvironmentWeight& pair : current) pair.weight *= t;
    } else {
      // Three entries from each side fit even when no id is shared.
      std::array<EnvironmentWeight, 6> work{};
      size_t used = 0;
      for (const EnvironmentWeight& pair : from) {
        if (pair.id < 0) continue;
        work[used++] = {pair.id, pair.weight * (1.0f - t)};
      }
      for (const EnvironmentWeight& pair : to) {
        if (pair.id < 0) continue;
        const float w = pair.weight * t;
        bool merged = false;
        for (size_t i = 0; i < 3 && i < used; ++i) {
          if (work[i].id == pair.id) {
            work[i].weight += w;
            merged = true;
            break;
          }
        }
        if (!merged) work[used++] = {pair.id, w};
      }
      if (used <= 3) {
        for (size_t i = 0; i < 3; ++i) current[i] = i < used ? work[i] : EnvironmentWeight{};
      } else {
        float total = 0.0f;
        for (const EnvironmentWeight& pair : work) total += pair.weight;
        std::stable_sort(work.begin(), work.end(),
                         [](const EnvironmentWeight& a, const EnvironmentWeight& b) { return a.weight > b.weight; });
        // Example at t = 0.5: A 0.5, B 0.3, C 0.2 fading to D 1.0 gives D 0.5, A 0.25, B 0.15, C
        // 0.1. The first three sum to 0.9, so a scale of 1.111 lifts them to about 0.556, 0.278
        // and 0.167.
        const float kept = work[0].weight + work[1].weight + work[2].weight;
        const float scale = kept != 0.0f ? total / kept : 1.0f;
        for (size_t i = 0; i < 3; ++i) current[i] = {work[i].id, work[i].weight * scale};
      }
    }
  }
  for (ScalarTween& tween : tweens) {
    if (now < tween.end) {
      if (now >= tween.start) {
        const float ratio =
            static_cast<float>(static_cast<double>(now - tween.start) / static_cast<double>(tween.end - tween.start));
        tween.output = tween.from + (tween.to - tween.from) * ratio;
      } else {
        tween.output = tween.from;
      }
    } else {
      tween.output = tween.to;
    }
  }
}

}  // namespace hlx
