// The texts the luminance measurement and tone mapping assemble: the chosen
// tone-mapping operator, the functions that store and read log luminance in
// the format of the luminance render targets, and the whole fragment text of
// the 16-tap averaging step.
//
// Luminance formats: 0 keeps the value in the red channel of a float target;
// 2 packs it into an 8-bit RGBA target (log luminance L stored as
// L * 0.03125 + 0.5, so -16 .. 16 fits). Other formats get no functions.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

inline constexpr int32_t kLuminanceFormatFloat = 0;
inline constexpr int32_t kLuminanceFormatPackedRgba = 2;

// The operator's define line (0 .. 4; nothing for other values), then
// "ToneMapOperators.inc".
std::string GetToneMapOperatorSource(int32_t toneMapOperator);
// The pack and unpack helpers, then UnpackLuminanceLogFloat and
// UnpackLuminanceExpFloat of the format.
std::string GetLuminanceUnpackSource(int32_t format);
// "LuminanceUtils.inc", the unpack text, then OutputLuminanceLogFloat and
// OutputLuminanceExpFloat of the format.
std::string GetLuminanceOutputSource(int32_t format);
// The complete fragment text of one 4 x 4 averaging step; `exponent` makes it
// write exp of the average (the last step) instead of the log average.
std::string BuildAverageLuminanceSource(int32_t format, bool exponent);

}  // namespace hlx
