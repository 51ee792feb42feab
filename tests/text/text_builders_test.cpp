// Escaping, sprite shortcuts and message templates; the overhead text's
// colour effects; screen labels and the loading message; fades.
#include <gtest/gtest.h>

#include "FontFixture.h"
#include "Renderer2DFixture.h"
#include "text/FadeList.h"
#include "text/MarkupBuilders.h"
#include "text/OverheadText.h"
#include "text/ScreenLabels.h"

namespace hlx::test {
namespace {

// Brackets turn into the named tags lt and gt, which draw as characters. Multi-byte UTF-8 passes
// through unchanged, while a NUL or an incomplete sequence is dropped.
TEST(MarkupBuilders, EscapingNeutralisesBracketsOnly) {
  EXPECT_EQ(EscapeMarkup("<b>"), "<lt>b<gt>");
  EXPECT_EQ(EscapeMarkup("caf\xC3\xA9"), "caf\xC3\xA9");
  // The explicit length 3 carries the NUL into the string; the literal alone would end at "a".
  EXPECT_EQ(EscapeMarkup(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(EscapeMarkup("x\xC3"), "x") << "a truncated sequence is dropped";
  // A server-supplied name cannot open a tag once escaped.
  SharedRef<FontMetrics> metrics = MakeMetrics();
  const std::string name = EscapeMarkup("<col=ff0000>Bob");
  // All 15 characters of the raw name count at 6 pixels each. Had the colour tag taken effect,
  // only "Bob" would be measured, giving 18.
  EXPECT_EQ(text::Font::MeasureTextWidth(name, *metrics), 6 * 15);
}

TEST(MarkupBuilders, ShortcutsBecomeSpriteTagsOutsideTags) {
  SpriteShortcutTable table;
  std::string out;
  // Each call replaces the contents of out, so one string serves all the cases.
  InsertSpriteShortcuts(table, out, "hi :)");
  EXPECT_EQ(out, "hi :)") << "an empty table copies";
  table.Add(":)", 12, 0);
  InsertSpriteShortcuts(table, out, "hi :)");
  EXPECT_EQ(out, "hi <sprite=12>");
  InsertSpriteShortcuts(table, out, "<col=ff0000:)>:");
  EXPECT_EQ(out, "<col=ff0000:)>:") << "nothing inside a tag; a text ending inside a shortcut is kept";
  // The shorter ":)" was added first and matches first, leaving a ")" behind. A shortcut that
  // begins with another one has to be added before it.
  table.Add(":))", 13, 0);
  InsertSpriteShortcuts(table, out, ":))");
  EXPECT_EQ(out, "<sprite=12>)") << "table order wins";
  SpriteShortcutTable framed;
  // A non-zero third argument is written after a comma in the tag; zero is left out.
  framed.Add(":)", 12, 3);
  InsertSpriteShortcuts(framed, out, "a:)");
  EXPECT_EQ(out, "a<sprite=12,3>");
}

TEST(MarkupBuilders, TemplatesReadTheirParametersBigEndian) {
  MessageTemplate message;
  message.pieces = {"a", "b"};
  // The callback gives the parameter's size as 2 bytes, so 1, 2 reads as 1 * 256 + 2 = 258 and
  // lands between the two pieces.
  message.parameterTypes = {6};
  ByteBuffer buffer;
  buffer.Resize(2);
  buffer.SetPosition(0);
  const uint8_t bytes[2] = {1, 2};
  buffer.WriteBytes(bytes, 2);
  buffer.SetPosition(0);
  EXPECT_EQ(FormatMessageTemplate(message, buffer, [](int32_t) { return 2; }), "a258b");
  // A buffer too short reads nothing more and says so.
  buffer.SetPosition(1);
  FormatMessageTemplate(message, buffer, [](int32_t) { return 2; });
  EXPECT_TRUE(buffer.Failed());
}

TEST(OverheadTextEffects, FlashesAndGlows) {
  // Effect 6 switches colour every ten counts: 0 to 9 show the first, 10 to 19 the second, and 20
  // starts over.
  for (int counter : {0, 9, 20}) EXPECT_EQ(OverheadText::EffectColour(6, counter, 0), 0xFF0000FFu);
  for (int counter : {10, 19}) EXPECT_EQ(OverheadText::EffectColour(6, counter, 0), 0xFFFF00FFu);
  // Here u is 150 minus the last argument, so it grows as that argument falls to zero.
  EXPECT_EQ(OverheadText::EffectColour(9, 0, 150), 0xFFFF00FFu) << "u = 0";
  EXPECT_EQ(OverheadText::EffectColour(9, 0, 149), 0x00FFF5FFu) << "u = 1";
  EXPECT_EQ(OverheadText::EffectColour(9, 0, 50), 0xFFFF00FFu) << "u = 100";
  EXPECT_EQ(OverheadText::EffectColour(9, 0, 0), 0xFF0000FFu) << "u = 150";
  EXPECT_EQ(OverheadText::EffectColour(42, 0, 0), 0xFFFF00FFu);
  OverheadText text;
  text.startTime = 1000;
  text.endTime = 2500;
  EXPECT_FLOAT_EQ(text.Progress(1700), 700.0f / 1500.0f);
}

TEST(LoadingMessage, StateChangesShowTheMessageInTheDisplayLanguage) {
  LoadingScreenText screen;
  int32_t language = 1;
  // The language is passed by address, so the test can change it later without building a new
  // observer.
  LoadingMessageObserver observer(screen, &language);
  observer.OnStateChange(35, 30);
  EXPECT_EQ(screen.stage, -1) << "35 to 30 shows nothing";
  observer.OnStateChange(20, 30);
  EXPECT_EQ(screen.stage, 5);
  EXPECT_EQ(screen.text, "Ladevorgang - bitte warte.");
  EXPECT_TRUE(observer.LoadingShown());
  observer.OnStateChange(30, 10);
  EXPECT_FALSE(observer.LoadingShown());
  screen.stage = 3;
  language = 0;
  observer.OnStateChange(30, 37);
  EXPECT_EQ(screen.stage, 3) << "a stage of 4 or less keeps its text";
  // The fifth language has an empty string, not a null pointer.
  EXPECT_STREQ(LoadingMessageText(4), "");
  EXPECT_STREQ(LoadingMessageText(0), "Loading - please wait.");
}

TEST(Fades, FadeOutStartsOnceFromTheCurrentValue) {
  FadingElement element;
  // Rises from 0 at time 0 to 100 at time 1000, so the value at 500 is 50. The fade-out starts
  // there and lasts 200, which puts it at 25 halfway, at time 600.
  element.key = FadeKey{0, 0.0f, 1000, 100.0f};
  FadeList list;
  // The list works on the caller's element through its address, so the element is declared first
  // and outlives it.
  list.Add(&element);
  list.FadeOutAll(500);
  EXPECT_FLOAT_EQ(element.key.startValue, 50.0f);
  EXPECT_EQ(element.key.endTime, 700u);
  list.FadeOutAll(600);
  EXPECT_EQ(element.key.endTime, 700u) << "not restarted";
  EXPECT_FLOAT_EQ(element.key.ValueAt(600), 25.0f);
}

using ScreenLabelTest = Renderer2DTest;

TEST_F(ScreenLabelTest, LabelsSitOnTheirPointWithABackgroundOnePixelWider) {
  int32_t x = 0;
  int32_t y = 0;
  NormalisedToVirtual(0.0f, 0.0f, 800, 600, x, y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  SharedRef<FontMetrics> metrics = MakeMetrics();
  text::Font font(nullptr, metrics);  // no glyph texture: only the backgrounds draw
  TextStyle style;
  PipelineState state;
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  ClearWindow(1, 1, 1);
  // At the centre (32, 32) with height 20: from (32, 22), 12 + 1 wide.
  ScreenLabelContext context{&font, renderer.get(), &style, 20};
  DrawScreenLabel(context, state, 0.0f, 0.0f, "ab", 0xFFFFFFFFu);
  // Near 159 is background over the cleared 255. Two glyphs of 6 plus 1 cover columns 32 to 44,
  // and rows run from 32 - 20 / 2 = 22 to 41; the next column and row must stay clear.
  EXPECT_NEAR(At(32, 22)[0], 159, 2);
  EXPECT_NEAR(At(44, 41)[0], 159, 2);
  EXPECT_EQ(At(45, 30)[0], 255);
  EXPECT_EQ(At(32, 42)[0], 255);
  // A block of "a" and "bb", spacing 14, extra 3: 30 high, centred by the wider line.
  ClearWindow(1, 1, 1);
  ScreenLabelBlockContext block{renderer.get(), &style, &font, 20, 14, 3};
  DrawScreenLabelBlock(block, state, 0.0f, 0.0f, "a\nbb\n", 0xFFFFFFFFu);
  // The wider line measures 12, so the left edge is 32 - 6 = 26 and the last column 38. The top
  // stays at row 22, as for a single label, and the 30 rows extend down to 51.
  EXPECT_NEAR(At(26, 22)[0], 159, 2);
  EXPECT_NEAR(At(38, 51)[0], 159, 2);
  EXPECT_EQ(At(38, 52)[0], 255);
  EXPECT_EQ(At(25, 30)[0], 255);
  EXPECT_EQ(At(39, 30)[0], 255);
  state.Release();
}

}  // namespace
}  // namespace hlx::test
