// OverheadText: a text said above an entity's head, with one colour effect
// (fixed colours, flashes, glows) and one motion effect (waves, shake,
// scroll, slide), drawn centred once per frame by the entity overlays.
//
// The text starts its progress at its first draw; the animation counter
// advances at most once per frame id. The overlay code owns the objects.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "text/Font.h"
#include "text/MarkupBuilders.h"

namespace hlx {

class Renderer2D;

class OverheadText {
 public:
  static constexpr uint32_t kYellow = 0xFFFF00FFu;
  static constexpr uint32_t kShadow = 0x000000FFu;

  std::string text;
  int32_t colourEffect = 0;
  int32_t motionEffect = 0;
  uint64_t endTime = 0;
  uint64_t startTime = 0;
  int32_t counter = 0;
  int32_t lastFrameId = -1;

  // The colour of a colour effect for the counter and the phase r.
  static uint32_t EffectColour(int32_t effect, int32_t counter, int32_t r);
  // The progress fraction at `now` (milliseconds).
  float Progress(uint64_t now) const;

  // x is the horizontal centre; y the top (the baseline for motions 1 to 3).
  void Draw(Renderer2D& renderer, TextStyle& style, const SpriteShortcutTable* shortcuts, int32_t x, int32_t y,
            int32_t width, text::Font& font, bool effectsOn, int32_t frameId, uint64_t now);
};

}  // namespace hlx
