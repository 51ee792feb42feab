/*
 * Draws a text with a colour effect and a motion effect, both chosen by number. Two clocks drive
 * them: elapsed time as a fraction of the lifetime, for glows, scrolling, sliding and the fading
 * shake, and a counter that steps once per frame id, for flashing and waves. Draw fixes the start
 * time first, since the progress value depends on it, and advances the counter last.
 */
#include "text/OverheadText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/Renderer2D.h"

namespace hlx {

namespace {

// Packs the channels as 0xRRGGBBAA with full alpha, clamping each to 0..255 first.
uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
  auto clamp = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return (clamp(r) << 24) | (clamp(g) << 16) | (clamp(b) << 8) | 0xFFu;
}

}  // namespace

// Effects 0 to 5 are fixed colours, 6 to 8 swap every ten counts, and 9 to 11 blend along r, which
// Draw runs from 150 down to 0. For effect 9, r = 120 gives Rgb(0, 255, 100).
uint32_t OverheadText::EffectColour(int32_t effect, int32_t counter, int32_t r) {
  const bool firstHalf = counter % 20 <= 9;
  switch (effect) {
    case 0: return kYellow;
    case 1: return 0xFF0000FFu;
    case 2: return 0x00FF00FFu;
    case 3: return 0x00FFFFFFu;
    case 4: return 0xFF00FFFFu;
    case 5: return 0xFFFFFFFFu;
    case 6: return firstHalf ? 0xFF0000FFu : kYellow;
    case 7: return firstHalf ? 0x0000FFFFu : 0x00FFFFFFu;
    case 8: return firstHalf ? 0x00B000FFu : 0x80FF80FFu;
    default: break;
  }
  // Past the end time (r below 0) a glow holds its last phase.
  const int32_t phase = std::max(r, 0);
  if (effect == 9) {
    if (phase < 50) return Rgb(255, 5 * phase, 0);
    if (phase < 100) return Rgb(255 - 5 * (phase - 50), 255, 0);
    if (phase < 150) return Rgb(0, 255, 5 * (phase - 100));
    return kYellow;
  }
  if (effect == 10) {
    if (phase < 50) return Rgb(255, 0, 5 * phase);
    if (phase < 100) return Rgb(255 - 5 * (phase - 50), 0, 255);
    if (phase < 150) return Rgb(5 * (phase - 100), 0, 255 - 5 * (phase - 100));
    return kYellow;
  }
  if (effect == 11) {
    if (phase < 50) return Rgb(255 - 5 * phase, 255, 255 - 5 * phase);
    if (phase < 100) return Rgb(5 * (phase - 50), 255, 5 * (phase - 50));
    if (phase < 150) return Rgb(255 - 5 * (phase - 100), 255, 255);
    return kYellow;
  }
  return kYellow;
}

float OverheadText::Progress(uint64_t now) const {
  const uint64_t span = endTime - startTime;
  // An empty lifetime counts as finished, which also avoids dividing by zero.
  if (span == 0) return 1.0f;
  return static_cast<float>(now - startTime) / static_cast<float>(span);
}

