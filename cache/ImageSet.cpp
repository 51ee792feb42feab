/*
 * Decodes a set of PNG levels one by one and appends their pixels to a single output buffer, which
 * replaces the input only when the whole set has succeeded. The first image's top level fixes the
 * output size and the header; later images must match its chain size and level count.
 */
#include "cache/ImageSet.h"

#include "core/image/Image.h"
#include "core/image/Png.h"

#include <cstring>
#include <vector>

namespace hlx {

namespace {

bool DecodeLevel(const uint8_t* data, uint64_t size, Image& image) {
  uint64_t consumed = 0;
  return DecodePng(image, data, size, consumed) && image.Width() > 0 && image.Height() > 0;
}

}  // namespace

// The shift stops at 32 levels because shifting a 32-bit value further is undefined. A 4x4 image
// with 3 levels takes 64 + 16 + 4 = 84 bytes.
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
    // Taken before the reset: a set that says 0 images succeeds, while a missing count byte fails.
    const bool ok = !buffer.Failed();
    buffer.Reset();
    return ok;
  }
  ByteBuffer output;
  uint32_t firstLevels = 0;
  uint64_t chain = 0;
  uint64_t written = 0;
  Image image;
  bool ok = true;
  for (uint32_t i = 0; i < images && ok; ++i) {
    const uint32_t levels = buffer.ReadUInt8();
    if (buffer.Failed()) ok = false;
    for (uint32_t l = 0; l < levels && ok; ++l) {
      const uint64_t length = buffer.ReadUInt32();
      if (buffer.Failed() || length > buffer.Remaining() ||
          !DecodeLevel(buffer.Data() + buffer.Position(), length, image)) {
        ok = false;
        break;
      }
      // Advances by the stored length, not by what the PNG decoder consumed, so the next level is
      // found even if bytes follow the PNG data.
      buffer.SetPosition(buffer.Position() + length);
      const uint32_t width = static_cast<uint32_t>(image.Width());
      const uint32_t height = static_cast<uint32_t>(image.Height());
      if (l == 0) {
        const uint64_t imageChain = ImageChainBytes(width, height, levels);
        if (i == 0) {
          firstLevels = levels;
          chain = imageChain;
          // Two 4x4 images with 3 levels each need 9 + 2 * 84 = 177 bytes.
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
      const uint64_t bytes = image.ByteSize();
      // `written` never exceeds the capacity, so the subtraction cannot wrap.
      if (bytes > output.Capacity() - written) {
        ok = false;
        break;
      }
      std::memcpy(output.Data() + written, image.Pixels(), bytes);
      written += bytes;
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
