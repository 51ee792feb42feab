/*
 * Converts float colours between RGB and HSL, and scales, blends and generates packed integer
 * colours. Hue is a fraction of one turn, and the way back to RGB samples a single curve three
 * times, a third of a turn apart. The packed functions separate channels by shifts and masks and
 * work on plain arguments, so calls may come in any order.
 */
#include "core/image/Colour.h"

#include <algorithm>

namespace hlx {
namespace {

constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kOneSixth = 1.0f / 6.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
// The float just below kTwoThirds: the blue hue wraps with it.
constexpr float kBlueWrap = 0.6666666f;

// The curve rises from p to q in the first sixth, holds q up to one half, falls back to p by two
// thirds and stays there. Only t above 1 is wrapped here: a negative t would extrapolate the
// rising line, so HslToRgb adds a turn first.
float HueChannel(float p, float q, float t) {
  if (t > 1.0f) {
    t -= 1.0f;
  }
  if (t < kOneSixth) {
    return p + (q - p) * 6.0f * t;
  }
  if (t < 0.5f) {
    return q;
  }
  if (t < kTwoThirds) {
    return p + (q - p) * 6.0f * (kTwoThirds - t);
  }
  return p;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void HslToRgb(float h, float s, float l, float& r, float& g, float& b) {
  if (s == 0.0f) {
    r = g = b = l;
    return;
  }
  const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;
  r = HueChannel(p, q, h < -kOneThird ? h + 4.0f / 3.0f : h + kOneThird);
  g = HueChannel(p, q, h < 0.0f ? h + 1.0f : h);
  b = HueChannel(p, q, h < kOneThird ? h + kBlueWrap : h - kOneThird);
}

void RgbToHsl(float r, float g, float b, float& h, float& s, float& l) {
  const float mx = std::max({r, g, b});
  const float mn = std::min({r, g, b});
  const float d = mx - mn;
  l = Clamp01((mx + mn) * 0.5f);
  if (d == 0.0f) {
    h = s = 0.0f;
    return;
  }
  s = Clamp01(l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn));
  if (r == mx) {
    // Hue is counted in sixths of a turn. For (1, 0, 0.5) the difference is -0.5, so 6 is added:
    // 5.5 / 6 is about 0.917, where a negative hue would be clamped to 0.
    h = (g - b) / d + (g < b ? 6.0f : 0.0f);
  } else if (g == mx) {
    h = (b - r) / d + 2.0f;
  } else {
    h = (r - g) / d + 4.0f;
  }
  h = Clamp01(h / 6.0f);
}

uint32_t ScaleColour(uint32_t colour, float factor) {
  // Limited before the conversion so that a large factor cannot overflow it.
  auto scale = [factor](uint32_t channel) {
    const float v = static_cast<float>(channel) * factor;
    return v < 255.0f ? static_cast<uint32_t>(v) : 255u;
  };
  const uint32_t r = scale(colour >> 24), g = scale((colour >> 16) & 0xFF),
                 b = scale((colour >> 8) & 0xFF);
  return r << 24 | g << 16 | b << 8 | (colour & 0xFF);
}

uint32_t BlendColour(uint32_t colour, int32_t greyLevel, int32_t amount, int32_t brightness) {
  if (amount != 0) {
    const uint32_t target = greyLevel >= 128 ? 0xFFFFFFu : 0x020202u * static_cast<uint32_t>(greyLevel);
    const uint32_t keep = static_cast<uint32_t>(256 - amount);
    const uint32_t a = static_cast<uint32_t>(amount);
    // For amounts of 0 to 256 the weights add up to 256, so red and blue can share one
    // multiplication without overlapping. Black with grey 64 and amount 128 gives 0x808080 * 128 /
    // 256 = 0x404040.
    const uint32_t redBlue = (((target & 0xFF00FF) * a + (colour & 0xFF00FF) * keep) >> 8) & 0xFF00FF;
    const uint32_t green = (((target & 0x00FF00) * a + (colour & 0x00FF00) * keep) >> 8) & 0x00FF00;
    colour = redBlue | green;
  }
  if (brightness != 0) {
    const uint32_t k = static_cast<uint32_t>(256 + brightness);
    auto scale = [k](uint32_t channel) { return std::min(channel * k, 0xFFFFu) / 256; };
    colour = scale((colour >> 16) & 0xFF) << 16 | scale((colour >> 8) & 0xFF) << 8 | scale(colour & 0xFF);
  }
  return colour;
}

void HeatColour(uint8_t out[4], int32_t value, int32_t low, int32_t high) {
  if (low >= high) {
    if (low == 0 && high == 0) {
      return;
    }
    if (low == high) {
      // An empty range has no middle: every value gets the low-end colour
      // instead of mirroring the range into itself without end.
      out[3] = 255;
      out[2] = 0;
      out[1] = 64;
      out[0] = 255;
      return;
    }
    // The swapped call has low < high, so it goes no deeper. In the range 100 to 0, value 100
    // becomes 0 and gets red.
    HeatColour(out, static_cast<int32_t>(int64_t{low} + high - value), high, low);
    return;
  }
  const int64_t range = int64_t{high} - low;
  int64_t red, green, blue;
  if (value > high) {
    const int64_t k = (int64_t{value} - high) * 255 / range;
    red = std::min<int64_t>(k, 128);
    green = std::max<int64_t>(255 - 2 * k, 128);
    blue = std::min<int64_t>(3 * k + 64, 255);
  } else {
    // Values below low stay at k = 0, which is red. In 0 to 100, value 50 gives k = 127 and the
    // colour (255, 254, 64).
    const int64_t k = std::max<int64_t>((int64_t{value} - low) * 255 / range, 0);
    if (k < 128) {
      red = 255;
      green = 2 * k;
    } else {
      red = 510 - 2 * k;
      green = 255;
    }
    blue = 64;
  }
  out[3] = static_cast<uint8_t>(red);
  out[2] = static_cast<uint8_t>(green);
  out[1] = static_cast<uint8_t>(blue);
  out[0] = 255;
}

}  // namespace hlx
