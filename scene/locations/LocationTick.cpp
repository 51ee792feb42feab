/*
 * Advances the timed parts of locations: when an ambient sound is due, and how a highlight fades
 * and is drawn. Step reports a due sound and Restart sets the next delay. For highlights, the fade
 * step produces the weight and phase that the batch evaluation then combines into one result for
 * the merged model, writing marks back into the instances as it goes. The entity choice handles
 * single locations separately.
 */
#include "scene/locations/LocationTick.h"

#include <algorithm>
#include <cmath>

#include "core/random/Random30.h"

namespace hlx {

namespace {

constexpr float kTickStrongAlpha = 0.83f;
constexpr float kTickWeakAlpha = 0.5f;

}  // namespace

bool LocationSoundTimer::Step(int32_t gameTick, bool anyPlaying) {
  const int32_t elapsed = lastTick == 0 ? 0 : gameTick - lastTick;
  lastTick = gameTick;
  // The countdown keeps running while a sound plays, and Step does not reset it. Once due it
  // answers true on each step with nothing playing, until Restart is called.
  countdown -= elapsed;
  return countdown < 1 && !anyPlaying;
}

void LocationSoundTimer::Restart(int32_t delayMinimum, int32_t delayMaximum) {
  // A maximum at or below the minimum gives exactly the minimum and draws no random number. Delays
  // of 50 and 80 give 50 to 79.
  const int32_t span = delayMaximum - delayMinimum;
  countdown = delayMinimum + (span > 0 ? NextRandom30(span) : 0);
}

int32_t PickAmbientSound(int32_t count) {
  // An empty list also gives index 0, so the caller must rule it out before indexing.
  if (count <= 1) return 0;
  return NextRandom30(count - 1);
}

BatchHighlightSettings BatchHighlightSettingsOf(const HighlightDistances& distances) {
  BatchHighlightSettings s;
  // The limits are squared to compare with distanceSq directly; scale stays unsquared because it
  // is used with the root.
  s.farSq = distances.maximum * distances.maximum;
  s.scale = distances.fadeStart;
  s.nearSq = distances.nearDistance * distances.nearDistance;
  return s;
}

void StepLocationHighlight(int32_t touchTick, float& weight, float& phase, int32_t tick, float dt) {
  HighlightFade fade;
  fade.lastHighlightCycle = touchTick;
  fade.fadeLength = weight;
  fade.fadeCounter = phase;
  fade.Step(tick, dt);
  weight = fade.fadeLength;
  phase = fade.fadeCounter;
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
  // Pinned is tested before suppress is applied, so a pinned location keeps factor 1.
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
      // Types 0 to 7 are their own style entry; any other type that reaches this point uses entry
      // 0.
      c.entry = f.interactionType >= 0 && f.interactionType <= 7 ? f.interactionType : 0;
      c.factor = factor;
      return c;
  }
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
      // With scale 1000, a root of 1200 beyond the near distance gives 0.8, and a root of 500
      // within it gives 0.6 + 0.2 = 0.8.
      w = d > settings.nearSq ? 1.0f - std::min((root - settings.scale) * 0.001f, 1.0f)
                              : 0.6f + 0.4f * root / settings.scale;
    } else {
      // A definition that disallows highlights silences the steady phase only; a running flash
      // keeps its weight.
      w = in.weight * (steady && !in.definitionAllows ? 0.0f : 1.0f);
    }
    if (w <= 0.0f) {
      in.marks &= static_cast<uint8_t>(~bothMarks);
      continue;
    }
    if (!steady) {
      const float q = std::max(0.5f * in.phase, 0.0f);
      // The instance with the lowest phase becomes the one that pulses, and the previous candidate
      // gives up its pulse mark. On a tie the earlier one stays.
      if (q < best) {
        best = q;
        if (candidate >= 0) instances[static_cast<size_t>(candidate)].marks &= static_cast<uint8_t>(~kHighlightPulseMark);
        candidate = static_cast<int32_t>(i);
        candidateWeight = w;
        // The pulse rises to 1 at phase 1 and falls again: phases 0.5 and 1.5 both give 0.5.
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
  // When instances are only flashing, the candidate's weight stands in; otherwise the next test
  // would drop the pulse as well.
  if (steadyWeight == 0.0f && candidate >= 0) steadyWeight = candidateWeight;
  BatchHighlightResult out;
  if (steadyWeight <= 0.0f) return out;
  const float alpha = strength != 0.0f ? kTickStrongAlpha : kTickWeakAlpha;
  out.highlight = true;
  out.strength = strength;
  for (int c = 0; c < 3; ++c) out.colour[c] = style.colour[c];
  // A weight of 0.8 gives 0.664 with a nonzero style width and 0.4 without.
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
