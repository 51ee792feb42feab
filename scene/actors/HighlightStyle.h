// HighlightStyle and HighlightFade: how an actor's outline looks (mode,
// width, colour) and how strongly it shows this frame — a fade that rises
// while the pointer picking keeps stamping the actor (the stamp's tick is
// this tick or the one before) and falls otherwise, with a pulse (phase 0
// to 2) that brightens and widens the outline.
//
// Plain values: the world owns the styles, each actor its fade (the stamp
// the picking's workers write). Main thread, except the stamp.
#pragma once

#include <cstdint>

namespace hlx {

struct HighlightFade {
  static constexpr float kIdle = -2.0f;

  int32_t lastHighlightCycle = 0;   // the tick of the last pick stamp
  float highlightIntensity = 0.0f;  // squared distance to the pick's reference point
  float fadeLength = 0.0f;          // the outline's strength
  float fadeCounter = kIdle;        // the pulse phase (kIdle: no pulse)
  bool locked = false;              // the pulse holds at its peak
  float timeFactor = 1.0f;          // scales the strength while no pulse runs

  // One frame of the fade at `tick` (the clock the picks stamp with).
  void Step(int32_t tick, float dt);
};

struct HighlightDistances {
  float maximum = 0.0f;     // no outline at or beyond
  float nearDistance = 0.0f;
  float fadeStart = 1.0f;
  float extraWidth = 0.0f;
};

struct HighlightResult {
  float width = 0.0f;
  float colour[3] = {0, 0, 0};
  float alpha = 0.0f;
};

// The pulse's colour: rgb with its HSL lightness moved a fraction p of the
// way to 0.85 (the flash brightens the outline towards white).
void LightenTowardPulse(const float rgb[3], float p, float out[3]);

struct HighlightStyle {
  int32_t mode = 0;  // 3: none
  float width = 0.0f;
  float colour[3] = {0, 0, 0};
  float fourth = 0.0f;
  float secondColour[3] = {0, 0, 0};  // the style's second tint

  // False when there is no outline this frame.
  static bool Evaluate(const HighlightStyle& style, const HighlightFade& fade, const HighlightDistances& settings,
                       HighlightResult& out);
};

}  // namespace hlx
