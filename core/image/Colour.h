// Colour maths: HSL conversions, scaling and blending of packed colours and
// the red-yellow-green heat colour.
//
// Free functions on plain values; nothing is owned. Packed layouts:
// 0xRRGGBBAA for ScaleColour and HeatColour, 0x00RRGGBB for BlendColour.
#pragma once

#include <cstdint>

namespace hlx {

// Each channel in 0..1; h wraps around.
void HslToRgb(float h, float s, float l, float& r, float& g, float& b);
void RgbToHsl(float r, float g, float b, float& h, float& s, float& l);

// Red, green and blue times factor (0 or more), truncated and limited to 255;
// alpha unchanged.
uint32_t ScaleColour(uint32_t colour, float factor);

// Blends towards a grey level (128 or more is white) by amount / 256, then
// scales by (256 + brightness) / 256 (brightness -256 or more), saturating.
uint32_t BlendColour(uint32_t colour, int32_t greyLevel, int32_t amount, int32_t brightness);

// The colour of value in [low, high]: red at low, yellow in the middle, green
// at high, towards (128, 128, 255) beyond high; alpha 255. Written as bytes
// out[3] = red, out[2] = green, out[1] = blue, out[0] = alpha. A range given
// high to low is mirrored; the range (0, 0) leaves out unchanged; any other
// empty range (low == high) gives the low-end red.
void HeatColour(uint8_t out[4], int32_t value, int32_t low, int32_t high);

}  // namespace hlx
