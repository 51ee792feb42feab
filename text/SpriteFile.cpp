/*
 * Copies each image of a decoded sprite file into a frame of its own, in file order, with its
 * margins and texels. The copies let the frames outlive the local images.
 */
#include "text/SpriteFile.h"

#include <cstring>

namespace hlx {

bool SpriteFormatDecoder::Decode(ByteBuffer& file, std::vector<SpriteFileFrame>& frames) {
  std::vector<Image> images;
  if (!DecodeSpriteFile(images, file)) return false;
  frames.clear();
  frames.resize(images.size());
  // The caller's frames are replaced only after a successful decode; on failure they stay as they
  // were.
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& image = images[i];
    SpriteFileFrame& frame = frames[i];
    frame.width = image.Width();
    frame.height = image.Height();
    frame.header[0] = static_cast<uint32_t>(image.marginLeft);
    frame.header[1] = static_cast<uint32_t>(image.marginTop);
    frame.header[2] = static_cast<uint32_t>(image.marginRight);
    frame.header[3] = static_cast<uint32_t>(image.marginBottom);
    const uint64_t pixels = uint64_t(image.Width()) * uint64_t(image.Height());
    frame.pixels.resize(pixels);
    // Four bytes are copied per pixel; an image with no area keeps an empty pixel list.
    if (pixels > 0) std::memcpy(frame.pixels.data(), image.Pixels(), pixels * 4);
  }
  return true;
}

}  // namespace hlx
