// HighlightStyle and HighlightFade: how an actor's outline looks (mode,
// width, colour) and how strongly it shows this frame — a fade that rises
// while the actor is the followed one and falls otherwise, with a pulse
// (phase 0 to 2) that brightens and widens the outline.
//
// Plain values: the world owns the styles, each actor its fade. Main thread.
#pragma once

#include <cstdint>

namespace hlx {

struct HighlightFade {
  static constexpr float kIdle = -2.0f;

  float distanceSq = 0.0f;  // squared distance to the camera
  float strength = 0.0f;
  int32_t followedId = -1;
  float phase = kIdle;
  bool locked = false;       // the pulse holds at its peak
  float timeFactor = 1.0f;   // scales the strength while no pulse runs

  void Step(int32_t id, float dt);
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
