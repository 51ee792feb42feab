// The texture-format ids 0 .. 32 with their GL formats and sizes, the texture
// format classes with which texture users ask for the best colour format the
// device has, and the level rule of square mip chains.
//
// Every GL texture names its format by an id: a row of TextureFormatTable
// (internal format, pixel format, pixel type, storage format), its bits per
// texel (a full 4x4 block's bits per texel for the block-compressed ids 25 to
// 28, 31 and 32) and whether it is a depth format. Id 0 is no format; every
// lookup answers row 0, 0 bits or 0 bytes for an id outside 1 .. 32, so a
// bad id moves no data. The tables are constants; every function here may be
// called from any thread (FormatIdForClass reads the render device's
// capabilities, written once at detection).
#pragma once

#include <cstdint>

namespace hlx {

struct TextureFormatInfo {
  uint32_t internalFormat;
  uint32_t format;
  uint32_t type;
  uint32_t storageFormat;  // sized format for immutable storage; 0: the internal format
};

inline constexpr int kTextureFormatCount = 33;
inline constexpr int kDepthStencilFormat = 14;

// Row `id` of the table; row 0 (no format) for an id out of range.
const TextureFormatInfo& TextureFormatTable(int id);
// Bits per texel of an id (0 outside 1 .. 32).
uint32_t TextureFormatBits(int id);
// The 4x4 block formats: ids 25 to 28, 31 and 32.
bool IsBlockCompressed(int id);
// Bytes of one image of one level: block formats count each side as at least
// 4 texels; 0 for an id outside 1 .. 32.
uint32_t ImageByteSize(int32_t width, int32_t height, int id);
// The sRGB form of an id (0: none): 7 -> 8, 16 -> 17, 25 -> 26, 27 -> 28, 31 -> 32.
int SrgbVariant(int id);
// Depth bits of a depth format (0: not a depth format; ids 10, 12, 14, 15, 22).
int DepthBits(int id);

// Older names of the same lookups.
inline bool IsCompressedFormat(int id) { return IsBlockCompressed(id); }
inline uint32_t ImageSize(int32_t width, int32_t height, int id) { return ImageByteSize(width, height, id); }
inline uint32_t FormatBitsPerPixel(int id) { return TextureFormatBits(id); }

// A bit set: exactly one of the low six bits names the class; kSrgb asks for
// the sRGB form (used only where the device has sRGB textures).
enum TextureFormatClass : uint32_t {
  kFormatClassDxt1 = 0x01,
  kFormatClassDxt5 = 0x02,
  kFormatClassEtc2Rgba = 0x04,
  kFormatClassSingleChannel = 0x08,
  kFormatClassRgb = 0x10,
  kFormatClassRgba = 0x20,
  kFormatClassSrgb = 0x80,
};

// The format id of a class; the class bits are tested in the order Dxt1,
// Dxt5, Etc2Rgba, Rgb, Rgba, SingleChannel; 0 when none is set.
// SingleChannel is id 24 with `singleChannelFormat`, else 18.
int FormatIdForClass(uint32_t formatClass, bool srgbSupported, bool singleChannelFormat);
// The same with the render device's capabilities (no sRGB without a device).
int FormatIdForClass(uint32_t formatClass);
// Whether the class is one of the block-compressed ones.
bool IsBlockCompressedClass(uint32_t formatClass);

// The levels of a square mip chain of `size` texels in a class. Block classes
// stop before a side below 4 or not a multiple of 4 and add the 2x2 and 1x1
// levels as one 4x4 block each (2 levels, 32 texels). With shader texture
// LOD the usable levels are min(levelLimit - skipLevels (when the limit is
// above 1), levels); without it 1.
struct LevelCount {
  uint32_t levels = 0;
  uint32_t texelCount = 0;
  uint32_t usableLevels = 0;
};
LevelCount CountLevels(uint32_t size, uint32_t formatClass, bool shaderTextureLod, uint32_t levelLimit,
                       uint32_t skipLevels);

}  // namespace hlx
