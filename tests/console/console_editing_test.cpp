/*
 * Feeds characters and key codes to a console backed by a test host, then checks the input line,
 * clipboard, pending commands and output. The parser, markup and colour tests call their functions
 * directly, without a console. The fixture opens the console first, because a closed one refuses
 * text. Ctrl is read from host.held, so a test inserts the key there before OnKeyDown and clears
 * it afterwards. State carries over between the steps of a test, so later expectations depend on
 * earlier keys.
 */
#include <gtest/gtest.h>

#include "console/ConsoleText.h"
#include "console/GameDeveloperConsole.h"
#include "tests/console/ConsoleTestHost.h"

namespace hlx {
namespace {

struct EditingTest : ::testing::Test {
  // With swallowNextText left on, the first character a test types could be lost.
  EditingTest() { console.open = true, console.swallowNextText = false; }
  void Type(const std::string& text) {
    // Plain char may be signed: without the cast a byte such as 0xA3 would arrive as a negative
    // code.
    for (char c : text) console.OnTextInput(static_cast<unsigned char>(c));
  }
  test::ConsoleTestHost host;
  GameDeveloperConsole console{host};
};

TEST(ConsoleParse, SplitsNameRestAndQuotedArguments) {
  // The rest keeps its quotes while the arguments lose them, and '' still counts as an empty
  // argument. An unclosed quote takes everything to the end as one argument, quote mark included.
  // Only one separator after the name is dropped, so "\tpad\t a  b " leaves " a  b" once the end
  // is trimmed.
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    const char* rest;
    std::vector<std::string> args;
  } cases[] = {
      {" tell 'two words' bare", true, "tell", "'two words' bare", {"two words", "bare"}},
      {"say \"unclosed text", true, "say", "\"unclosed text", {"\"unclosed text"}},
      {"pair '' x", true, "pair", "'' x", {"", "x"}},
      {"alone", true, "alone", "", {}},
      {"\tpad\t a  b ", true, "pad", " a  b", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::string name, rest;
    std::vector<std::string> args;
    EXPECT_EQ(DeveloperConsole::ParseCommandLine(c.line, name, rest, args), c.ok) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(rest, c.rest) << c.line;
    EXPECT_EQ(args, c.args) << c.line;
  }
  std::string name, rest;
  std::vector<std::string> args;
  // A name may have at most 127 characters; one more fails the whole line, even when an argument
  // follows.
  EXPECT_FALSE(DeveloperConsole::ParseCommandLine(std::string(128, 'n'), name, rest, args));
  EXPECT_TRUE(DeveloperConsole::ParseCommandLine(std::string(127, 'n'), name, rest, args));
  EXPECT_FALSE(DeveloperConsole::ParseCommandLine(std::string(128, 'n') + " x", name, rest, args));
  // Lines are parsed from their first 256 characters.
  EXPECT_TRUE(DeveloperConsole::ParseCommandLine("c " + std::string(300, 'a'), name, rest, args));
  ASSERT_EQ(args.size(), 1u);
  // "c " uses 2 of the 256 characters, which leaves 254 for the argument.
  EXPECT_EQ(args[0].size(), 254u);
}

TEST(ConsoleText, MarkupTailAndSplit) {
  // The cut takes the blanks before the tag too, but text without a tag keeps its outer spaces.
  EXPECT_EQ(StripMarkupTail("displayfps <col=ff0000>x"), "displayfps");
  EXPECT_EQ(StripMarkupTail("<b>"), "");
  EXPECT_EQ(StripMarkupTail(" plain "), " plain ");
  // Empty pieces are dropped, so "\r\n\r\n" separates just once and the final break adds nothing.
  EXPECT_EQ(SplitByAny("a\r\n\r\nb\n", "\r\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_LT(CompareNames("ab", "abc"), 0);
  // The comparison is case-sensitive: 'D' (68) sorts before 'd' (100).
  EXPECT_LT(CompareNames("Dl", "dl"), 0);
}

TEST_F(EditingTest, MaskingShowsTheCountedWordsOnly) {
  // For dl and directlogin the first word stays readable and later ones become one star per
  // character. Words are counted by single spaces: in "dl  user secret" the doubled space uses up
  // the readable word, so "user" is masked as well.
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"dl user secret", "dl user ******"},
      {"dl  user secret", "dl  **** ******"},
      {"dl user", "dl user"},
      {"directlogin me pw 123456", "directlogin me ** ******"},
      {"other user secret", "other user secret"},
  };
  for (const Case& c : cases) EXPECT_EQ(console.MaskArguments(c.line), c.shown) << c.line;
  // A count of 0 leaves no word readable after the name.
  console.RegisterMasked("hide", nullptr, 0);
  EXPECT_EQ(console.MaskArguments("hide a b"), "hide * *");
}

TEST_F(EditingTest, TypingInsertsOnlyTheConsoleCharacters) {
  console.OnTextInput(233);  // outside the range: consumed, nothing typed
  console.OnTextInput(163);
  console.OnTextInput('a');
  // The pound sign is stored as the single byte 0xA3, not as UTF-8. The literal is split because
  // "\xA3a" would be read as one longer hex escape.
  EXPECT_EQ(console.input.text, std::string("\xA3") + "a");
  // The first character after opening is swallowed when a font is there.
  console.swallowNextText = true;
  EXPECT_TRUE(console.OnTextInput('z'));
  // The 'z' was reported as consumed, yet the text keeps its two characters.
  EXPECT_EQ(console.input.text.size(), 2u);
  console.open = false;
  EXPECT_FALSE(console.OnTextInput('q'));
}

TEST_F(EditingTest, WordKeysSelectionAndClipboard) {
  // The words start at 0, 6 and 12 and the cursor at 17, so two word steps to the left land on 12
  // and then 6.
  Type("alpha beta  gamma");
  host.held.insert(kKeyLeftCtrl);
  console.OnKeyDown(kKeyLeft);
  EXPECT_EQ(console.input.cursor, 12);
  console.OnKeyDown(kKeyLeft);
  EXPECT_EQ(console.input.cursor, 6);
  console.OnKeyDown(kKeyBackspace);
  EXPECT_EQ(console.input.text, "beta  gamma");
  EXPECT_EQ(console.input.cursor, 0);
  console.OnKeyDown(kKeyBackspace);  // at the start: nothing
  EXPECT_EQ(console.input.text, "beta  gamma");
  // A word delete to the right also takes the blanks after the word, here both spaces behind
  // "beta".
  console.OnKeyDown(kKeyDelete);
  EXPECT_EQ(console.input.text, "gamma");
  console.OnKeyDown('a');
  console.OnKeyDown('x');
  EXPECT_EQ(host.clipboard, "gamma");
  EXPECT_EQ(console.input.text, "");
  host.held.clear();
  // The right Ctrl key does not count.
  host.held.insert(1073742052);
  Type("ab");
  console.OnKeyDown('a');
  // An anchor of -1 means no selection. The key press types nothing either: characters enter
  // through OnTextInput alone, which is why the line ends as "aZ" below.
  EXPECT_EQ(console.input.anchor, -1);
  host.held.clear();
  // Left Shift selects; its release ends selecting.
  console.OnKeyDown(kKeyLeftShift);
  console.OnKeyDown(kKeyLeft);
  console.OnKeyUp(kKeyLeftShift);
  // The selection covers "b", so the typed character replaces it instead of being inserted.
  Type("Z");
  EXPECT_EQ(console.input.text, "aZ");
}

TEST_F(EditingTest, MultiLinePasteWaitsForEnter) {
  host.clipboard = "first\n\nsecond\n";
  host.held.insert(kKeyLeftCtrl);
  console.OnKeyDown('v');
  host.held.clear();
  EXPECT_TRUE(console.Pending().empty());
  // The empty line between the two commands is not held.
  EXPECT_EQ(console.HeldPaste().size(), 2u);
  console.OnKeyDown(kKeyEnter);
  ASSERT_EQ(console.Pending().size(), 2u);
  EXPECT_EQ(console.Pending().front().text, "first");
  EXPECT_EQ(console.Pending().front().source, "Clipboard");
  // "second" is on the third line of the clipboard text but gets number 2, because empty lines are
  // not counted.
  EXPECT_EQ(console.Pending().back().line, 2);
  // Esc throws a waiting paste away.
  host.held.insert(kKeyLeftCtrl);
  console.OnKeyDown('v');
  host.held.clear();
  console.OnKeyDown(kKeyEscape);
  EXPECT_TRUE(console.HeldPaste().empty());
  // Esc discards the held lines only; the two commands queued earlier stay.
  EXPECT_EQ(console.Pending().size(), 2u);
  // One line and a line break: inserted into the line.
  host.clipboard = "word\n";
  host.held.insert(kKeyLeftCtrl);
  console.OnKeyDown('v');
  EXPECT_EQ(console.input.text, "word");
}

TEST_F(EditingTest, CopyOfTheWholeOutputDropsMarkupAndSplitsColumns) {
  console.Print(2, "<col=ff0000>red</col> text");
  console.Print(2, "a\b\bb");
  host.held.insert(kKeyLeftCtrl);
  console.OnKeyDown('c');
  // Each \b is a column break and becomes a line break, so two in a row leave an empty line. Both
  // output lines end with a line break of their own.
  EXPECT_EQ(host.clipboard, "red text\na\n\nb\n");
}

TEST_F(EditingTest, HistoryRecallFilteredByTheTypedPrefix) {
  // The later entry is the newer one, so the first Up finds "displayfps".
  console.history.Add("displayfpsfull");
  console.history.Add("displayfps");
  Type("DISPLAY");
  console.OnKeyDown(kKeyUp);
  EXPECT_EQ(console.input.text, "displayfps");
  // The prefix is the 7 characters of "DISPLAY", matched without regard to case. It stays the
  // filter although the line now shows a recalled entry.
  EXPECT_EQ(console.history.matchedPrefixLength, 7);
  console.OnKeyDown(kKeyUp);
  EXPECT_EQ(console.input.text, "displayfpsfull");
  console.OnKeyDown(kKeyUp);
  // There is no older match, so the line stays as it is instead of wrapping round.
  EXPECT_EQ(console.input.text, "displayfpsfull");
  console.OnKeyDown(kKeyDown);
  EXPECT_EQ(console.input.text, "displayfps");
  console.OnKeyDown(kKeyDown);
  // Going down past the newest match brings back the text as it was typed.
  EXPECT_EQ(console.input.text, "DISPLAY");
  EXPECT_FALSE(console.history.Browsing());
}

TEST_F(EditingTest, OutputKeepsOneMebibyteAndItsScrollPosition) {
  console.Print(2, "old");
  console.AppendLine(std::string(DeveloperConsole::kMaxOutputBytes + 1, 'x'), 2);
  // The older line is dropped to make room, but the newest is kept even when it alone exceeds the
  // limit. The next append then evicts it.
  EXPECT_EQ(console.Output().size(), 1u);
  console.Print(2, "next");
  EXPECT_EQ(console.Output().size(), 1u);
  EXPECT_EQ(console.Output().front().text, "next");
  console.scrollOffset = 5;
  console.Print(2, "more");
  // The offset grows by the one row added, so a reader who has scrolled up keeps seeing the same
  // text.
  EXPECT_EQ(console.scrollOffset, 6);
  EXPECT_EQ(console.totalRows, 2);
  // A format longer than the inline buffer is printed whole.
  console.Print(2, "%s", std::string(3000, 'y').c_str());
  // The newest line is at the front of the output.
  EXPECT_EQ(console.Output().front().text.size(), 3000u);
}

TEST(ConsoleColours, LevelsMapToTheirColours) {
  EXPECT_EQ(DeveloperConsole::LevelColour(4), 0xFF6060FFu);
  EXPECT_EQ(DeveloperConsole::LevelColour(7), 0x808080FFu);
}

}  // namespace
}  // namespace hlx