void OverheadText::Draw(Renderer2D& renderer, TextStyle& style, const SpriteShortcutTable* shortcuts, int32_t x,
                        int32_t y, int32_t width, text::Font& font, bool effectsOn, int32_t frameId, uint64_t now) {
  // Zero means not yet shown, so the lifetime's start is the first draw.
  if (startTime == 0) startTime = now;
  std::string shown;
  if (shortcuts != nullptr && shortcuts->enabled) {
    InsertSpriteShortcuts(*shortcuts, shown, text);
  } else {
    shown = text;
  }
  style.renderer = &renderer;
  // This path returns early, so the counter stands still while effects are off.
  if (!effectsOn) {
    font.DrawTextIfNotEmpty(style, shown.data(), shown.size(), x, y, width, 1, kYellow, kShadow, false);
    return;
  }
  const float frac = Progress(now);
  // Progress is scaled to 150 steps: at a fifth of the lifetime u is 30 and r is 120.
  const int32_t u = static_cast<int32_t>(frac * 150.0f);
  const int32_t r = 150 - u;
  const uint32_t colour = EffectColour(colourEffect, counter, r);
  const FontMetrics& m = font.Metrics();
  const float c = static_cast<float>(counter);
  if (motionEffect >= 1 && motionEffect <= 3) {
    // One offset per byte of the expanded text, which is enough because a code point takes at
    // least one byte.
    std::vector<CharOffset> offsets(shown.size());
    float amplitude = 0.0f;
    // The shake starts at 7 pixels and shrinks evenly to nothing at 7/15 of the lifetime.
    if (motionEffect == 3 && frac * 15.0f < 7.0f) amplitude = 7.0f - frac * 15.0f;
    for (size_t i = 0; i < shown.size(); ++i) {
      const float fi = static_cast<float>(i);
      if (motionEffect == 1) {
        offsets[i].dy = static_cast<int32_t>(5.0f * std::sin(0.5f * fi + 0.2f * c));
      } else if (motionEffect == 2) {
        offsets[i].dx = static_cast<int32_t>(5.0f * std::sin(0.2f * (fi + c)));
        offsets[i].dy = static_cast<int32_t>(5.0f * std::sin(0.2f * c + 0.33333334f * fi));
      } else {
        offsets[i].dy = static_cast<int32_t>(std::sin(0.6666667f * fi + c) * amplitude);
      }
    }
    font.DrawTextCentredWithOffsets(style, shown.data(), shown.size(), x, y, colour, kShadow, &offsets);
  } else if (motionEffect == 4 || motionEffect == 5) {
    Renderer2DOwner& owner = renderer.Owner();
    // The clip belongs to the renderer's owner, so it is copied here and put back after the draw;
    // otherwise later drawing would stay confined to this text's window.
    const ClipRect saved = owner.clip;
    const int32_t lineHeight = m.ascent + m.descent;
    int32_t left = x - 50;
    int32_t top = y - m.descent;
    int32_t w = 100;
    int32_t drawX = x;
    int32_t drawY = y;
    if (motionEffect == 4) {
      // The text crosses a 100-pixel window centred on x from right to left. With width 100 its
      // centre goes from x + 150 to x - 150.
      drawX = x + (width + 50) - static_cast<int32_t>(frac * static_cast<float>((width + 50) * 2));
    } else {
      left = x - width / 2;
      top = y;
      w = width;
      const float v = static_cast<float>(lineHeight);
      // The text slides up into place during the first 25 steps, rests, and leaves upwards during
      // the last 25. With a line height of 20 it starts about 20 pixels below y and ends about 20
      // above.
      if (r > 125) {
        drawY = y + static_cast<int32_t>((v * 0.04f) * static_cast<float>(25 - u));
      } else if (r <= 24) {
        drawY = y + static_cast<int32_t>((v * -0.04f) * static_cast<float>(u - 125));
      }
    }
    int32_t right = left + w;
    int32_t bottom = top + lineHeight;
    // Intersects with the clip already in force, so the effect cannot draw outside it.
    if (saved.IsSet()) {
      left = std::max(left, saved.left);
      top = std::max(top, saved.top);
      right = std::min(right, saved.right);
      bottom = std::min(bottom, saved.bottom);
    }
    SetClipRect(owner, left, top, right - left, bottom - top);
    font.DrawTextIfNotEmpty(style, shown.data(), shown.size(), drawX, drawY, width, 1, colour, kShadow, false);
    owner.clip = saved;
  } else {
    font.DrawTextIfNotEmpty(style, shown.data(), shown.size(), x, y, width, 1, colour, kShadow, false);
  }
  // Several draws under the same frame id advance the animation once.
  if (frameId != lastFrameId) {
    lastFrameId = frameId;
    counter += 1;
  }
}

}  // namespace hlx
