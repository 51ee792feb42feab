/*
 * Moves a light node's colour and intensity along their fades and works out the colour it gives
 * off. The two Fade functions only store a start, a target and a tick range; StepPointLight does
 * the moving, one step per tick at most. Within a step the fades come first, because the output
 * factor uses the intensity they have just set and the output colour uses both.
 */
#include "world/update/PointLightAnimation.h"

#include <algorithm>
#include <cmath>

#include "world/update/PointLightLists.h"

namespace hlx {

namespace {

constexpr double kLightWaveTwoPi = 6.283185307179586;

float LightFadeFraction(uint32_t tick, uint32_t start, uint32_t end) {
  // An empty or reversed range counts as finished, which also keeps the division below from a zero
  // divisor.
  if (end <= start) return 1.0f;
  // Both ticks become floats before the subtraction, so a tick ahead of the start gives a negative
  // value that clamps to 0 instead of wrapping to a huge one. From 100 to 200, tick 150 gives 0.5.
  const float f = (static_cast<float>(tick) - static_cast<float>(start)) / static_cast<float>(end - start);
  return std::clamp(f, 0.0f, 1.0f);
}

uint32_t LightFadeChannel(uint32_t from, uint32_t to, int shift, float f) {
  // Signed values let a channel fade downwards. The result is cut, not rounded: 255 to 0 at 0.5
  // gives 127.
  const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF);
  const int32_t b = static_cast<int32_t>((to >> shift) & 0xFF);
  const int32_t v = static_cast<int32_t>(static_cast<float>(a) + static_cast<float>(b - a) * f);
  return (static_cast<uint32_t>(v) & 0xFF) << shift;
}

uint32_t LightOutputChannel(uint32_t colour, int shift, float factor) {
  const float v = static_cast<float>((colour >> shift) & 0xFF) * factor;
  // Channels at or above 255 saturate; below that they round, and a negative
  // value keeps its low eight bits.
  const int32_t n = v < 255.0f ? static_cast<int32_t>(std::lround(v)) : 255;
  return (static_cast<uint32_t>(n) & 0xFF) << shift;
}

}  // namespace

uint8_t& LightAnimationFrozen() {
  static uint8_t frozen = 0;
  return frozen;
}

int32_t LightWaveValue(int32_t waveform, uint32_t phase) {
  // Any phase is accepted: the mask wraps it to 0..2047, which also keeps the table index of
  // waveform 3 in range.
  const uint32_t p = phase & 0x7FF;
  switch (waveform) {
    case 1:
      // A sine lifted to 0..2048: phase 0 gives 1024, 512 gives 2048 and 1536 gives 0.
      return static_cast<int32_t>(std::lround((std::sin(static_cast<double>(p) * kLightWaveTwoPi / 2048.0) + 1.0) * 1024.0));
    case 2: return static_cast<int32_t>(p);
    case 3: return static_cast<int32_t>(std::lround(2048.0 * LightNoiseTable()[p]));
    // A square wave: 0 for the first half of the cycle, 2048 for the second.
    case 4: return static_cast<int32_t>((p >> 10) << 11);
    // A triangle: 512 gives 1024, the peak of 2048 is at 1024, and 2047 is back down to 2.
    case 5: return p <= 1023 ? static_cast<int32_t>(2 * p) : static_cast<int32_t>(4096 - 2 * p);
    default: return 2048;
  }
}

void FadePointLightColour(PointLightNode& node, uint32_t target, uint32_t startTick, uint32_t endTick) {
  PointLightFade& f = node.fade;
  // Starting from the colour shown now lets a new fade replace a running one without a jump. The
  // start is stored apart because each step overwrites currentColour.
  f.startColour = f.currentColour;
  f.targetColour = target;
  f.colourStartTick = startTick;
  f.colourEndTick = endTick;
}

void FadePointLightIntensity(PointLightNode& node, float target, uint32_t startTick, uint32_t endTick) {
  PointLightFade& f = node.fade;
  f.startIntensity = f.currentIntensity;
  f.targetIntensity = target;
  f.intensityStartTick = startTick;
  f.intensityEndTick = endTick;
}

void StepPointLight(PointLightNode& node, uint32_t tick, LightDefinitionSource* definitions) {
  PointLightFade& f = node.fade;
  // lastUpdateTick starts at 0, so a step at tick 0 does nothing.
  if (tick <= f.lastUpdateTick) return;
  // A change the light lists have seen is over once its tick has passed.
  if (node.changeTick != 0 && static_cast<uint32_t>(node.changeTick) < tick && node.changeSeen != 0) {
    node.changeTick = 0;
    node.changeSeen = 0;
  }
  if (f.targetColour != f.currentColour && tick != f.colourLastTick) {
    // From the end tick on, the exact target is taken, so the fade ends equal to it and this block
    // stops running.
    uint32_t colour = f.targetColour;
    if (tick < f.colourEndTick) {
      const float t = LightFadeFraction(tick, f.colourStartTick, f.colourEndTick);
      colour = LightFadeChannel(f.startColour, f.targetColour, 24, t) |
               LightFadeChannel(f.startColour, f.targetColour, 16, t) |
               LightFadeChannel(f.startColour, f.targetColour, 8, t) |
               LightFadeChannel(f.startColour, f.targetColour, 0, t);
    }
    f.currentColour = colour;
    f.colourLastTick = tick;
    // A new colour is a new change: it gets this tick's stamp and counts as unseen again.
    node.changeTick = static_cast<int32_t>(tick);
    node.changeSeen = 0;
  }
  if (f.targetIntensity != f.currentIntensity && tick != f.intensityLastTick) {
    if (tick < f.intensityEndTick) {
      const float t = LightFadeFraction(tick, f.intensityStartTick, f.intensityEndTick);
      f.currentIntensity = f.startIntensity + (f.targetIntensity - f.startIntensity) * t;
    } else {
      f.currentIntensity = f.targetIntensity;
    }
    f.intensityLastTick = tick;
  }
  // 2048 is the neutral wave: shifted right by 11 below, it gives back the whole amplitude. It
  // holds whenever no other value is worked out.
  int32_t wave = 2048;
  PointLight* light = node.light.get();
  if (light != nullptr && light->definitionId != -1 && definitions != nullptr && definitions->Ready()) {
    if (const LightAnimationDefinition* d = definitions->Find(light->definitionId)) {
      light->waveform = d->waveform;
      light->base = d->base;
      light->amplitude = d->amplitude;
      light->speed = d->speed;
      // Clearing the id makes the copy happen once. While the source is not ready or has no such
      // definition, the id stays and the next step asks again.
      light->definitionId = -1;
      if (LightAnimationFrozen() == 0) {
        const uint32_t phase =
            (static_cast<uint32_t>(light->phaseOffset) + tick * static_cast<uint32_t>(light->speed) / 50u) & 0x7FFu;
        wave = LightWaveValue(light->waveform, phase);
      }
    }
  }
  const int32_t base = light != nullptr ? light->base : 0;
  const int32_t amplitude = light != nullptr ? light->amplitude : 0;
  // With base 1280, amplitude 768 and wave 1024 the sum is 1280 + 384 = 1664.
  const float factor = static_cast<float>(base + ((wave * amplitude) >> 11)) * (f.currentIntensity / 2048.0f);
  node.outputFactor = factor;
  f.outputColour = (f.currentColour & 0xFF000000u) | LightOutputChannel(f.currentColour, 16, factor) |
                   LightOutputChannel(f.currentColour, 8, factor) | LightOutputChannel(f.currentColour, 0, factor);
  f.lastUpdateTick = tick;
}

}  // namespace hlx
