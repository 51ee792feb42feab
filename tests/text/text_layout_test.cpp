// Markup, measuring and line breaking against the markup language's own
// examples: tag order, colours with alpha, entities, tabs, kerning, the
// "well-known" break, "<br>", heights, carets and hit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "text/TextMarkup.h"

namespace hlx::test {
namespace {

using text::Font;

// Colours are held as RRGGBBAA. A six-digit value fills the top three bytes and keeps the alpha in
// force, so ff0000 over a default of FFFFFF80 gives FF000080.
TEST(TextMarkup, ColourTagsFollowTheTableWithTheCurrentAlpha) {
  struct Case {
    const char* tags[3];
    uint32_t defaultColour;
    uint32_t expected;
  };
  // Eight digits differ by tag: "colour=80ff0000" is taken whole, so its last byte 00 becomes the
  // alpha, while "argb=80ff0000" moves the leading 80 into the alpha and gives FF000080. "/argb"
  // restores the default's alpha as well, but "/col" after "argb" restores only the colour:
  // 11223344 comes back as 11223380. Opening names are case-sensitive, and a closing tag with
  // extra letters still closes.
  const Case cases[] = {
      {{"col=ff0000", nullptr, nullptr}, 0xFFFFFFFFu, 0xFF0000FFu},
      {{"col=ff0000", "/col", nullptr}, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {{"col=ff0000", nullptr, nullptr}, 0xFFFFFF80u, 0xFF000080u},
      {{"colour=ff0000", nullptr, nullptr}, 0xFFFFFFFFu, 0xFF0000FFu},
      {{"colour=80ff0000", nullptr, nullptr}, 0xFFFFFFFFu, 0x80FF0000u},
      {{"colour=ff0000", "/colour", nullptr}, 0x123456FFu, 0x123456FFu},
      {{"colour=ff0000", "/colourxyz", nullptr}, 0x123456FFu, 0x123456FFu},
      {{"/colour", nullptr, nullptr}, 0x123456FFu, 0x123456FFu},
      {{"argb=80ff0000", nullptr, nullptr}, 0xFFFFFFFFu, 0xFF000080u},
      {{"argb=80ff0000", "/argb", nullptr}, 0x11223344u, 0x11223344u},
      {{"argb=80ff0000", "/col", nullptr}, 0x11223344u, 0x11223380u},
      {{"col=0x00ff00", nullptr, nullptr}, 0xFFFFFFFFu, 0x00FF00FFu},
      {{"Col=ff0000", nullptr, nullptr}, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    TextStyle style;
    // Style and stack are new for each row, so an unclosed tag in one row can't colour the next.
    style.Init(nullptr, c.defaultColour, false, 0);
    ColourStack stack;
    for (const char* tag : c.tags) {
      if (tag != nullptr) ApplyMarkupTag(style, stack, tag);
    }
    EXPECT_EQ(style.colour, c.expected) << c.tags[0];
  }
}

TEST(TextMarkup, DecorationsShadowsAndTheBrReset) {
  TextStyle style;
  style.Init(nullptr, 0xFFFFFF80u, false, 0);
  ColourStack stack;
  ApplyMarkupTag(style, stack, "str");
  // Without a value the strike is 800000 and the underline black, both taking the alpha 80 from
  // the text colour.
  EXPECT_EQ(style.strikeColour, 0x80000080u);
  ApplyMarkupTag(style, stack, "u");
  EXPECT_EQ(style.underlineColour, 0x80u);
  // A shadow of -1 means no shadow and leaves the colour at 0, without the alpha being added.
  ApplyMarkupTag(style, stack, "shad=-1");
  EXPECT_EQ(style.shadowColour, 0u);
  ApplyMarkupTag(style, stack, "shad=ff");
  EXPECT_EQ(style.shadowColour, 0x0000FF80u);
  ApplyMarkupTag(style, stack, "col=ff0000");
  // Set by hand, since none of the tags applied here touch it; the check after "br" needs a value
  // other than 0 to see the reset.
  style.spaceExtra = 4;
  ApplyMarkupTag(style, stack, "br");
  EXPECT_EQ(style.strikeColour, kColourOff);
  EXPECT_EQ(style.underlineColour, kColourOff);
  EXPECT_EQ(style.spaceExtra, 0);
  EXPECT_TRUE(style.shadowOn);
  EXPECT_EQ(style.colour, 0xFFFFFF80u);
  EXPECT_EQ(style.shadowColour, 0u);
}

TEST(TextMarkup, EntitiesNumbersAndGlyphIndices) {
  // Entities answer single-byte character codes, so the euro is 128 and not its code point 0x20AC.
  // An unknown name gives -1, and case matters.
  EXPECT_EQ(LookupMarkupEntity("nbsp"), 160);
  EXPECT_EQ(LookupMarkupEntity("euro"), 128);
  EXPECT_EQ(LookupMarkupEntity("gt"), 62);
  EXPECT_EQ(LookupMarkupEntity("Gt"), -1);
  EXPECT_EQ(ParseMarkupNumber("  -1", 10), 0xFFFFFFFFu);
  EXPECT_EQ(ParseMarkupNumber("0x1F", 16), 0x1Fu);
  EXPECT_EQ(ParseMarkupNumber("zz", 16), 0u);
  // Twelve hex digits overflow 32 bits; the low eight digits remain.
  EXPECT_EQ(ParseMarkupNumber("123456789abc", 16), 0x56789abcu);
  // 63 is "?", the glyph for code points the font's table has no place for, such as 0 and 0x85.
  EXPECT_EQ(GlyphIndex(0), 63);
  EXPECT_EQ(GlyphIndex(0x20AC), 0x80);
  EXPECT_EQ(GlyphIndex(0xE9), 0xE9);
  EXPECT_EQ(GlyphIndex(0x85), 63);
  int32_t id = 0;
  // Starts at 9 so that the 0 below proves a tag without a frame writes one. The result counts the
  // numbers read.
  int32_t frame = 9;
  EXPECT_EQ(ParseSpriteTag("sprite=12", id, frame), 1);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(ParseSpriteTag("sprite=12,3", id, frame), 2);
  EXPECT_EQ(frame, 3);
  EXPECT_EQ(ParseSpriteTag("sprite=x", id, frame), 0);
}

int32_t Width(const std::string& text, const FontMetrics& m, bool plain = false) {
  // A limit of -1 measures the whole text.
  return Font::MeasureTextWidthLimited(text.data(), text.size(), m, -1, plain);
}

TEST(TextMeasure, MarkupWidthsTabsAndKerning) {
  SharedRef<FontMetrics> metrics = MakeMetrics();
  FontMetrics& m = *metrics;
  struct Case {
    std::string text;
    bool plain;
    int32_t width;
  };
  // Each glyph is 6 wide. An unclosed "<" swallows the rest of the text, a second "<" starts the
  // tag afresh, and an image number with no image behind it takes no width.
  const Case cases[] = {
      {"abc", false, 18},
      {"a<col=ff0000>b</col>c", false, 18},
      {"a<col=ff0000>b", true, 6 * 14},
      {"a>b", false, 18},
      {"a<b", false, 6},
      {"a<<gt>", false, 12},
      {"a<nbsp>b", false, 18},
      {"\xE2\x82\xAC", false, 6},
      {"a<img=3>b", false, 12},
      {"a<unknown>b", false, 12},
  };
  for (const Case& c : cases) EXPECT_EQ(Width(c.text, m, c.plain), c.width) << c.text;
  // Tabs: the next multiple of 4 x width("M") above the pen.
  m.advance[77] = 6;
  m.advance['x'] = 10;
  EXPECT_EQ(Width("x\t", m), 24);
  // The pen stands exactly on the stop at 24, so the tab goes on to 48 and never has zero width.
  m.advance['x'] = 24;
  EXPECT_EQ(Width("x\t", m), 48);
  // Kerning between A and V, interrupted by an image that resolves.
  m.kerning.assign(256 * 256, 0);
  // The table is indexed by the left glyph times 256 plus the right one: 6 + 6 - 2 = 10. The image
  // between them adds its 5 and drops the pair's -2, giving 17.
  m.kerning['A' * 256 + 'V'] = -2;
  EXPECT_EQ(Width("AV", m), 10);
  InlineImageList().assign(1, InlineImage{5, 4, std::make_shared<TextureFrame>()});
  EXPECT_EQ(Width("A<img=0>V", m), 17);
  // The image list is shared state; left filled, it would let "<img=0>" resolve in later tests.
  InlineImageList().clear();
  // The code-point limit counts markup too.
  EXPECT_EQ(Font::MeasureTextWidthLimited("ab<u>c", 6, m, 2, false), 12);
}

std::vector<std::string> Break(const std::string& text, const FontMetrics& m, int32_t width, bool dropSpace,
                               bool plain = false) {
  std::vector<TextLine> lines;
  Font::BreakLines(lines, text.data(), text.size(), m, &width, dropSpace, plain);
  std::vector<std::string> out;
  for (const TextLine& line : lines) out.push_back(line.text);
  return out;
}

using Lines = std::vector<std::string>;

TEST(TextBreak, SpacesHyphensBrAndLongWords) {
  SharedRef<FontMetrics> metrics = MakeMetrics();
  const FontMetrics& m = *metrics;
  // Just below the width of "aaa b" (30).
  EXPECT_EQ(Break("aaa bbb", m, 29, false), (Lines{"aaa ", "bbb"}));
  // dropSpace removes the space at the break from the line's text.
  EXPECT_EQ(Break("aaa bbb", m, 29, true), (Lines{"aaa", "bbb"}));
  // "well-kn" (42) does not fit; the hyphen stays on the first line.
  EXPECT_EQ(Break("well-known", m, 41, true), (Lines{"well-", "known"}));
  // A width of 0 sets no limit, so only "<br>" breaks. The tag stays in the text of the line it
  // ends, and in plain mode it is ordinary text.
  EXPECT_EQ(Break("a<br>b", m, 0, true), (Lines{"a<br>", "b"}));
  EXPECT_EQ(Break("a<br>b", m, 0, true, true), (Lines{"a<br>b"}));
  EXPECT_EQ(Break("a<b", m, 100, true), (Lines{"a<b"}));
  // A glyph wider than the width at a line's start gives an empty line first.
  EXPECT_EQ(Break("a", m, 3, true), (Lines{"", "a"}));
  // Words longer than the width split between characters; exactly M fits.
  EXPECT_EQ(Break("abcdef", m, 12, true), (Lines{"ab", "cd", "ef"}));
  // The non-breaking space never breaks.
  EXPECT_EQ(Break("aa<nbsp>bb", m, 20, true), (Lines{"aa<nbsp>", "bb"}));
}

TEST(TextBreak, HeightsCaretsAndHitTests) {
  SharedRef<FontMetrics> metrics = MakeMetrics();
  const FontMetrics& m = *metrics;
  const std::string one = "abc";
  EXPECT_EQ(Font::GetTextHeight(one.data(), one.size(), 100, 0, m, false), 10);
  const std::string three = "aa bb cc";
  int32_t lines = 0;
  // Every line but the last adds the line spacing of 14; the last adds the font's own height of
  // 10.
  EXPECT_EQ(Font::GetTextHeight(three.data(), three.size(), 15, 14, m, false, &lines), 28 + 10);
  EXPECT_EQ(lines, 3);
  // The widest line is 12: the space at a break isn't counted.
  EXPECT_EQ(Font::MeasureLines(three.data(), three.size(), 15, m), 12);
  int32_t x = -1;
  int32_t y = -1;
  Font::GetCaretPosition(three.data(), three.size(), 15, 14, m, 0, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 8);
  // An index past the end is held to the end of the text: after "cc" on the third line, at 2 x 14
  // plus the baseline's 8.
  Font::GetCaretPosition(three.data(), three.size(), 15, 14, m, 100, x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 28 + 8);
  const std::string solid = "aabbcc";
  // The lines are "aa", "bb" and "cc", so index 3 lies after the first "b", one glyph into the
  // second line.
  Font::GetCaretPosition(solid.data(), solid.size(), 12, 14, m, 3, x, y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 14 + 8);
  const std::string text = "abcd";
  // The answer is the nearest gap between characters: 7 is closer to the gap at 6, 10 to the one
  // at 12. A point left of the text gives -1.
  EXPECT_EQ(Font::GetCharIndexAtPoint(text.data(), text.size(), 0, 10, m, 7, 0, false), 1);
  EXPECT_EQ(Font::GetCharIndexAtPoint(text.data(), text.size(), 0, 10, m, 10, 0, false), 2);
  EXPECT_EQ(Font::GetCharIndexAtPoint(text.data(), text.size(), 0, 10, m, -5, 0, false), -1);
}

}  // namespace
}  // namespace hlx::test
