#include "scene/node/AmbientTransition.h"

#include "scene/node/SceneOwner.h"

namespace hlx {

void AmbientTransition::Sample(const AmbientTransition& t, uint64_t time, AmbientLighting& out) {
  if (time >= t.endTime) {
    out = t.end;
    return;
  }
  if (time < t.startTime) {
    out = t.start;
    return;
  }
  const float f = static_cast<float>(static_cast<double>(time - t.startTime) /
                                     static_cast<double>(t.endTime - t.startTime));
  for (int v = 0; v < 7; ++v) {
    for (int k = 0; k < 4; ++k) {
      out.vectors[v][k] = t.start.vectors[v][k] + (t.end.vectors[v][k] - t.start.vectors[v][k]) * f;
    }
  }
}

void AmbientTransition::StartBlend(uint64_t nowMs, const AmbientLighting& target, uint64_t durationMs) {
  const AmbientLighting current = ValueAt(nowMs);
  startTime = nowMs;
  start = current;
  endTime = nowMs + durationMs;
  end = target;
}

bool ApplySquareEnvironment(SceneOwner& owner, float x, float z, uint64_t nowMs, AmbientLighting& model) {
  const AmbientTransition* square = owner.GetAmbientAt(x, z);
  if (square == nullptr) return false;
  AmbientTransition::Sample(*square, nowMs, model);
  return true;
}

}  // namespace hlx
