// PlaceholderTexels: the texel blocks a texture is filled with while it has
// no image of its own (the material atlas's default tiles are made of
// them). Six groups by the bytes of one unit of a format class (8-byte and
// two kinds of 16-byte compressed blocks, then 1-, 3- and 4-byte texels),
// five placeholder kinds in each; kinds 0 to 3 are opaque white, white with
// alpha 0, the flat normal and green with alpha 0 wherever the group has
// them. Built on first use, never changed, read from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace hlx {

inline constexpr int32_t kPlaceholderGroups = 6;
inline constexpr int32_t kPlaceholderKinds = 5;

// The kinds the atlas's default tiles are filled with.
enum PlaceholderKind : int32_t {
  kPlaceholderWhite = 0,
  kPlaceholderClearWhite = 1,
  kPlaceholderFlatNormal = 2,
  kPlaceholderClearGreen = 3,
};

// The group of a texture format class (TextureFormatClass bits), its class
// bits tested in the order the format id is chosen by: Dxt1, Dxt5,
// Etc2Rgba, Rgb, Rgba, SingleChannel; -1 when none is set.
int32_t PlaceholderGroup(uint32_t formatClass);

// The bytes of one placeholder block; empty for an empty entry and for a
// group or kind out of range.
std::span<const uint8_t> PlaceholderTexels(int32_t group, int32_t kind);

}  // namespace hlx
