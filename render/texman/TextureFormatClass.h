// TextureFormatClass: the flag set by which callers ask for a texture. One
// class bit chooses the file (uncompressed, DDS or KTX) and the GPU format;
// the sRGB request swaps the format for its sRGB twin where the device has
// sRGB textures. Plain values; any thread.
#pragma once

#include <cstdint>

namespace hlx {

enum TextureFormatClass : uint32_t {
  kClassDxt1 = 1,
  kClassDxt5 = 2,
  kClassEtc2Rgba = 4,
  kClassSingleChannel = 8,
  kClassRgb = 16,
  kClassRgba = 32,
  kClassSrgb = 128,
};

// The format id of a class: the first set bit in the order Dxt1 (25), Dxt5
// (27), Etc2Rgba (31), Rgb (16), Rgba (7), SingleChannel (24, or 18 where
// single-channel textures are not available); 0 without a class bit. With
// Srgb and sRGB support, the sRGB twin of the format where it has one.
int FormatIdForClass(uint32_t flags, bool srgbSupported, bool singleChannelSupported = true);

// Which loader a class reads with.
enum class TextureSource { kUncompressed, kDds, kKtx };
TextureSource SourceForClass(uint32_t flags);

}  // namespace hlx
