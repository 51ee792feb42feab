// Text drawn through the 2-D batcher on Mesa: glyph quads at their metrics'
// places, the shadow one pixel right and down under the glyph, decorations,
// alignment, and nothing at all until the glyph texture exists.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FontFixture.h"
#include "Renderer2DFixture.h"

namespace hlx::test {
namespace {

class TestGlyphSource : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t fontId) override {
    requests += 1;
    lastId = fontId;
    return frame;
  }
  std::shared_ptr<TextureFrame> frame = std::make_shared<TextureFrame>();
  int requests = 0;
  int32_t lastId = -1;
};

class FontDrawTest : public Renderer2DTest {
 protected:
  void Load() {
    auto record = std::make_shared<TextureRecord>();
    record->texture = WhiteGlyphSheet(*metrics);
    record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, 128, 160, 0});
    source.frame->record = record;
    source.frame->changed = true;
  }

  SharedRef<FontMetrics> metrics = MakeMetrics();
  TestGlyphSource source;
  text::Font font{&source, metrics};
};

constexpr uint32_t kRed = 0xFF0000FFu;

TEST_F(FontDrawTest, NothingIsDrawnUntilTheTextureArrivesThenGlyphsAndShadowLand) {
  ClearWindow(0, 0, 1);
  EXPECT_EQ(font.DrawText(*renderer, "AB", 10, 10, 0, kRed, 0x000000FFu), 0);
  EXPECT_EQ(renderer->PendingCount(), 0u);
  EXPECT_EQ(source.lastId, 7);
  // A later frame: the texture is there.
  Load();
  EXPECT_EQ(font.DrawText(*renderer, "AB", 10, 10, 0, kRed, 0x000000FFu), 12);
  EXPECT_EQ(renderer->PendingCount(), 4u) << "shadow first, then the glyph, per glyph";
  renderer->Flush();
  EXPECT_EQ(source.requests, 1);
  // Glyph A: x 10..15, rows 12..19 (top 10 + first row 2); shadow 11..16, 13..20.
  EXPECT_EQ(At(10, 12), Rgba(255, 0, 0));
  EXPECT_EQ(At(15, 19), Rgba(255, 0, 0));
  EXPECT_EQ(At(21, 12), Rgba(255, 0, 0)) << "B starts at 16";
  EXPECT_EQ(At(22, 20), Rgba(0, 0, 0)) << "the shadow's last row";
  EXPECT_EQ(At(10, 20), Rgba(0, 0, 255)) << "below the glyph, left of the shadow";
  EXPECT_EQ(At(10, 11), Rgba(0, 0, 255));
  EXPECT_EQ(At(28, 15), Rgba(0, 0, 255)) << "past the shadow of B";
}

TEST_F(FontDrawTest, ColourTagsAlignmentAndUnderlines) {
  Load();
  ClearWindow(0, 0, 0);
  // Right-aligned at 60: "a<col=00ff00>b" is 12 wide, so a at 48, b at 54.
  EXPECT_EQ(font.DrawText(*renderer, "a<col=00ff00>b", 60, 0, 2, kRed), 12);
  // Underlined, centred on 20: 12 wide from 14; the rule at baseline + 1.
  font.DrawText(*renderer, "<u=00ff00>cd", 20, 30, 1, kRed);
  renderer->Flush();
  EXPECT_EQ(At(48, 5), Rgba(255, 0, 0));
  EXPECT_EQ(At(54, 5), Rgba(0, 255, 0));
  EXPECT_EQ(At(14, 41), Rgba(0, 255, 0));
  EXPECT_EQ(At(25, 41), Rgba(0, 255, 0));
  EXPECT_EQ(At(13, 41), Rgba(0, 0, 0));
  EXPECT_EQ(At(14, 35), Rgba(255, 0, 0));
}

