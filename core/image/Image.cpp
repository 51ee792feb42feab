/*
 * Manages the single owned pixel array of an image and builds bordered or outlined pictures from
 * it. Every allocation goes through Resize, which hands out zeroed memory, and Convert relies on
 * that for its transparent border. Outline runs Convert first and then paints into the border and
 * the gaps. Failures end in an empty image, so callers can test IsEmpty.
 */
#include "core/image/Image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/memory/Allocator.h"

namespace hlx {

Image::~Image() { Free(pixels_); }

Image::Image(Image&& other) noexcept
    : marginLeft(other.marginLeft),
      marginTop(other.marginTop),
      marginRight(other.marginRight),
      marginBottom(other.marginBottom),
      width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_) {
  // The pointer must be dropped before Clear, which would otherwise free the array this image has
  // just taken over.
  other.pixels_ = nullptr;
  other.Clear();
}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    Free(pixels_);
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = other.width_;
    height_ = other.height_;
    marginLeft = other.marginLeft;
    marginTop = other.marginTop;
    marginRight = other.marginRight;
    marginBottom = other.marginBottom;
    other.Clear();
  }
  return *this;
}

void Image::Clear() {
  Free(pixels_);
  pixels_ = nullptr;
  width_ = height_ = 0;
  marginLeft = marginTop = marginRight = marginBottom = 0;
}

bool Image::Resize(int32_t width, int32_t height) {
  Clear();
  if (width < 0 || height < 0) {
    return false;
  }
  // Computed in 64 bits: a pixel count that does not fit fails instead of
  // wrapping to a small allocation.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  // Even two sides of 2^31 - 1 give a product below 2^64, so this test sees the true size.
  if (bytes > kMaxBytes) {
    return false;
  }
  if (bytes != 0) {
    pixels_ = static_cast<uint8_t*>(Allocate(bytes));
    if (pixels_ == nullptr) {
      return false;
    }
    std::memset(pixels_, 0, bytes);
  }
  // Set only after success. A zero side also succeeds but has no array: 0 x 5 keeps its height and
  // still counts as empty.
  width_ = width;
  height_ = height;
  return true;
}

Image& Image::Convert(Image& destination, const Image& source, bool transparentBorder) {
  const int32_t w = source.width_, h = source.height_;
  // Built apart from destination because destination may be source, whose pixels are read until
  // the last row.
  Image result;
  if (source.IsEmpty() || !result.Resize(w + 2, h + 2)) {
    destination.Clear();
    return destination;
  }
  result.marginLeft = source.marginLeft;
  result.marginTop = source.marginTop;
  result.marginRight = source.marginRight;
  result.marginBottom = source.marginBottom;
  for (int32_t y = 0; y < h + 2; ++y) {
    const bool borderRow = y == 0 || y == h + 1;
    if (borderRow && transparentBorder) {
      continue;  // already zero
    }
    // Maps an output row to the nearest source row: for h = 3, rows 0 to 4 read 0, 0, 1, 2, 2.
    const int32_t sy = std::clamp(y - 1, 0, h - 1);
    if (!transparentBorder) {
      std::memcpy(result.PixelAt(0, y), source.PixelAt(0, sy), 4);
      std::memcpy(result.PixelAt(w + 1, y), source.PixelAt(w - 1, sy), 4);
    }
    std::memcpy(result.PixelAt(1, y), source.PixelAt(0, sy), uint64_t(w) * 4);
  }
  destination = std::move(result);
  return destination;
}

Image& Image::Outline(Image& destination, const Image& source, uint32_t colour) {
  Convert(destination, source, true);
  if (destination.IsEmpty()) {
    return destination;
  }
  // Neighbours are tested in an unchanged copy so the outline stays one pixel wide.
  Image copy;
  if (!copy.Resize(destination.width_, destination.height_)) {
    destination.Clear();
    return destination;
  }
  std::memcpy(copy.pixels_, destination.pixels_, destination.ByteSize());
  const int32_t w = destination.width_, h = destination.height_;
  // The bounds are tested before the pixel is read, so positions off the image count as
  // transparent. Any alpha above 0 counts as opaque.
  auto opaque = [&copy, w, h](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && copy.PixelAt(x, y)[3] != 0;
  };
  const uint8_t bytes[4] = {uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8),
                            uint8_t(colour)};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (copy.PixelAt(x, y)[3] == 0 &&
          (opaque(x - 1, y) || opaque(x, y - 1) || opaque(x + 1, y) || opaque(x, y + 1))) {
        std::memcpy(destination.PixelAt(x, y), bytes, 4);
      }
    }
  }
  return destination;
}

}  // namespace hlx
