/*
 * Decodes a set of images from a sprite file by starting at its end. The last two bytes give the
 * image count and the variant, and DecodeSpriteFile passes both to the matching decoder. The
 * true-colour decoder reads a header from the front and then one image after another. The palette
 * decoder first reads sizes and palette from the tail, then returns to the front for the pixels,
 * with the palette's start as their upper limit. Image::Load keeps the first result.
 */
#include "core/image/SpriteFile.h"

#include <utility>

namespace hlx {

namespace {

constexpr uint16_t kTrueColourBit = 0x8000;
constexpr uint8_t kColumnMajor = 1;
constexpr uint8_t kAlphaPlane = 2;

bool DecodeTrueColour(std::vector<Image>& images, ByteBuffer& file, uint64_t length, uint32_t count) {
  file.SetPosition(0);
  // A first byte other than 0 ends the decoding as a success without images, so Image::Load also
  // answers true and leaves its image alone.
  if (file.ReadUInt8() != 0) return !file.Failed();
  const uint8_t alphaFlag = file.ReadUInt8();
  const uint16_t width = file.ReadUInt16();
  const uint16_t height = file.ReadUInt16();
  if (file.Failed()) return false;
  const uint64_t pixels = uint64_t{width} * height;
  // Colour triples of the whole image come first, followed by a separate alpha plane when the flag
  // is 1. The 8 bytes set aside below are the 6-byte header and the trailer.
  const uint64_t perImage = pixels * (alphaFlag == 1 ? 4 : 3);
  // The images and the trailer must fit the file before anything is made.
  if (length < 8 || perImage * count > length - 8) return false;
  images.resize(count);
  for (Image& image : images) {
    if (!image.Resize(width, height)) {
      images.clear();
      return false;
    }
    uint8_t* out = image.Pixels();
    for (uint64_t i = 0; i < pixels; ++i) {
      out[i * 4] = file.ReadUInt8();
      out[i * 4 + 1] = file.ReadUInt8();
      out[i * 4 + 2] = file.ReadUInt8();
      out[i * 4 + 3] = 255;
    }
    if (alphaFlag == 1) {
      for (uint64_t i = 0; i < pixels; ++i) out[i * 4 + 3] = file.ReadUInt8();
    }
  }
  if (file.Failed()) {
    images.clear();
    return false;
  }
  return true;
}

bool DecodePalette(std::vector<Image>& images, ByteBuffer& file, uint64_t length, uint32_t count) {
  // Frame block (5 bytes) and the four arrays (8 bytes per image) before the trailer.
  const uint64_t tables = 7 + 8 * uint64_t{count};
  if (length < tables) return false;
  file.SetPosition(length - tables);
  const uint16_t frameWidth = file.ReadUInt16();
  const uint16_t frameHeight = file.ReadUInt16();
  const uint8_t paletteSize = file.ReadUInt8();
  std::vector<uint16_t> xs(count), ys(count), widths(count), heights(count);
  for (auto* list : {&xs, &ys, &widths, &heights}) {
    for (uint16_t& value : *list) value = file.ReadUInt16();
  }
  if (file.Failed()) return false;
  const uint64_t paletteBytes = 3 * uint64_t{paletteSize};
  if (length - tables < paletteBytes) return false;
  // Pixel data ends where the palette begins. With 100 bytes, one image and 4 palette entries, the
  // tables take 15 bytes and the palette 12, so dataEnd is 73.
  const uint64_t dataEnd = length - tables - paletteBytes;
  uint64_t needed = 0;
  for (uint32_t i = 0; i < count; ++i) needed += 1 + 2 * uint64_t{widths[i]} * heights[i];
  // At least the flags byte and the indices of every image must be there.
  if (count > 0 && dataEnd < count) return false;
  uint32_t palette[256] = {0};
  file.SetPosition(dataEnd);
  for (uint32_t i = 1; i <= paletteSize; ++i) {
    const uint32_t r = file.ReadUInt8();
    const uint32_t g = file.ReadUInt8();
    const uint32_t b = file.ReadUInt8();
    const uint32_t rgb = (r << 16) | (g << 8) | b;
    // Index 0 is the transparent one and has no stored entry, so the palette starts at 1. A pure
    // black entry becomes 0x000001.
    palette[i] = rgb == 0 ? 1 : rgb;
  }
  if (file.Failed()) return false;
  (void)needed;
  images.resize(count);
  file.SetPosition(0);
  std::vector<uint8_t> indices;
  std::vector<uint8_t> alpha;
  for (uint32_t n = 0; n < count; ++n) {
    Image& image = images[n];
    const uint32_t w = widths[n];
    const uint32_t h = heights[n];
    const uint64_t pixels = uint64_t{w} * h;
    // The flags byte and the indices must end before the palette; this is tested first so that a
    // size the file cannot hold allocates nothing.
    if (file.Position() + 1 + pixels > dataEnd || !image.Resize(static_cast<int32_t>(w), static_cast<int32_t>(h))) {
      images.clear();
      return false;
    }
    image.marginLeft = xs[n];
    image.marginTop = ys[n];
    // What is left of the frame: width 32, picture width 20 and offset 4 leave 8. The result is
    // negative when the picture reaches past the frame.
    image.marginRight = static_cast<int32_t>(frameWidth) - static_cast<int32_t>(w) - xs[n];
    image.marginBottom = static_cast<int32_t>(frameHeight) - static_cast<int32_t>(h) - ys[n];
    const uint8_t flags = file.ReadUInt8();
    indices.resize(pixels);
    for (uint8_t& index : indices) index = file.ReadUInt8();
    const bool hasAlpha = (flags & kAlphaPlane) != 0;
    if (hasAlpha) {
      if (file.Position() + pixels > dataEnd) {
        images.clear();
        return false;
      }
      alpha.resize(pixels);
      for (uint8_t& a : alpha) a = file.ReadUInt8();
    }
    if (file.Failed()) {
      images.clear();
      return false;
    }
    uint8_t* out = image.Pixels();
    bool anyBelowOpaque = false;
    if (hasAlpha) {
      // A plane of nothing but 255 is ignored, so index 0 stays transparent. One lower value makes
      // the plane replace the alpha of every pixel, index 0 included.
      for (uint8_t a : alpha) anyBelowOpaque = anyBelowOpaque || a != 255;
    }
    // In column order with w = 3 and h = 2, i = 3 is x = 1, y = 1 and goes to pixel 4. The
    // division by h is reached only when there are pixels, so h is not 0.
    for (uint64_t i = 0; i < pixels; ++i) {
      // Index order: row by row, or column by column (outer x, inner y).
      const uint64_t target = (flags & kColumnMajor) != 0 ? (i / h) + (i % h) * w : i;
      const uint8_t index = indices[i];
      if (index > paletteSize) {
        images.clear();
        return false;
      }
      uint8_t* p = out + target * 4;
      if (index == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
      } else {
        const uint32_t rgb = palette[index];
        p[0] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb);
        p[3] = 255;
      }
      if (anyBelowOpaque) p[3] = alpha[i];
    }
  }
  return true;
}

}  // namespace

bool DecodeSpriteFile(std::vector<Image>& images, ByteBuffer& file) {
  const uint64_t length = file.Capacity();
  if (length < 2) return false;
  file.SetPosition(length - 2);
  const uint16_t trailer = file.ReadUInt16();
  if (file.Failed()) return false;
  // The low 15 bits are the count: trailer 0x8002 means two true-colour images.
  const uint32_t count = trailer & 0x7FFFu;
  if ((trailer & kTrueColourBit) != 0) return DecodeTrueColour(images, file, length, count);
  return DecodePalette(images, file, length, count);
}

// Decodes into a local list, so a failure leaves image untouched. True does not prove that a
// picture was loaded, since the set may be empty.
bool Image::Load(Image& image, ByteBuffer& file) {
  std::vector<Image> images;
  if (!DecodeSpriteFile(images, file)) return false;
  if (!images.empty()) image = std::move(images.front());
  return true;
}

}  // namespace hlx
