#include "scene/locations/LocationTick.h"

#include <algorithm>
#include <cmath>

#include "core/random/Random30.h"

namespace hlx {

namespace {

constexpr float kTickPulseLightness = 0.85f;
constexpr float kTickStrongAlpha = 0.83f;
constexpr float kTickWeakAlpha = 0.5f;

void TickRgbToHsl(const float c[3], float& h, float& s, float& l) {
  const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  l = (mx + mn) / 2.0f;
  if (mx == mn) {
    h = s = 0.0f;
    return;
  }
  const float d = mx - mn;
  s = l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
  if (mx == c[0]) {
    h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6.0f : 0.0f);
  } else if (mx == c[1]) {
    h = (c[2] - c[0]) / d + 2.0f;
  } else {
    h = (c[0] - c[1]) / d + 4.0f;
  }
  h /= 6.0f;
}

float TickHueChannel(float p, float q, float t) {
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

void TickHslToRgb(float h, float s, float l, float out[3]) {
  if (s == 0.0f) {
    out[0] = out[1] = out[2] = l;
    return;
  }
  const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;
  out[0] = TickHueChannel(p, q, h + 1.0f / 3.0f);
  out[1] = TickHueChannel(p, q, h);
  out[2] = TickHueChannel(p, q, h - 1.0f / 3.0f);
}

}  // namespace

bool LocationSoundTimer::Step(int32_t gameTick, bool anyPlaying) {
  const int32_t elapsed = lastTick == 0 ? 0 : gameTick - lastTick;
  lastTick = gameTick;
  countdown -= elapsed;
  return countdown < 1 && !anyPlaying;
}

void LocationSoundTimer::Restart(int32_t delayMinimum, int32_t delayMaximum) {
  const int32_t span = delayMaximum - delayMinimum;
  countdown = delayMinimum + (span > 0 ? NextRandom30(span) : 0);
}

int32_t PickAmbientSound(int32_t count) {
  if (count <= 1) return 0;
  return NextRandom30(count - 1);
}

EntityHighlightChoice ChooseEntityHighlight(const EntityHighlightFacts& f, bool steady) {
  EntityHighlightChoice c;
  c.entry = 5;
  if (!f.hasDefinition) {
    c.cleared = steady;
    return c;
  }
  if (f.emptyOptions) {
    c.cleared = steady;
    c.factor = f.suppress && !f.pinned ? 0.0f : 1.0f;
    return c;
  }
  if (f.pinned) {
    c.entry = 7;
    return c;
  }
  const float factor = f.suppress ? 0.0f : 1.0f;
  switch (f.interactionType) {
    case 9:
      c.entry = f.typeNineTarget != 0 ? 7 : 5;
      c.factor = factor;
      return c;
    case 8:
      c.cleared = steady;
      c.factor = factor;
      return c;
    default:
      c.entry = f.interactionType >= 0 && f.interactionType <= 7 ? f.interactionType : 0;
      c.factor = factor;
      return c;
  }
}

void LightenTowardPulse(const float rgb[3], float p, float out[3]) {
  float h = 0, s = 0, l = 0;
  TickRgbToHsl(rgb, h, s, l);
  TickHslToRgb(h, s, l + (kTickPulseLightness - l) * p, out);
}

BatchHighlightResult EvaluateBatchHighlight(const HighlightStyle& style, std::vector<BatchHighlightInstance>& instances,
                                            const BatchHighlightSettings& settings) {
  const int32_t mode = style.mode;
  const float strength = style.width;
  float steadyWeight = 0.0f;
  float best = 100000.0f;
  int32_t candidate = -1;
  float candidateWeight = 0.0f, pulse = 0.0f;
  const uint8_t bothMarks = kHighlightSteadyMark | kHighlightPulseMark;
  for (size_t i = 0; i < instances.size(); ++i) {
    BatchHighlightInstance& in = instances[i];
    if (!in.hasObject || mode == 3) {
      in.marks &= static_cast<uint8_t>(~bothMarks);
      continue;
    }
    const bool steady = in.phase == HighlightFade::kIdle;
    float w = 0.0f;
    if (steady && mode == 1) {
      const float d = in.distanceSq;
      if (d <= 0.0f || d >= settings.farSq) {
        in.marks &= static_cast<uint8_t>(~bothMarks);
        continue;
      }
      const float root = std::sqrt(d);
      w = d > settings.nearSq ? 1.0f - std::min((root - settings.scale) * 0.001f, 1.0f)
                              : 0.6f + 0.4f * root / settings.scale;
    } else {
      w = in.weight * (steady && !in.definitionAllows ? 0.0f : 1.0f);
    }
    if (w <= 0.0f) {
      in.marks &= static_cast<uint8_t>(~bothMarks);
      continue;
    }
    if (!steady) {
      const float q = std::max(0.5f * in.phase, 0.0f);
      if (q < best) {
        best = q;
        if (candidate >= 0) instances[static_cast<size_t>(candidate)].marks &= static_cast<uint8_t>(~kHighlightPulseMark);
        candidate = static_cast<int32_t>(i);
        candidateWeight = w;
        pulse = in.phase >= 1.0f ? 2.0f - in.phase : std::max(in.phase, 0.0f);
        in.marks |= kHighlightPulseMark;
      } else {
        in.marks |= kHighlightSteadyMark;
      }
      continue;
    }
    steadyWeight = std::max(steadyWeight, w);
    in.marks = static_cast<uint8_t>((in.marks & ~kHighlightPulseMark) | kHighlightSteadyMark);
  }
  if (steadyWeight == 0.0f && candidate >= 0) steadyWeight = candidateWeight;
  BatchHighlightResult out;
  if (steadyWeight <= 0.0f) return out;
  const float alpha = strength != 0.0f ? kTickStrongAlpha : kTickWeakAlpha;
  out.highlight = true;
  out.strength = strength;
  for (int c = 0; c < 3; ++c) out.colour[c] = style.colour[c];
  out.intensity = steadyWeight * alpha;
  if (candidate >= 0) {
    out.pulse = true;
    LightenTowardPulse(style.colour, pulse, out.pulseColour);
    out.pulseAlpha = alpha * candidateWeight;
    out.pulseStrength = (pulse + 1.0f) * strength;
  }
  return out;
}

}  // namespace hlx
