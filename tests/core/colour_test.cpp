/*
 * Checks colour conversion and blending against worked values, then two tables indexed by packed
 * 16-bit colours. The conversions are tested by themselves first, and HslToRgb then serves as the
 * reference for what the HSL table holds. Table tests call the Init functions before reading
 * entries and stop at once on a null result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/image/Colour.h"
#include "core/image/NoiseTable.h"

namespace hlx {
namespace {

TEST(Colour, RgbToHsl) {
  struct Case {
    float r, g, b;
    float h, s, l;
  };
  // Hue is a fraction of a turn, so a negative one is lifted by 1: the fifth row gives (0 - 0.5) /
  // 6 = -1/12, which becomes 11/12. A grey reports hue and saturation 0.
  const Case cases[] = {
      {1, 0, 0, 0, 1, 0.5f},
      {0.4f, 0.4f, 0.4f, 0, 0, 0.4f},
      {0, 1, 0, 1.0f / 3, 1, 0.5f},
      {0, 0, 1, 2.0f / 3, 1, 0.5f},
      {1, 0, 0.5f, 11.0f / 12, 1, 0.5f},  // red maximum with g < b wraps
      {0.75f, 0.5f, 0.25f, 1.0f / 12, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    float h, s, l;
    RgbToHsl(c.r, c.g, c.b, h, s, l);
    EXPECT_NEAR(h, c.h, 1e-6f);
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(l, c.l, 1e-6f);
  }
}

TEST(Colour, HslToRgbAndBack) {
  float r, g, b;
  HslToRgb(0.3f, 0.0f, 0.6f, r, g, b);
  EXPECT_EQ(r, 0.6f);
  EXPECT_EQ(g, 0.6f);
  EXPECT_EQ(b, 0.6f);
  HslToRgb(0.0f, 1.0f, 0.5f, r, g, b);
  EXPECT_NEAR(r, 1, 1e-6f);
  EXPECT_NEAR(g, 0, 1e-6f);
  EXPECT_NEAR(b, 0, 1e-6f);
  // Each row has some saturation and a lightness strictly between 0 and 1, because a grey, black
  // or white would lose its hue on the way.
  const float hsl[][3] = {{0.1f, 0.5f, 0.3f}, {0.45f, 0.9f, 0.7f}, {0.8f, 0.25f, 0.5f}, {0.6f, 1, 0.2f}};
  for (const auto& c : hsl) {
    float h, s, l;
    HslToRgb(c[0], c[1], c[2], r, g, b);
    RgbToHsl(r, g, b, h, s, l);
    EXPECT_NEAR(h, c[0], 1e-5f);
    EXPECT_NEAR(s, c[1], 1e-5f);
    EXPECT_NEAR(l, c[2], 1e-5f);
  }
}

TEST(Colour, ScaleAndBlend) {
  // The factor applies to the upper three bytes and leaves the lowest, 0x11, alone. Doubling 0x80
  // gives 256, which is held at 0xFF.
  EXPECT_EQ(ScaleColour(0x80402011u, 2.0f), 0xFF804011u);
  EXPECT_EQ(ScaleColour(0x80402011u, 0.5f), 0x40201011u);
  EXPECT_EQ(ScaleColour(0x80402011u, 0.0f), 0x00000011u);
  EXPECT_EQ(ScaleColour(0x80402011u, 1e30f), 0xFFFFFF11u);

  struct Case {
    uint32_t colour;
    int32_t grey, amount, brightness;
    uint32_t expected;
  };
  // Amount and brightness count in 256ths, and the blend aims at twice the grey. Grey 10 at amount
  // 128 gives 20 * 128 / 256 = 10, or 0x0A; grey 200 would aim at 400 and ends at white.
  // Brightness -128 takes half away, so 0x30 becomes 0x18.
  const Case cases[] = {
      {0x123456, 200, 256, 0, 0xFFFFFF},   // all the way to white
      {0x123456, 200, 0, 0, 0x123456},     // nothing to do
      {0x000000, 10, 128, 0, 0x0A0A0A},    // halfway to grey 20
      {0xFF00FF, 0, 128, 0, 0x7F007F},     // halfway to black
      {0x808080, 0, 0, 256, 0xFFFFFF},     // doubled, saturating
      {0x102030, 0, 0, 256, 0x204060},
      {0x102030, 0, 0, -256, 0x000000},
      {0x102030, 0, 0, -128, 0x081018},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendColour(c.colour, c.grey, c.amount, c.brightness), c.expected)
        << std::hex << c.colour << " grey " << std::dec << c.grey << " amount " << c.amount
        << " brightness " << c.brightness;
  }
}

TEST(Colour, HeatColour) {
  struct Case {
    int32_t value, low, high;
    uint8_t red, green, blue;
  };
  // The limits may run downwards: from 100 to 0, the value 100 gets the low colour. Values before
  // the low limit keep its colour, while those past the high limit gain blue.
  const Case cases[] = {
      {0, 0, 100, 255, 0, 64},     {50, 0, 100, 255, 254, 64},  {100, 0, 100, 0, 255, 64},
      {75, 0, 100, 128, 255, 64},  {-10, 0, 100, 255, 0, 64},   {200, 0, 100, 128, 128, 255},
      {110, 0, 100, 25, 205, 139},
      {100, 100, 0, 255, 0, 64},   {50, 100, 0, 255, 254, 64},  {0, 100, 0, 0, 255, 64},
      {5, 7, 7, 255, 0, 64},       {9, 7, 7, 255, 0, 64},  // an empty range has one colour
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {1, 2, 3, 4};
    HeatColour(out, c.value, c.low, c.high);
    EXPECT_EQ(out[3], c.red) << c.value << " in " << c.low << ".." << c.high;
    EXPECT_EQ(out[2], c.green) << c.value << " in " << c.low << ".." << c.high;
    EXPECT_EQ(out[1], c.blue) << c.value << " in " << c.low << ".." << c.high;
    EXPECT_EQ(out[0], 255);
  }
  uint8_t untouched[4] = {1, 2, 3, 4};
  // A range of 0 to 0 writes nothing, unlike 7 to 7 above, which still gives a colour.
  HeatColour(untouched, 42, 0, 0);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(untouched[3], 4);
}

// The fields of a 16-bit colour and its expected channel before gamma.
struct Hsl16 {
  int hue, saturation, lightness;
  // The fields are not masked, so hue must stay below 64, saturation below 8 and lightness below
  // 128, or they spill into each other. {10, 5, 50} packs to 10240 + 640 + 50 = 10930.
  int Packed() const { return hue << 10 | saturation << 7 | lightness; }
};

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

TEST(Colour, SixteenBitHslColoursRoundTripThroughTheTable) {
  // Seed the C library's generator so the table's gamma exponent is known.
  std::srand(2024);
  const float e = 0.685f + static_cast<float>(std::rand()) * 1.3969838e-11f;
  // Seeding again makes the table's own draw repeat the number used for e, so no other call to
  // rand may come in between.
  std::srand(2024);
  ASSERT_NE(InitNoiseTableB(), nullptr);

  const Hsl16 colours[] = {{0, 7, 64}, {10, 5, 50}, {21, 6, 80}, {33, 4, 70}, {45, 7, 40}, {60, 5, 90}};
  for (const Hsl16& c : colours) {
    const uint32_t rgb = NoiseTable::Get(c.Packed());
    ASSERT_EQ(rgb >> 24, 0u);
    // Each channel is the HSL channel raised to the table's exponent.
    float r, g, b;
    HslToRgb(c.hue / 64.0f + 1 / 128.0f, c.saturation / 8.0f + 1 / 16.0f, c.lightness / 128.0f, r, g, b);
    EXPECT_NEAR(Channel(rgb, 16), std::floor(256 * std::pow(r, e)), 1) << c.Packed();
    EXPECT_NEAR(Channel(rgb, 8), std::floor(256 * std::pow(g, e)), 1) << c.Packed();
    EXPECT_NEAR(Channel(rgb, 0), std::floor(256 * std::pow(b, e)), 1) << c.Packed();

    // Undo the gamma and convert back: the same 16-bit colour.
    auto linear = [e](int channel) { return std::pow((channel + 0.5f) / 256.0f, 1.0f / e); };
    float h, s, l;
    RgbToHsl(linear(Channel(rgb, 16)), linear(Channel(rgb, 8)), linear(Channel(rgb, 0)), h, s, l);
    // The reference colour was taken half a step into the hue, so hue 10 comes back as about 10.5
    // and truncates to 10 despite small errors. Lightness had no half step and is rounded instead.
    EXPECT_EQ(static_cast<int>(h * 64), c.hue) << c.Packed();
    EXPECT_NEAR(static_cast<int>(s * 8), c.saturation, 1) << c.Packed();
    EXPECT_NEAR(std::lround(l * 128), c.lightness, 1) << c.Packed();
  }
  EXPECT_EQ(NoiseTable::Get(0x10000 | 1234), NoiseTable::Get(1234));
}

TEST(Colour, TablesNeverOverflowAChannel) {
  const uint32_t* hsv = InitNoiseTableA();
  const uint32_t* hsl = InitNoiseTableB();
  ASSERT_NE(hsv, nullptr);
  ASSERT_NE(hsl, nullptr);
  auto brightest = [](uint32_t rgb) {
    return std::max({Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)});
  };
  for (int hue = 0; hue < 64; ++hue) {
    for (int saturation = 0; saturation < 8; ++saturation) {
      // The brightest entries stay near 255 rather than wrapping to 0.
      const int index = hue << 10 | saturation << 7 | 127;
      EXPECT_EQ(hsv[index] >> 24, 0xFFu);
      EXPECT_GE(brightest(hsv[index]), 250) << index;
      EXPECT_GE(brightest(hsl[index]), 250) << index;
    }
  }
  // Value 0 is black in the HSV table whatever the hue.
  EXPECT_EQ(hsv[(40 << 10) | (3 << 7)], 0xFF000000u);
  // Hue 0 of the HSV table is red-dominant, hue 21 (a third of a turn) green.
  const uint32_t red = hsv[0 << 10 | 7 << 7 | 100];
  const uint32_t green = hsv[21 << 10 | 7 << 7 | 100];
  EXPECT_GT(Channel(red, 16), Channel(red, 8));
  EXPECT_GT(Channel(green, 8), Channel(green, 16));
}

}  // namespace
}  // namespace hlx
