/*
 * Advances an actor's outline fade by one frame and turns style, fade and distance into the width,
 * colour and alpha to draw. Step owns the phase and strength that Evaluate then reads; Evaluate
 * changes neither, and leaves its result untouched when it returns false.
 */
#include "scene/actors/HighlightStyle.h"

#include <algorithm>
#include <cmath>

#include "core/image/Colour.h"

namespace hlx {

namespace {

constexpr float kPulseLightness = 0.85f;

}  // namespace

void HighlightFade::Step(int32_t tick, float dt) {
  // Widened to 64 bits so that stamped + 1 cannot overflow.
  const int64_t stamped = lastHighlightCycle;
  const bool followed = tick == stamped || tick == stamped + 1;
  float& phase = fadeCounter;
  float& strength = fadeLength;
  if (phase != kIdle) {
    if (phase < 0.0f) {
      phase = std::min(phase + 10.0f * dt, 0.0f);
      strength = phase + 1.0f;
    } else if (phase < 1.0f) {
      phase = std::min(phase + 10.0f * dt, 1.0f);
    } else {
      // The rising branch clamps to exactly 1, so a lock set by then freezes both phase and
      // strength at the peak.
      if (locked) return;
      phase += 4.0f * dt;
      if (phase > 2.0f) {
        phase = kIdle;  // the strength stays where the pulse left it
        return;
      }
      strength = followed ? std::min(strength + 20.0f * dt, 1.0f) : strength - 8.0f * dt;
      // Keeps the pulse from vanishing early: at phase 1.5 the strength is at least 0.5, even when
      // the actor is no longer stamped.
      strength = std::max(strength, 2.0f - phase);
    }
    return;
  }
  strength += followed ? 20.0f * dt : -8.0f * dt;
  strength = std::clamp(strength, 0.0f, 1.0f);
}

void LightenTowardPulse(const float rgb[3], float p, float out[3]) {
  float h, s, l;
  RgbToHsl(rgb[0], rgb[1], rgb[2], h, s, l);
  // Lightness 0.35 with p = 0.5 becomes 0.6; a colour lighter than 0.85 is darkened instead.
  l += (kPulseLightness - l) * p;
  HslToRgb(h, s, l, out[0], out[1], out[2]);
}

bool HighlightStyle::Evaluate(const HighlightStyle& style, const HighlightFade& fade,
                              const HighlightDistances& settings, HighlightResult& out) {
  if (style.mode == 3) return false;
  const float phase = fade.fadeCounter;
  const bool running = phase != HighlightFade::kIdle;
  float alpha;
  if (running || style.mode != 1) {
    alpha = fade.fadeLength * (running ? 1.0f : fade.timeFactor);
  } else {
    const float distanceSq = fade.highlightIntensity;
    if (distanceSq == 0.0f || distanceSq >= settings.maximum * settings.maximum) return false;
    const float d = std::sqrt(distanceSq);
    if (d > settings.nearDistance) {
      alpha = 1.0f - std::min((d - settings.fadeStart) * 0.001f, 1.0f);
    } else {
      alpha = settings.fadeStart != 0.0f ? 0.6f + 0.4f * d / settings.fadeStart : 1.0f;
    }
  }
  if (alpha == 0.0f) return false;
  // A style of width 0 stays at 0, which also selects the lower alpha factor below.
  out.width = style.width + (style.width != 0.0f ? settings.extraWidth : 0.0f);
  // The colour reaches its lightest at phase 1, but the width keeps growing: at phase 1.5 a width
  // of 4 becomes 10. A negative phase only fades in, with the plain colour.
  if (running && phase >= 0.0f && phase < 2.0f) {
    LightenTowardPulse(style.colour, std::min(phase, 1.0f), out.colour);
    out.width *= 1.0f + phase;
  } else {
    for (int k = 0; k < 3; ++k) out.colour[k] = style.colour[k];
  }
  out.alpha = (out.width != 0.0f ? 0.83f : 0.5f) * alpha;
  return true;
}

}  // namespace hlx
