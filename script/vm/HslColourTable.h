// The colour table of 16-bit HSL colours (hue bits 10-15, saturation 7-9,
// lightness 0-6) to packed RGB ints (red * 65536 + green * 256 + blue -
// 16777216, each channel 0 to 256), with a brightness exponent drawn once
// from the C library generator when the table is built. Built on first use
// (thread-safe), never rebuilt, never freed before exit.
#pragma once

#include <cstdint>

namespace hlx {

const int32_t* GetHslColourTable();

}  // namespace hlx
