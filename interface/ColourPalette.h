// The colour pickers' palette: 65,536 24-bit RGB values indexed by
// hue << 10 | saturation << 7 | value (hue 0-63, saturation 0-7, value
// 0-127), made once on first use from an HSV conversion with a slightly
// varied gamma (one rand() value when it is built).
//
// Built under a static's initialisation (thread-safe), read-only after.
#pragma once

#include <array>
#include <cstdint>

namespace hlx {

using ColourPaletteTable = std::array<uint32_t, 65536>;

const ColourPaletteTable& ColourPalette();
// The palette built with a given gamma (the shared one uses 0.685 plus a
// random part below 0.03).
void BuildColourPalette(ColourPaletteTable& table, float gamma);

}  // namespace hlx
