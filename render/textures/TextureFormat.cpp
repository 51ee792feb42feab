#include "render/textures/TextureFormat.h"

#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

constexpr TextureFormatInfo kFormats[kTextureFormatCount] = {
    {0, 0, 0, 0},
    {0x8814, 0x1908, 0x1406, 0},            // RGBA32F
    {0x8815, 0x1907, 0x1406, 0},            // RGB32F
    {0x881A, 0x1908, 0x140B, 0},            // RGBA16F
    {0x881B, 0x1907, 0x140B, 0},            // RGB16F
    {0x8230, 0x8227, 0x1406, 0},            // RG32F
    {0x8C3A, 0x1907, 0x8C3B, 0},            // R11F_G11F_B10F
    {0x8058, 0x1908, 0x1401, 0x8058},       // RGBA8
    {0x8C43, 0x1908, 0x1401, 0x8C43},       // SRGB8_ALPHA8
    {0x822F, 0x8227, 0x140B, 0},            // RG16F
    {0x8CAC, 0x1902, 0x1406, 0x8CAC},       // DEPTH_COMPONENT32F
    {0x822E, 0x1903, 0x1406, 0},            // R32F
    {0x81A7, 0x1902, 0x1405, 0x81A7},       // DEPTH_COMPONENT32
    {0x8236, 0x8D94, 0x1405, 0},            // R32UI
    {0x84F9, 0x84F9, 0x84FA, 0x88F0},       // DEPTH_STENCIL (unsized), storage DEPTH24_STENCIL8
    {0x81A6, 0x1902, 0x1405, 0x81A6},       // DEPTH_COMPONENT24
    {0x8051, 0x1907, 0x1401, 0x8051},       // RGB8
    {0x8C41, 0x1907, 0x1401, 0x8C41},       // SRGB8
    {0x8D62, 0x1907, 0x8363, 0x8D62},       // RGB565
    {0x8056, 0x1908, 0x8033, 0x8056},       // RGBA4
    {0x822B, 0x8227, 0x1401, 0},            // RG8
    {0x822D, 0x1903, 0x140B, 0},            // R16F
    {0x81A5, 0x1902, 0x1403, 0x81A5},       // DEPTH_COMPONENT16
    {0x8229, 0x1903, 0x1401, 0},            // R8
    {0x8229, 0x1903, 0x1401, 0},            // R8
    {0x83F1, 0x1907, 0x1401, 0},            // DXT1
    {0x8C4D, 0x1907, 0x1401, 0},            // DXT1 sRGB
    {0x83F3, 0x1908, 0x1401, 0},            // DXT5
    {0x8C4F, 0x1908, 0x1401, 0},            // DXT5 sRGB
    {0x1908, 0x1908, 0x8034, 0x8057},       // RGB5_A1
    {0x1908, 0x80E1, 0x8367, 0x8058},       // BGRA
    {0x9278, 0x1908, 0x1401, 0},            // ETC2 RGBA8
    {0x9279, 0x1908, 0x1401, 0},            // ETC2 sRGB8 alpha8
};

// Bits per pixel by format id (0 for none).
constexpr uint8_t kBitsPerPixel[kTextureFormatCount] = {0,  128, 96, 64, 48, 64, 32, 32, 32, 32, 32,
                                                        32, 32,  32, 32, 32, 24, 24, 16, 16, 16, 16,
                                                        16, 8,   8,  4,  4,  8,  8,  16, 32, 8,  8};
// Formats whose textures get the point sampler (depth formats).
// Depth bits by format id (0: not a depth format).
constexpr uint8_t kDepthBits[kTextureFormatCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 32, 0, 32, 0, 24, 24, 0,
                                                     0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0,  0, 0,  0,  0};
// sRGB variant by format id (0: none).
constexpr uint8_t kSrgbVariant[kTextureFormatCount] = {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0,  0,  0, 0,  0, 17,
                                                       0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 28, 0, 0, 0, 32, 0};

}  // namespace

