// Image: a decoded picture of width x height 8-bit RGBA pixels.
//
// The image owns its pixel array (rows top to bottom, bytes R, G, B, A),
// taken from the global allocator and released with the image. Moving an
// image moves the array and leaves the source empty; images are not copied.
// The four margins place the picture inside its full sprite area; the sprite
// decoder sets them, Resize clears them and Convert copies them.
#pragma once

#include <cstdint>

namespace hlx {

class ByteBuffer;

class Image {
 public:
  // Largest pixel array an image may hold, so byte offsets fit in 31 bits.
  static constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

  Image() = default;
  ~Image();
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Releases the pixels, then allocates width x height zeroed pixels and
  // clears the margins. False (image left empty) when the size is negative,
  // too large or the allocation fails.
  bool Resize(int32_t width, int32_t height);
  // Releases the pixels; width, height and margins become 0.
  void Clear();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool IsEmpty() const { return pixels_ == nullptr; }
  uint8_t* Pixels() { return pixels_; }
  const uint8_t* Pixels() const { return pixels_; }
  uint64_t ByteSize() const { return uint64_t(width_) * uint64_t(height_) * 4; }
  uint8_t* PixelAt(int32_t x, int32_t y) { return pixels_ + (uint64_t(y) * uint64_t(width_) + x) * 4; }
  const uint8_t* PixelAt(int32_t x, int32_t y) const {
    return pixels_ + (uint64_t(y) * uint64_t(width_) + x) * 4;
  }

  // Decodes a sprite file (DecodeSpriteFile) and moves the first image of
  // the set (size, margins and pixels) into image; the others are dropped.
  // Answers the decoder's result; a set without images leaves image as it was.
  static bool Load(Image& image, ByteBuffer& file);

  // destination = source with one more pixel on every side: transparent
  // (all bytes 0) when transparentBorder is set, else repeating the nearest
  // edge pixel. An empty source gives an empty destination. destination may be
  // source.
  static Image& Convert(Image& destination, const Image& source, bool transparentBorder);
  // Convert with a transparent border, then every transparent pixel next to
  // an opaque one (left, up, right, down) takes colour (0xRRGGBBAA).
  static Image& Outline(Image& destination, const Image& source, uint32_t colour);

  int32_t marginLeft = 0;    // x offset inside the sprite area
  int32_t marginTop = 0;     // y offset inside the sprite area
  int32_t marginRight = 0;
  int32_t marginBottom = 0;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t* pixels_ = nullptr;  // owned; width x height x 4 bytes
};

}  // namespace hlx
