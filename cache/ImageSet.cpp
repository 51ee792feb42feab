#include "cache/ImageSet.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace hlx {

namespace {

// PNG bytes to 8-bit RGBA rows through libpng's simplified reader. A small
// working piece until the core's PNG decoder takes this over.
bool DecodePngRgba(const uint8_t* data, uint64_t size, std::vector<uint8_t>& pixels, uint32_t& width,
                   uint32_t& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = image.width;
  height = image.height;
  return true;
}

}  // namespace

uint64_t ImageChainBytes(uint32_t width, uint32_t height, uint32_t levels) {
  uint64_t total = 0;
  for (uint32_t l = 0; l < levels && l < 32; ++l) total += uint64_t{width >> l} * (height >> l) * 4;
  return total;
}

bool ConvertImageSet(ByteBuffer& buffer) {
  buffer.ClearFailure();
  buffer.SetPosition(0);
  const uint32_t images = buffer.ReadUInt8();
  if (buffer.Failed() || images == 0) {
    const bool ok = !buffer.Failed();
    buffer.Reset();
    return ok;
  }
  ByteBuffer output;
  uint32_t firstLevels = 0;
  uint64_t chain = 0;
  uint64_t written = 0;
  std::vector<uint8_t> pixels;
  bool ok = true;
  for (uint32_t i = 0; i < images && ok; ++i) {
    const uint32_t levels = buffer.ReadUInt8();
    if (buffer.Failed()) ok = false;
    for (uint32_t l = 0; l < levels && ok; ++l) {
      const uint64_t length = buffer.ReadUInt32();
      uint32_t width = 0;
      uint32_t height = 0;
      if (buffer.Failed() || length > buffer.Remaining() ||
          !DecodePngRgba(buffer.Data() + buffer.Position(), length, pixels, width, height)) {
        ok = false;
        break;
      }
      buffer.SetPosition(buffer.Position() + length);
      if (l == 0) {
        const uint64_t imageChain = ImageChainBytes(width, height, levels);
        if (i == 0) {
          firstLevels = levels;
          chain = imageChain;
          const uint64_t total = kImageSetHeaderBytes + images * chain;
          // Group sizes are 32-bit throughout the cache.
          if (total > 0xFFFFFFFFu) {
            ok = false;
            break;
          }
          output.Resize(total);
          output.SetPosition(0);
          output.WriteUInt8(levels);
          output.WriteUInt32(width);
          output.WriteUInt32(height);
          written = kImageSetHeaderBytes;
        } else if (imageChain != chain || levels != firstLevels) {
          ok = false;
          break;
        }
      }
      if (pixels.size() > output.Capacity() - written) {
        ok = false;
        break;
      }
      std::memcpy(output.Data() + written, pixels.data(), pixels.size());
      written += pixels.size();
    }
  }
  // A set that stops early, or leaves part of its place unwritten, is not a
  // set of pixels the texture code could use.
  if (!ok || written != output.Capacity()) {
    buffer.Reset();
    return false;
  }
  output.SetPosition(written);
  buffer = std::move(output);
  return true;
}

}  // namespace hlx
