/*
 * Derives a voice's volume from its distance to the listener, then its pan from distance and
 * camera-relative direction, in angle units of 16384 per turn.
 */
#include "scene/actors/PositionalVoice.h"

#include <algorithm>
#include <cmath>

namespace hlx {

namespace {
constexpr float kAngleUnitsPerRadian = 2607.5945f;  // 16384 / 2 pi
}

void PositionalVoice::UpdateLevelAndPan(PositionalVoice* v, const VoiceListener& listener) {
  if (v == nullptr) return;
  const float dx = v->position[0] - listener.position[0];
  const float dy = v->position[1] - listener.position[1];
  const float dz = v->position[2] - listener.position[2];
  const float r2 = dx * dx + dy * dy + dz * dz;
  const float r = std::sqrt(r2);
  if (r < v->innerRadius) {
    v->volume = v->baseVolume * 0.9f;
  } else if (r < v->outerRadius) {
    // Falls linearly: with radii 1000 and 3000, a distance of 2000 gives f = -0.5 and 0.45 of the
    // base volume.
    const float f = (v->innerRadius - r) / (v->outerRadius - v->innerRadius);
    const float g = (f + 1.0f) * 0.9f;
    v->volume = g > 0.0f ? v->baseVolume * std::min(g, 1.0f) : 0.0f;
  } else {
    v->volume = 0.0f;
    // Inaudible, so the old pan stays.
    return;
  }
  if (v->positionMode == kVolumeOnly) return;
  if (!listener.hasCamera) {
    v->pan = 0.0f;
    return;
  }
  int32_t yaw = 0;
  if (listener.hasOrientation) {
    float radians = std::fmod(listener.cameraYaw, 2.0f * static_cast<float>(M_PI));
    if (radians < 0.0f) radians += 2.0f * static_cast<float>(M_PI);
    yaw = static_cast<int32_t>(radians * -kAngleUnitsPerRadian);
  }
  const int32_t a = static_cast<int32_t>(std::atan2(dx, dz) * kAngleUnitsPerRadian);
  int32_t rel = (yaw - a - 4096) % 16384;
  if (rel < 0) rel += 16384;
  // Folds the circle so both halves mirror: 12288 becomes 4096.
  const int32_t q = rel <= 8192 ? rel : 16384 - rel;
  int32_t t = 0;
  int32_t s = 0;
  if (r2 == 0.0f) {
    // At distance 0, p spans 0.25 to 0.75; from 4096 units on it spans 0 to 1.
    t = 4096;
    s = 8192;
  } else if (r2 >= 16777216.0f) {
    t = 0;
    s = 16384;
  } else {
    s = static_cast<int32_t>(2.0f * r + 8192.0f);
    t = (16384 - s) >> 1;
  }
  const float p = static_cast<float>(t + (s * q) / 8192) / 16384.0f;
  const float pan = std::sqrt(2.0f * p) - std::sqrt(std::max(0.0f, 2.0f * (1.0f - p)));
  // At p = 1 the difference is about 1.41, hence the clamp.
  v->pan = std::clamp(pan, -1.0f, 1.0f);
}

}  // namespace hlx
