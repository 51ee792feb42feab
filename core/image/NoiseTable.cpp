/*
 * Precomputes packed RGB for all 65,536 combinations of hue, saturation and brightness, once
 * through HSV and once through HSL. Both builders get their storage, draw one exponent for the
 * whole table and fill it in nested loops. NoiseTable::Get reads only the HSL table and builds it
 * on first use. A table's pointer is set before its entries are filled, so a build must finish
 * before another thread reads.
 */
#include "core/image/NoiseTable.h"

#include <cmath>
#include <cstdlib>

#include "core/memory/Allocator.h"

namespace hlx {
namespace {

constexpr int kEntries = 65536;

uint32_t* gTableA = nullptr;  // HSV, 0xFFRRGGBB
uint32_t* gTableB = nullptr;  // HSL, 0x00RRGGBB

// A rebuild reuses the same block, so pointers returned earlier stay valid but see new entries.
// After a failed allocation the pointer stays null and the next call tries again.
uint32_t* TableStorage(uint32_t*& table) {
  if (table == nullptr) {
    table = static_cast<uint32_t*>(Allocate(sizeof(uint32_t) * kEntries));
  }
  return table;
}

// The exponent drawn once per build: 0.685 + rand() * 0.03 / 2^31.
float DrawGamma() { return 0.685f + static_cast<float>(std::rand()) * 1.3969838e-11f; }

// floor(256 * c^e) for a channel c in [0, 1).
uint32_t GammaChannel(float c, float e) {
  // Exponents below 1 brighten: with c = 0.5 and e = 0.7 the result is 157 instead of 128. A
  // channel of 1 would give 256 and spill into the next byte.
  return static_cast<uint32_t>(256.0f * std::pow(c, e));
}

float HslChannel(float p, float q, float t) {
  if (t < 1.0f / 6.0f) {
    return p + (q - p) * 6.0f * t;
  }
  if (t < 0.5f) {
    return q;
  }
  if (t < 2.0f / 3.0f) {
    return p + (q - p) * 6.0f * (2.0f / 3.0f - t);
  }
  return p;
}

}  // namespace

void GameHsvChannels(int hue, int saturation, int value, float& r, float& g, float& b) {
  // Just above 6 so that the sectors split as the game's colours expect.
  const float x = (static_cast<float>(hue) / 64.0f + 1.0f / 128.0f) * 6.0000005f;
  // The whole part picks the sector, the fraction the place inside it. Hue 32 gives x of about
  // 3.047: sector 3, just past its start.
  const int sector = static_cast<int>(x);
  const float f = x - static_cast<float>(sector);
  const float s = static_cast<float>(saturation) / 8.0f + 1.0f / 16.0f;
  const float v = static_cast<float>(value) / 128.0f;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}

const uint32_t* InitNoiseTableA() {
  uint32_t* table = TableStorage(gTableA);
  if (table == nullptr) {
    return nullptr;
  }
  const float e = DrawGamma();
  for (int hue = 0; hue < 64; ++hue) {
    for (int saturation = 0; saturation < 8; ++saturation) {
      for (int value = 0; value < 128; ++value) {
        float r, g, b;
        GameHsvChannels(hue, saturation, value, r, g, b);
        // The index is the packed colour itself: hue 1, saturation 2, value 3 lands at 1024 + 256
        // + 3 = 1283.
        table[hue << 10 | saturation << 7 | value] = 0xFF000000u | GammaChannel(r, e) << 16 |
                                                     GammaChannel(g, e) << 8 | GammaChannel(b, e);
      }
    }
  }
  return table;
}

const uint32_t* InitNoiseTableB() {
  uint32_t* table = TableStorage(gTableB);
  if (table == nullptr) {
    return nullptr;
  }
  const float e = DrawGamma();
  for (int hue = 0; hue < 64; ++hue) {
    // The hue sits in the middle of its step (+1/128); red and blue are a
    // third of a turn away, wrapped into 0..1.
    const float h = static_cast<float>(hue) / 64.0f;
    // HslChannel does not wrap, so these positions must already lie in 0..1. Green needs no test,
    // as its largest position is 63/64 + 1/128, about 0.992.
    const float tr = h < 0.6588541f ? h + 0.34114584f : h - 0.6588541f;
    const float tg = h + 1.0f / 128.0f;
    const float tb = h < 0.32552084f ? h + 0.6744791f : h - 0.32552084f;
    for (int saturation = 0; saturation < 8; ++saturation) {
      const float s = static_cast<float>(saturation) / 8.0f + 1.0f / 16.0f;
      for (int lightness = 0; lightness < 128; ++lightness) {
        const float l = static_cast<float>(lightness) / 128.0f;
        const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
        const float p = 2.0f * l - q;
        const uint32_t r = GammaChannel(HslChannel(p, q, tr), e);
        const uint32_t g = GammaChannel(HslChannel(p, q, tg), e);
        const uint32_t b = GammaChannel(HslChannel(p, q, tb), e);
        table[hue << 10 | saturation << 7 | lightness] = (r << 16 | g << 8 | b) & 0xFFFFFF;
      }
    }
  }
  return table;
}

uint32_t NoiseTable::Get(int32_t colour) {
  // The mask below keeps any colour inside the table, negative ones included: -1 reads entry
  // 65535.
  const uint32_t* table = gTableB != nullptr ? gTableB : InitNoiseTableB();
  return table != nullptr ? table[colour & 0xFFFF] : 0;
}

}  // namespace hlx
