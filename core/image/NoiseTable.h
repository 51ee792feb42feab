// NoiseTable: the two 65,536-entry tables that turn the game's 16-bit colours
// (hue in bits 10-15, saturation in bits 7-9, lightness or value in bits 0-6)
// into packed RGB.
//
// The tables are allocated once with the global allocator and kept for the
// life of the process. Each build draws a gamma exponent in [0.685, 0.715)
// from the C library's rand(), so entries differ slightly from run to run.
// Tables are built on the main thread before any other thread reads them; no
// lock is taken.
#pragma once

#include <cstdint>

namespace hlx {

// Builds (or rebuilds) the HSV table: entries 0xFFRRGGBB. Null when the
// allocation failed.
const uint32_t* InitNoiseTableA();
// Builds (or rebuilds) the HSL table: entries 0x00RRGGBB. Null when the
// allocation failed.
const uint32_t* InitNoiseTableB();

// The channels (0 to 1, before the gamma) of the game's HSV colour: hue 0-63
// in six sectors with each hue in the middle of its step, saturation 0-7,
// value 0-127.
void GameHsvChannels(int hue, int saturation, int value, float& r, float& g, float& b);

class NoiseTable {
 public:
  // 0x00RRGGBB of the low 16 bits of colour, from the HSL table (built first
  // when absent). 0 when the table could not be allocated.
  static uint32_t Get(int32_t colour);
};

}  // namespace hlx
