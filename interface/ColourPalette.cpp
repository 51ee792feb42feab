/*
 * Fills a table of packed RGB values by walking hue, saturation and value, converting each triple
 * and applying a gamma per channel. The shared table is built on first use and returned by
 * reference afterwards.
 */
#include "interface/ColourPalette.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace hlx {

namespace {

uint32_t Channel(float value, float gamma) {
  const float scaled = std::pow(value, gamma) * 256.0f;
  const long rounded = std::lround(scaled);
  // Scaling by 256 lets an input of 1.0 reach 256, which would spill into the neighbouring channel
  // without the clamp.
  return static_cast<uint32_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

void BuildColourPalette(ColourPaletteTable& table, float gamma) {
  for (uint32_t hue = 0; hue < 64; ++hue) {
    // Sampling mid-step keeps h between about 0.05 and 5.95, so the sectors run from 0 to 5.
    const float h = (static_cast<float>(hue) + 0.5f) / 64.0f * 6.0f;
    const int32_t sector = static_cast<int32_t>(h) % 6;
    const float f = h - std::floor(h);
    for (uint32_t sat = 0; sat < 8; ++sat) {
      // Saturation is sampled mid-step too, from 0.0625 to 0.9375, so index 0 is not quite grey.
      const float s = static_cast<float>(sat) * 0.125f + 0.0625f;
      for (uint32_t val = 0; val < 128; ++val) {
        const float v = static_cast<float>(val) / 128.0f;
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        float r = v, g = t, b = p;
        switch (sector) {
          case 0: r = v; g = t; b = p; break;
          case 1: r = q; g = v; b = p; break;
          case 2: r = p; g = v; b = t; break;
          case 3: r = p; g = q; b = v; break;
          case 4: r = t; g = p; b = v; break;
          default: r = v; g = p; b = q; break;
        }
        table[hue << 10 | sat << 7 | val] = Channel(r, gamma) << 16 | Channel(g, gamma) << 8 | Channel(b, gamma);
      }
    }
  }
}

const ColourPaletteTable& ColourPalette() {
  static const std::unique_ptr<ColourPaletteTable> table = [] {
    auto made = std::make_unique<ColourPaletteTable>();
    const float gamma = 0.685f + static_cast<float>(std::rand()) * 0.03f / 2147483648.0f;
    BuildColourPalette(*made, gamma);
    return made;
  }();
  return *table;
}

}  // namespace hlx