const TextureFormatInfo& TextureFormatTable(int id) {
  if (id < 0 || id >= kTextureFormatCount) return kFormats[0];
  return kFormats[id];
}

bool IsBlockCompressed(int id) {
  return static_cast<uint32_t>(id - 25) < 4u || static_cast<uint32_t>(id - 31) < 2u;
}

uint32_t ImageByteSize(int32_t width, int32_t height, int format) {
  if (format <= 0 || format >= kTextureFormatCount) return 0;
  const uint32_t bits = kBitsPerPixel[format];
  if (IsBlockCompressed(format)) {
    const uint32_t w = static_cast<uint32_t>(width < 4 ? 4 : width);
    const uint32_t h = static_cast<uint32_t>(height < 4 ? 4 : height);
    return w * h * bits / 8;
  }
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * (bits / 8);
}

uint32_t TextureFormatBits(int format) {
  return format > 0 && format < kTextureFormatCount ? kBitsPerPixel[format] : 0;
}

int SrgbVariant(int format) { return format > 0 && format < kTextureFormatCount ? kSrgbVariant[format] : 0; }

int DepthBits(int format) { return format > 0 && format < kTextureFormatCount ? kDepthBits[format] : 0; }


bool IsBlockCompressedClass(uint32_t formatClass) {
  // The block classes are tested first, so any of their bits decides.
  return (formatClass & (kFormatClassDxt1 | kFormatClassDxt5 | kFormatClassEtc2Rgba)) != 0;
}

int FormatIdForClass(uint32_t formatClass, bool srgbSupported, bool singleChannelFormat) {
  int id = 0;
  if ((formatClass & kFormatClassDxt1) != 0) {
    id = 25;
  } else if ((formatClass & kFormatClassDxt5) != 0) {
    id = 27;
  } else if ((formatClass & kFormatClassEtc2Rgba) != 0) {
    id = 31;
  } else if ((formatClass & kFormatClassRgb) != 0) {
    id = 16;
  } else if ((formatClass & kFormatClassRgba) != 0) {
    id = 7;
  } else if ((formatClass & kFormatClassSingleChannel) != 0) {
    id = singleChannelFormat ? 24 : 18;
  }
  if ((formatClass & kFormatClassSrgb) != 0 && srgbSupported && SrgbVariant(id) != 0) id = SrgbVariant(id);
  return id;
}

// The single-channel id is the R8 one where the device renders into R8.
int FormatIdForClass(uint32_t formatClass) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return FormatIdForClass(formatClass, false, false);
  return FormatIdForClass(formatClass, device->capabilities.hasSrgbTextures, device->capabilities.canRenderR8);
}

LevelCount CountLevels(uint32_t size, uint32_t formatClass, bool shaderTextureLod, uint32_t levelLimit,
                       uint32_t skipLevels) {
  LevelCount count;
  const bool blocks = IsBlockCompressedClass(formatClass);
  const uint32_t block = blocks ? 4u : 1u;
  // 1-2. The chain down to the last level that is a whole number of blocks.
  if (size >= block && size % block == 0) {
    count.levels = 1;
    count.texelCount = size * size;
    for (uint32_t side = size / 2; side >= block && side % block == 0; side /= 2) {
      count.levels += 1;
      count.texelCount += side * side;
    }
  }
  // 3. The 2x2 and 1x1 levels of a block chain are stored as one block each.
  if (blocks) {
    count.levels += 2;
    count.texelCount += 32;
  }
  // 4. Levels the shaders may use.
  uint32_t limit = 1;
  if (shaderTextureLod) {
    limit = levelLimit;
    if (limit > 1) limit = limit > skipLevels ? limit - skipLevels : 0;
  }
  count.usableLevels = limit < count.levels ? limit : count.levels;
  return count;
}

}  // namespace hlx
