/*
 * Checks the image type on pictures of a few pixels: resizing, moving, adding a one-pixel border
 * and drawing an outline. Pixels are written and read as one 32-bit number, so the expected
 * pictures can stand in the tests as small grids. Both drawing calls give a result two pixels
 * wider and higher than the source, so source pixel (x, y) is found at (x + 1, y + 1).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "core/image/Image.h"

namespace hlx {
namespace {

// Red is the highest byte of the number and alpha the lowest: 0x11223344 is stored as 11 22 33 44.
void SetPixel(Image& image, int x, int y, uint32_t rgba) {
  uint8_t* p = image.PixelAt(x, y);
  p[0] = uint8_t(rgba >> 24);
  p[1] = uint8_t(rgba >> 16);
  p[2] = uint8_t(rgba >> 8);
  p[3] = uint8_t(rgba);
}

uint32_t GetPixel(const Image& image, int x, int y) {
  const uint8_t* p = image.PixelAt(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(Image, ResizeGivesZeroedPixelsAndClearsMargins) {
  Image image;
  EXPECT_TRUE(image.IsEmpty());
  image.marginLeft = 3;
  image.marginBottom = 4;
  ASSERT_TRUE(image.Resize(3, 2));
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Height(), 2);
  EXPECT_EQ(image.marginLeft, 0);
  EXPECT_EQ(image.marginBottom, 0);
  for (uint64_t i = 0; i < image.ByteSize(); ++i) EXPECT_EQ(image.Pixels()[i], 0);

  struct Case {
    int32_t width, height;
  };
  // Negative sides and products too large for 32-bit arithmetic. 65536 * 65536 is 2^32, which
  // would wrap to 0, and 46341 squared is 2147488281, just above the signed limit of 2147483647.
  const Case refused[] = {{-1, 5}, {5, -1}, {65536, 65536}, {0x7FFFFFFF, 0x7FFFFFFF}, {46341, 46341}};
  for (const Case& c : refused) {
    // Set again for each case, as a refused resize must clear the margins too.
    image.marginTop = 9;
    EXPECT_FALSE(image.Resize(c.width, c.height)) << c.width << " x " << c.height;
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.marginTop, 0);
  }
  // A size of zero is accepted, unlike the refused ones, though the image is empty either way.
  EXPECT_TRUE(image.Resize(0, 0));
  EXPECT_TRUE(image.IsEmpty());
}

TEST(Image, MoveTakesThePixels) {
  Image a;
  ASSERT_TRUE(a.Resize(2, 2));
  SetPixel(a, 1, 1, 0x11223344);
  a.marginLeft = 7;
  const uint8_t* pixels = a.Pixels();
  Image b(std::move(a));
  // The same address shows that the pixels were handed over and not copied.
  EXPECT_EQ(b.Pixels(), pixels);
  EXPECT_EQ(b.marginLeft, 7);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Width(), 0);
  Image c;
  c = std::move(b);
  EXPECT_EQ(GetPixel(c, 1, 1), 0x11223344u);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Image, ConvertAddsABorder) {
  Image one;
  ASSERT_TRUE(one.Resize(1, 1));
  SetPixel(one, 0, 0, 0x10203040);
  one.marginLeft = 5;
  one.marginTop = 6;
  Image out;
  Image::Convert(out, one, false);
  ASSERT_EQ(out.Width(), 3);
  ASSERT_EQ(out.Height(), 3);
  EXPECT_EQ(out.marginLeft, 5);
  EXPECT_EQ(out.marginTop, 6);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(out, x, y), 0x10203040u);

  // 2 x 2 source: each border pixel repeats its nearest edge pixel.
  Image four;
  ASSERT_TRUE(four.Resize(2, 2));
  SetPixel(four, 0, 0, 0xA);
  SetPixel(four, 1, 0, 0xB);
  SetPixel(four, 0, 1, 0xC);
  SetPixel(four, 1, 1, 0xD);
  Image::Convert(out, four, false);
  const uint32_t expected[4][4] = {
      {0xA, 0xA, 0xB, 0xB}, {0xA, 0xA, 0xB, 0xB}, {0xC, 0xC, 0xD, 0xD}, {0xC, 0xC, 0xD, 0xD}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(out, x, y), expected[y][x]) << x << "," << y;

  Image::Convert(out, four, true);
  const uint32_t transparent[4][4] = {{0, 0, 0, 0}, {0, 0xA, 0xB, 0}, {0, 0xC, 0xD, 0}, {0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(out, x, y), transparent[y][x]) << x << "," << y;

  // In place, and from an empty source.
  Image::Convert(four, four, true);
  // Source and destination are one object, so the source pixels must survive the resize: (1, 1)
  // has to arrive at (2, 2).
  EXPECT_EQ(four.Width(), 4);
  EXPECT_EQ(GetPixel(four, 2, 2), 0xDu);
  const Image empty;
  Image::Convert(out, empty, false);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(out.Width(), 0);
}

TEST(Image, OutlineSurroundsOpaqueShapes) {
  Image dot;
  ASSERT_TRUE(dot.Resize(1, 1));
  SetPixel(dot, 0, 0, 0x336699FF);
  Image out;
  Image::Outline(out, dot, 0xFF000080);
  ASSERT_EQ(out.Width(), 3);
  // Only the four side neighbours of an opaque pixel are outlined; the corners touch it diagonally
  // and stay transparent.
  const uint32_t expected[3][3] = {
      {0, 0xFF000080, 0}, {0xFF000080, 0x336699FF, 0xFF000080}, {0, 0xFF000080, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(out, x, y), expected[y][x]) << x << "," << y;

  // A transparent hole inside a shape is outlined too, but only one pixel wide.
  Image ring;
  ASSERT_TRUE(ring.Resize(3, 1));
  SetPixel(ring, 0, 0, 0x000000FF);
  SetPixel(ring, 2, 0, 0x000000FF);
  Image::Outline(out, ring, 0x12345678);
  // The 3 x 1 source becomes 5 x 3, with opaque pixels at (1, 1) and (3, 1) and the hole at (2, 1)
  // between them.
  ASSERT_EQ(out.Width(), 5);
  EXPECT_EQ(GetPixel(out, 2, 1), 0x12345678u);  // the hole
  EXPECT_EQ(GetPixel(out, 0, 1), 0x12345678u);
  EXPECT_EQ(GetPixel(out, 0, 0), 0u);
  EXPECT_EQ(GetPixel(out, 2, 0), 0u);  // above the hole: no opaque neighbour
  EXPECT_EQ(GetPixel(out, 1, 0), 0x12345678u);
}

}  // namespace
}  // namespace hlx