// Characters the font has no glyph for are counted as they are drawn; what
// is drawn for them stays: the "?" for a code point outside the character
// set or a broken byte sequence, an empty cell for a glyph without rows.
TEST_F(FontDrawTest, CharactersTheFontLacksAreCountedAsTheyAreDrawn) {
  metrics->rows['~'] = 0;  // this font has no glyph for "~"
  Load();
  struct Case {
    const char* text;
    uint64_t missing;
    size_t quads;     // glyph quads drawn, no shadow
    int32_t advance;  // the pen's advance (6 a glyph)
  };
  const Case cases[] = {
      {"AB", 0, 2, 12},
      {"a?b", 0, 3, 18},                    // a real question mark
      {"A\xE4\xB8\xAD" "B", 1, 3, 18},      // U+4E2D: drawn as "?"
      {"\xE2\x82\xAC \xC3\xA9", 0, 2, 18},  // the euro sign and e-acute are in the set
      {"x\xC2\xA0y", 0, 3, 18},             // the no-break space is blank on purpose
      {"<euro><col=00ff00>c", 0, 2, 12},    // an entity and a colour tag
      {"a~b", 1, 3, 18},                    // a glyph without rows: an empty cell
      {"a\xE4\xB8", 1, 3, 18},              // cut short: a "?", then the last byte as it decodes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint64_t before = font.MissingGlyphsDrawn();
    const size_t pending = renderer->PendingCount();
    EXPECT_EQ(font.DrawText(*renderer, c.text, 0, 0, 0, kRed), c.advance);
    EXPECT_EQ(font.MissingGlyphsDrawn() - before, c.missing);
    EXPECT_EQ(renderer->PendingCount() - pending, c.quads);
    renderer->Flush();
  }
  // A shadowed glyph is one character: counted once, drawn twice.
  const uint64_t before = font.MissingGlyphsDrawn();
  const size_t pending = renderer->PendingCount();
  font.DrawText(*renderer, "\xE4\xB8\xAD", 0, 0, 0, kRed, 0x000000FFu);
  EXPECT_EQ(font.MissingGlyphsDrawn() - before, 1u);
  EXPECT_EQ(renderer->PendingCount() - pending, 2u);
  // Measuring draws nothing and counts nothing.
  EXPECT_EQ(text::Font::MeasureTextWidth("\xE4\xB8\xAD~", *metrics), 12);
  EXPECT_EQ(font.MissingGlyphsDrawn() - before, 1u);
}

TEST_F(FontDrawTest, ATextureReloadRebuildsTheCoordinatesOnce) {
  Load();
  ASSERT_NE(font.GetGlyphTexture(), nullptr);
  source.frame->changed = false;
  const float u = font.GlyphCoordinates()['A'][0];
  EXPECT_FLOAT_EQ(u, ('A' % 16) * 8 / 128.0f);
  source.frame->record->subImages[0] = SubImage{0.5f, 0.0f, 0.5f, 1.0f, 64, 160, 0};
  EXPECT_FLOAT_EQ(font.GlyphCoordinates()['A'][0], u) << "not rebuilt without the changed flag";
  font.GetGlyphTexture();
  EXPECT_FLOAT_EQ(font.GlyphCoordinates()['A'][0], u);
  source.frame->changed = true;
  font.GetGlyphTexture();
  EXPECT_FLOAT_EQ(font.GlyphCoordinates()['A'][0], 0.5f + u * 0.5f);
  EXPECT_FALSE(source.frame->changed);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST_F(FontDrawTest, BoxesPlaceTheirLinesAndCutWithAnEllipsis) {
  Load();
  TextStyle style;
  style.renderer = renderer.get();
  // Bottom-aligned, two lines of spacing 12 in a box 50 high: baselines at
  // 50 - descent 2 - 12 = 36 and 48, so glyph tops at 36 - 10 + 2 and 48 - 10 + 2.
  const std::string two = "ab cd";
  font.DrawTextBox(style, two.data(), two.size(), 0, 0, 12, 50, 0, 2, 12, std::nullopt, 0xFFFFFFFFu, std::nullopt,
                   false);
  ASSERT_EQ(renderer->PendingCount(), 4u);
  const int h = renderer->VirtualHeight();
  EXPECT_EQ(h - renderer->QuadVertices()[0].y, 28);
  EXPECT_EQ(h - renderer->QuadVertices()[8].y, 40);
  renderer->OnFrame();
  // One line allowed, too narrow: cut before the first token past 30 - 18 and "..." appended.
  const std::string long_ = "abcdefgh";
  font.DrawTextBox(style, long_.data(), long_.size(), 0, 0, 30, 40, 0, 0, 0, 1, 0xFFFFFFFFu, std::nullopt, false);
  EXPECT_EQ(renderer->PendingCount(), 5u) << "a, b and three dots";
  renderer->OnFrame();
  // Justified: 4 spaces, width 5 x 6 + 4 x 6 = 54 in a box of 74 adds 5 after each space.
  const std::string spaced = "a b c d e";
  EXPECT_EQ(font.DrawText(style, spaced.data(), spaced.size(), 0, 0, 74, 3, 0xFFFFFFFFu, std::nullopt, false), 54);
  EXPECT_EQ(renderer->QuadVertices()[4].x, 12 + 5) << "the second glyph after one widened space";
  EXPECT_EQ(renderer->QuadVertices()[16].x, 48 + 20);
}

}  // namespace
}  // namespace hlx::test
