/*
 * Runs script operations one at a time, without the interpreter's loop, and checks their results,
 * statuses and stack effects. Library keeps one state and one operation table: Prepare installs a
 * one-instruction script and empties the stacks, the test pushes operands, and Call invokes the
 * table's entry directly. Run, Int and Str wrap that sequence, and the case tables go through them
 * by way of CheckIntCases and CheckStringCases. What a test puts in the context (language, fonts,
 * player) outlives Prepare, so the order of checks matters where a test changes it. The last tests
 * compare operations with the opcode list's stack signatures and with rows written out by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/CharacterEncoding.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx::test {
namespace {

// Runs single operations on a state whose current instruction is the
// operation itself, with chosen stack contents.
class Library {
 public:
  Library() : state_(std::make_unique<ScriptState>()) { RegisterMachineOperations(table_); }

  // Makes the named operation the state's current instruction, with its operand, and empties the
  // three stacks. It must come before the pushes, which it would otherwise discard. It returns
  // void because ASSERT_GE can only be used in a function that does.
  void Prepare(const char* name, int32_t operand = 0) {
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    ASSERT_GE(opcode, 0) << name;
    auto script = std::make_shared<Script>();
    script->opcodes = {static_cast<uint16_t>(opcode)};
    script->intOperands = {operand};
    state_->SetCurrentScript(script);
    state_->pc = 0;
    // Resetting the sizes is enough to empty the stacks; old values stay in the slots above the
    // size, so a test must check a size before it reads a slot.
    state_->intStackSize = state_->stringStackSize = state_->longStackSize = 0;
    // The fault flag outlives a call, and Call turns it into an error, so a fault left by one case
    // would fail the next one.
    state_->stackFault = false;
    opcode_ = static_cast<uint16_t>(opcode);
  }
  // Calls the prepared operation once. A raised stack fault outranks the status the operation
  // returned: one that answers Continue after a bad push or pop still counts as an Error here.
  ScriptStatus Call() {
    ScriptOperation operation = table_.Get(opcode_);
    // An opcode without an entry in the table answers the same status as an operation that returns
    // NotImplemented itself; callers that must tell them apart look into Table() first.
    if (operation == nullptr) return ScriptStatus::NotImplemented;
    ScriptStatus status = operation(context, *state_);
    return state_->stackFault ? ScriptStatus::Error : status;
  }
  // Pushes the ints and strings in order, runs, answers the status.
  ScriptStatus Run(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    Prepare(name);
    // Ints and strings go to separate stacks, so only the order within each list matters; the last
    // of each ends on top.
    for (int32_t v : ints) state_->PushInt(v);
    for (const std::string& s : strings) state_->PushString(String(s));
    return Call();
  }
  // For operations that leave a single int: the size check also catches an operand left unpopped
  // below the result. With an empty stack it answers INT_MIN + 1, because INT_MIN itself is a
  // right answer in several cases.
  int32_t Int(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    EXPECT_EQ(Run(name, ints, strings), ScriptStatus::Continue) << name;
    EXPECT_EQ(state_->intStackSize, 1) << name;
    return state_->intStackSize > 0 ? state_->intStack[state_->intStackSize - 1] : INT_MIN + 1;
  }
  // The string counterpart of Int. The slots of this stack can hold positions as well as text, so
  // a value of another kind comes back as a marker, and the text is copied out before the next
  // Prepare reuses the stack.
  std::string Str(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings) {
    EXPECT_EQ(Run(name, ints, strings), ScriptStatus::Continue) << name;
    EXPECT_EQ(state_->stringStackSize, 1) << name;
    if (state_->stringStackSize < 1) return "<none>";
    const String* text = state_->stringStack[state_->stringStackSize - 1].GetString();
    return text != nullptr ? std::string(text->View()) : "<not text>";
  }
  // Shows the stacks as the last call left them, until the next Prepare empties them.
  ScriptState& State() { return *state_; }
  ScriptOpcodeTable& Table() { return table_; }

  // Prepare leaves this alone: a language, font source or player set here holds for each later
  // call on the same Library.
  ScriptContext context;

 private:
  ScriptOpcodeTable table_;
  std::unique_ptr<ScriptState> state_;
  // Set by Prepare and read by Call, which looks the operation up by it.
  uint16_t opcode_ = 0;
};

struct IntCase {
  const char* op;
  std::vector<int32_t> pushed;  // in push order
  int32_t result;
};

// Kept apart from INT_MIN, which some rows expect as a result, and from the INT_MIN + 1 that Int
// answers for an empty stack.
constexpr int32_t kError = INT_MIN + 7;  // marks a case that must fail

// Runs each row through Run or Int, depending on whether it must fail. A failing row must also
// have consumed its operands: DivideInts with 1 and 0 ends with an empty int stack, not with two
// values on it.
void CheckIntCases(Library& library, const std::vector<IntCase>& cases) {
  for (const IntCase& c : cases) {
    // Names the row in a failure message by its operation and operands, as in "DivideInts 1 0".
    std::string what = c.op;
    for (int32_t v : c.pushed) what += " " + std::to_string(v);
    if (c.result == kError) {
      EXPECT_EQ(library.Run(c.op, c.pushed), ScriptStatus::Error) << what;
      EXPECT_EQ(library.State().intStackSize, 0) << what << ": operands popped, nothing pushed";
    } else {
      EXPECT_EQ(library.Int(c.op, c.pushed), c.result) << what;
    }
  }
}

TEST(LibraryOperationsTest, ArithmeticAndBits) {
  Library library;
  // Results wrap to 32 bits: 65536 * 65537 is 2^32 + 65536, which leaves 65536. MultiplyThenDivide
  // divides by its middle operand and needs a wider product, 100000 * 100000 / 1000 being
  // 10000000. AddPercent truncates toward zero, 10.5 to 10 and -10.5 to -10. Bit numbers count
  // modulo 32, so bit 33 is bit 1. InsertBitRange takes target, value, low and high bit; 9 is too
  // large for three bits and becomes 7, while -1 is not cut to the range and fills the bits above
  // it too, giving -16.
  CheckIntCases(library, {
      {"AddInts", {INT_MAX, 1}, INT_MIN},
      {"SubtractInts", {5, 7}, -2},
      {"MultiplyInts", {65536, 65537}, 65536},
      {"DivideInts", {7, 2}, 3},
      {"DivideInts", {-7, 2}, -3},
      {"DivideInts", {1, 0}, kError},
      {"DivideInts", {INT_MIN, -1}, INT_MIN},
      {"RemainderInts", {-7, 3}, -1},
      {"RemainderInts", {1, 0}, kError},
      {"RemainderInts", {INT_MIN, -1}, 0},
      {"MultiplyThenDivide", {100000, 1000, 100000}, 10000000},
      {"MultiplyThenDivide", {1, 0, 1}, kError},
      {"InterpolateInt", {0, 100, 0, 10, 5}, 50},
      {"InterpolateInt", {0, 100, 0, 10, 15}, 150},
      {"InterpolateInt", {0, 100, 3, 3, 5}, kError},
      {"InterpolateInt", {INT_MIN, 0, 0, -1, -1}, 0},  // quotient -2147483648 / -1 wraps
      {"AddPercent", {7, 50}, 10},
      {"AddPercent", {-7, 50}, -10},
      {"MaxInt", {3, -4}, 3},
      {"MinInt", {3, -4}, -4},
      {"AbsInt", {-5}, 5},
      {"AbsInt", {INT_MIN}, INT_MIN},
      {"BitwiseOr", {0x0F, 0xF0}, 0xFF},
      {"BitwiseAnd", {0x1F, 0xF1}, 0x11},
      {"BitwiseNot", {0}, -1},
      {"SetBit", {0, 33}, 2},
      {"ClearBit", {7, 1}, 5},
      {"ToggleBit", {5, 1}, 7},
      {"TestBit", {1, 32}, 1},
      {"TestBit", {1, 1}, 0},
      {"CountSetBits", {-1}, 32},
      {"CountSetBits", {0x1234}, 5},
      {"SetBitRange", {5, 0, 31}, 5},
      {"SetBitRange", {0, 4, 7}, 0xF0},
      {"ClearBitRange", {0xFF, 4, 7}, 0x0F},
      {"GetBitRange", {-1, 28, 31}, 15},
      {"GetBitRange", {0x1234, 4, 7}, 3},
      {"InsertBitRange", {0, 9, 0, 2}, 7},
      {"InsertBitRange", {0, -1, 4, 6}, -16},
      {"InsertBitRange", {0x1234, 15, 4, 7}, 0x12F4},
      // Ranges whose ends are far apart wrap in unsigned arithmetic.
      {"SetBitRange", {0, INT_MIN, INT_MAX}, 0},
      {"ClearBitRange", {-1, INT_MIN, INT_MAX}, -1},
      {"GetBitRange", {1, INT_MAX, INT_MIN}, 2},
      {"InsertBitRange", {0, 1, INT_MIN, INT_MAX}, 0},
  });
}

TEST(LibraryOperationsTest, TrigonometryRootsAndPowers) {
  Library library;
  // A full turn is 16384 units, so a quarter is 4096, and 16384 + 4096 has the cosine of a quarter
  // turn. Sine and cosine are scaled so that 1.0 is also 16384. ArcTangentAngle takes the vertical
  // part first: 1, 0 is a quarter turn. A root of a negative number answers INT_MIN unless the
  // degree is a positive odd one, as with -8 and 3, and zero to the power zero is 0 here, not 1.
  // -16777216 is 0xFF000000, a full top byte over zeros.
  CheckIntCases(library, {
      {"ArcTangentAngle", {0, 1}, 0},
      {"ArcTangentAngle", {1, 1}, 2048},
      {"ArcTangentAngle", {1, 0}, 4096},
      {"ArcTangentAngle", {0, -1}, 8192},
      {"ArcTangentAngle", {-1, 0}, 12288},
      {"ArcTangentAngle", {-1, 1}, 14336},
      {"CosineScaled", {0}, 16384},
      {"CosineScaled", {4096}, 0},
      {"CosineScaled", {8192}, -16384},
      {"CosineScaled", {16384 + 4096}, 0},
      {"SineScaled", {4096}, 16384},
      {"SineScaled", {0}, 0},
      {"SquareRootInt", {17}, 4},
      {"SquareRootInt", {-1}, INT_MIN},
      {"PowerInt", {0, 0}, 0},
      {"PowerInt", {3, 3}, 27},
      {"PowerInt", {2, 31}, INT_MIN},
      {"PowerInt", {2, -1}, 0},
      {"PowerInt", {-1, -1}, -1},
      {"RootInt", {27, 3}, 3},
      {"RootInt", {10, 0}, INT_MAX},
      {"RootInt", {-8, 3}, -2},
      {"RootInt", {-8, 2}, INT_MIN},
      {"RootInt", {-8, -1}, INT_MIN},
      {"RootInt", {16, 4}, 2},
      {"RootInt", {5, 1}, 5},
      {"RootInt", {0, 7}, 0},
      {"RootInt", {32, 5}, 2},
      {"HslToRgb", {0}, -16777216},
      {"HslToRgb", {65536}, -16777216},
  });
}

TEST(LibraryOperationsTest, RandomNumbersStayInTheirRanges) {
  Library library;
  // The draws differ from run to run, so the checks are on bounds, repeated to give an answer
  // outside them many chances to show. Exact answers are expected just where one value is
  // possible, as below 1, or where the bound is negative.
  for (int i = 0; i < 2000; ++i) {
    const int32_t inclusive = library.Int("RandomInclusive", {5});
    EXPECT_TRUE(inclusive >= 0 && inclusive <= 5) << inclusive;
    const int32_t below = library.Int("RandomBelow", {5});
    EXPECT_TRUE(below >= 0 && below <= 4) << below;
    EXPECT_EQ(library.Int("RandomBelow", {1}), 0);
    EXPECT_EQ(library.Int("RandomInclusive", {-1}), 0);
    // The largest bound has no int above it: a count of INT_MAX + 1 values, held in an int, would
    // wrap and could give negative answers.
    const int32_t huge = library.Int("RandomInclusive", {INT_MAX});
    EXPECT_GE(huge, 0);
  }
}

TEST(LibraryOperationsTest, CharacterClassesAndCase) {
  Library library;
  // ToLowerChar works on the low 16 bits: 65601 is 65536 + 65 and answers 97, and -1 answers
  // 65535. It changes ASCII letters but leaves 233, an accented letter, as it is. For digits the
  // low byte alone does not decide: -200 has low byte 56, the digit 8, and passes, while 304 has
  // low byte 48, the digit 0, and does not. The two character-set tests differ on 150 and 160,
  // each accepting the one the other refuses.
  CheckIntCases(library, {
      {"IsDigitChar", {48}, 1},        {"IsDigitChar", {255}, 0},        {"IsDigitChar", {304}, 0},
      {"IsDigitChar", {-200}, 1},      {"IsLetterChar", {97}, 1},        {"IsLetterChar", {64}, 0},
      {"IsLetterChar", {91}, 0},       {"IsLetterChar", {193}, 0},       {"IsAlphanumericChar", {'7'}, 1},
      {"IsAlphanumericChar", {'Q'}, 1}, {"IsAlphanumericChar", {'-'}, 0}, {"IsGameCharsetChar", {8364}, 1},
      {"IsGameCharsetChar", {160}, 0}, {"IsGameCharsetChar", {150}, 1},  {"IsGameCharsetChar", {9731}, 0},
      {"IsGameCharsetChar", {127}, 0}, {"IsBasicTextChar", {160}, 1},    {"IsBasicTextChar", {150}, 0},
      {"IsBasicTextChar", {8211}, 0},  {"IsBasicTextChar", {8364}, 1},   {"ToLowerChar", {65}, 97},
      {"ToLowerChar", {233}, 233},     {"ToLowerChar", {65601}, 97},     {"ToLowerChar", {-1}, 65535},
      {"ToUpperChar", {122}, 90},      {"ToUpperChar", {8364}, 8364},
  });
}

// One call that must leave a single string. Ints and strings are listed in push order, each for
// its own stack.
struct StringCase {
  const char* op;
  std::vector<int32_t> ints;
  std::vector<std::string> strings;
  const char* result;  // null: the operation fails
};

// Runs each row through Run or Str. A null result asks for an Error with the string stack empty,
// so the operation must have popped its text before it failed.
void CheckStringCases(Library& library, const std::vector<StringCase>& cases) {
  for (const StringCase& c : cases) {
    std::string what = c.op;
    for (const std::string& s : c.strings) what += " '" + s + "'";
    for (int32_t v : c.ints) what += " " + std::to_string(v);
    if (c.result == nullptr) {
      EXPECT_EQ(library.Run(c.op, c.ints, c.strings), ScriptStatus::Error) << what;
      EXPECT_EQ(library.State().stringStackSize, 0) << what;
    } else {
      EXPECT_EQ(library.Str(c.op, c.ints, c.strings), c.result) << what;
    }
  }
}

TEST(LibraryOperationsTest, StringBuilding) {
  Library library;
  // AppendCharToString has four outcomes: code point 0 becomes a question mark, 233 its two UTF-8
  // bytes, 70000 and -2 append nothing, and -1 fails. Colour tags print the value as unsigned hex
  // without leading zeros, so 255 is "ff". An unclosed "<" drops the rest of the text, and a lone
  // ">" just itself. UrlEncodeString escapes one byte per character, not its UTF-8 bytes: the euro
  // sign gives %80, and a letter that has no such byte gives %3F, a question mark. SelectString
  // answers the first text for 1 and the second for the other values tried.
  CheckStringCases(library, {
      {"ConcatStrings", {}, {"ab", "cd"}, "abcd"},
      {"ConcatStrings", {}, {"", ""}, ""},
      {"AppendIntToString", {-5}, {"x"}, "x-5"},
      {"AppendUnsignedToString", {-1}, {"x"}, "x4294967295"},
      {"AppendCharToString", {0}, {"a"}, "a?"},
      {"AppendCharToString", {233}, {"a"}, "a\xC3\xA9"},
      {"AppendCharToString", {70000}, {"a"}, "a"},
      {"AppendCharToString", {-2}, {"a"}, "a"},
      {"AppendCharToString", {-1}, {"a"}, nullptr},
      {"MakeColourTag", {16711680}, {}, "<col=ff0000>"},
      {"MakeColourTag", {255}, {}, "<col=ff>"},
      {"MakeColourTag", {-1}, {}, "<col=ffffffff>"},
      {"EscapeMarkupText", {}, {"a<b>c"}, "a<lt>b<gt>c"},
      {"RemoveMarkupTags", {}, {"<col=ff0000>Red</col> text"}, "Red text"},
      {"RemoveMarkupTags", {}, {"a>b"}, "ab"},
      {"RemoveMarkupTags", {}, {"a<b"}, "a"},
      {"UrlEncodeString", {}, {"a b&c"}, "a+b%26c"},
      {"UrlEncodeString", {}, {"\xC3\xA9\xE2\x82\xAC\xC4\x81*-._"}, "%E9%80%3F*-._"},
      {"ToLowerString", {}, {"ABC \xC3\x84"}, "abc \xC3\x84"},
      {"SelectString", {1}, {"first", "second"}, "first"},
      {"SelectString", {2}, {"first", "second"}, "second"},
      {"SelectString", {-1}, {"first", "second"}, "second"},
      {"SelectStringByPlayerFlag", {}, {"first", "second"}, "first"},
  });
}

TEST(LibraryOperationsTest, NumberGroupingFollowsTheDisplayLanguage) {
  // Group 0 turns the separators off, and three digits need none. INT_MIN is here because its
  // positive counterpart does not fit an int, so plain negation would not give its digits. The
  // French text is written as several literals because a hex escape takes in all hex digits that
  // follow it: 234 straight after \xA0 would become part of the escape.
  const struct {
    int32_t language;
    int32_t value;
    int32_t group;
    const char* text;
  } cases[] = {
      {0, 1234567, 1, "1,234,567"},
      {1, 1234567, 1, "1.234.567"},
      {2, 1234567, 1, "1\xA0" "234\xA0" "567"},
      {3, 1000, 1, "1.000"},
      {4, 1000, 1, "1.000"},
      {5, 1000, 1, "1.000"},
      {6, 1000, 1, "1.000"},
      {0, -1000, 1, "-1,000"},
      {0, 999, 1, "999"},
      {0, 1234567, 0, "1234567"},
      {0, 0, 1, "0"},
      {0, INT_MIN, 1, "-2,147,483,648"},
  };
  Library library;
  for (const auto& c : cases) {
    // Set before each call, because the operation reads the language from the context and not from
    // the stack.
    library.context.displayLanguage = c.language;
    EXPECT_EQ(library.Str("FormatNumberGrouped", {c.value, c.group}, {}), c.text) << c.language << " " << c.value;
  }
  // The French separator is the one byte 0xA0, which is no UTF-8 sequence:
  // the text layer reads it as its low 7 bits, a space, and a string of one
  // thousand is five bytes long.
  library.context.displayLanguage = 2;
  const std::string french = library.Str("FormatNumberGrouped", {1000, 1}, {});
  // Stops the test here on a wrong length, since the next lines index into the text.
  ASSERT_EQ(french.size(), 5u);
  EXPECT_EQ(static_cast<uint8_t>(french[1]), 0xA0u);
  // Passed by reference and moved on by the decoder: it starts at the separator, byte 1, and must
  // end at 2, so one byte was consumed. The character is 0xA0 & 0x7F, which is 0x20.
  uint64_t position = 1;
  EXPECT_EQ(DecodeUtf8Char(french.data(), position, french.size()), uint32_t{' '});
  EXPECT_EQ(position, 2u);
}

TEST(LibraryOperationsTest, SearchAndComparison) {
  Library library;
  // Six bytes (one, two and three) but three code points, so a length or index counted in bytes
  // would show as a wrong number.
  const std::string accented = "a\xC3\xA9\xE2\x82\xAC";  // aé€
  const std::string hello = "h\xC3\xA9llo";
  EXPECT_EQ(library.Int("GetStringLength", {}, {accented}), 3);
  EXPECT_EQ(library.Int("GetStringLength", {}, {""}), 0);
  const struct {
    std::string s;
    int32_t c;
    int32_t start;
    int32_t index;
  } finds[] = {{"banana", 97, 2, 3}, {"banana", 97, 6, -1}, {"banana", 0, 0, -1}, {"", 97, 0, -1},
               {"banana", 97, -1, -1}, {accented, 8364, 0, 2}};
  // The character is pushed before the start index. The search includes the start: from 2, an "n",
  // the next "a" of "banana" is at 3. A start at the end or below zero finds nothing, and the euro
  // sign is found at code point 2 although it begins at byte 3.
  for (const auto& f : finds) EXPECT_EQ(library.Int("FindCharInString", {f.c, f.start}, {f.s}), f.index) << f.s;
  const struct {
    int32_t start;
    int32_t end;
    const char* text;
  } parts[] = {{1, 3, "\xC3\xA9l"}, {3, 100, "lo"}, {3, 3, ""}, {4, 2, ""}, {-1, 2, ""}};
  // The end is exclusive and cut to the text's length, so 3 to 100 gives "lo". An empty or
  // reversed range and a negative start give an empty text, not an error.
  for (const auto& p : parts) EXPECT_EQ(library.Str("GetSubstring", {p.start, p.end}, {hello}), p.text);
  const struct {
    const char* a;
    const char* b;
    int32_t distance;
  } distances[] = {{"flaw", "lawn", 2}, {"\xC3\xA9", "e", 1}, {"", "abc", 3}, {"abc", "", 3}, {"same", "same", 0}};
  // "flaw" becomes "lawn" by dropping the "f" and adding an "n". The accented pair shows that code
  // points are compared: counted by bytes, two against one, the distance would be 2.
  for (const auto& d : distances) EXPECT_EQ(library.Int("GetEditDistance", {}, {d.a, d.b}), d.distance) << d.a;
}

// Six pixels per code point; lines break every width / 6 code points.
class TestFont : public ScriptFont {
 public:
  ScriptFontMetrics Metrics() const override { return ScriptFontMetrics{14, {1, 2, 3, 4}}; }
  int32_t MeasureTextWidth(const StringBase& text) const override {
    return 6 * static_cast<int32_t>(text.Length());
  }
  // Cuts the text into pieces of equal length with a shorter last one: "abcde" at width 12 becomes
  // "ab", "cd" and "e". An empty text adds no line, which is why its wrapped width is 0.
  void BreakLines(const StringBase& text, int32_t width, std::vector<String>& lines) const override {
    // At least one character per line, or a width below 6 would make the step zero and the loop
    // would not end.
    const uint64_t perLine = width >= 6 ? static_cast<uint64_t>(width / 6) : 1;
    for (uint64_t at = 0; at < text.Length(); at += perLine) {
      lines.emplace_back(text.Data() + at, std::min(perLine, text.Length() - at));
    }
  }
};

// Stands for the three states of a font: 1 is ready, 2 is still loading, and other ids do not
// exist. The font pointer is written for id 1 alone, and points to a member, so it is good only
// while this object lives.
class TestFonts : public ScriptFontSource {
 public:
  FontLookup GetFont(int32_t fontId, const ScriptFont*& font) override {
    if (fontId == 1) {
      font = &font_;
      return FontLookup::Ready;
    }
    return fontId == 2 ? FontLookup::Pending : FontLookup::Missing;
  }

 private:
  TestFont font_;
};

TEST(LibraryOperationsTest, TextMeasuringWaitsForFontsThatAreLoading) {
  Library library;
  TestFonts fonts;
  library.context.fonts = &fonts;
  EXPECT_EQ(library.Int("GetTextWidth", {1}, {"abcd"}), 24);
  EXPECT_EQ(library.Int("GetTextWidth", {9}, {"abcd"}), 0);
  // Pushed as width, then font. At width 12 each line takes two characters, so the widest of the
  // three lines measures 12. GetWrappedLine adds a zero-based line index, which makes 3 the first
  // one past the end; there, as with a missing font, it answers an empty text.
  EXPECT_EQ(library.Int("GetWrappedTextWidth", {12, 1}, {"abcde"}), 12);
  EXPECT_EQ(library.Int("GetWrappedTextWidth", {12, 1}, {""}), 0);
  EXPECT_EQ(library.Int("CountWrappedLines", {12, 1}, {"abcde"}), 3);
  EXPECT_EQ(library.Str("GetWrappedLine", {12, 1, 1}, {"abcde"}), "cd");
  EXPECT_EQ(library.Str("GetWrappedLine", {12, 1, 3}, {"abcde"}), "");
  EXPECT_EQ(library.Str("GetWrappedLine", {12, 9, 0}, {"abcde"}), "");
  // A loading font: the instruction waits with its operands back in place.
  const struct {
    const char* op;
    std::vector<int32_t> ints;
  } waits[] = {{"GetTextWidth", {2}}, {"GetWrappedTextWidth", {12, 2}}, {"CountWrappedLines", {12, 2}},
               {"GetWrappedLine", {12, 2, 0}}};
  for (const auto& w : waits) {
    // Suspend means the same instruction is run again later, so it has to find each operand where
    // it was. The checks therefore cover values and order, not just the sizes.
    EXPECT_EQ(library.Run(w.op, w.ints, {"abcde"}), ScriptStatus::Suspend) << w.op;
    ScriptState& state = library.State();
    ASSERT_EQ(state.intStackSize, static_cast<int32_t>(w.ints.size())) << w.op;
    for (size_t i = 0; i < w.ints.size(); ++i) EXPECT_EQ(state.intStack[i], w.ints[i]) << w.op;
    ASSERT_EQ(state.stringStackSize, 1) << w.op;
    EXPECT_STREQ(state.stringStack[0].GetString()->CStr(), "abcde") << w.op;
  }
}

// A player on level 2, at 512 position units per tile: x is tile 3200 plus 100 units and z tile
// 3100 plus 300, so a conversion to tiles has a remainder to drop. The height y takes no part in
// the packed coordinate.
class TestPlayer : public ScriptLocalPlayer {
 public:
  int32_t AppearanceFlag() const override { return flag; }
  bool GetPosition(int32_t& level, float& x, float& y, float& z) const override {
    level = 2;
    x = 3200.0f * 512 + 100;
    y = 40;
    z = 3100.0f * 512 + 300;
    return true;
  }
  int32_t flag = 1;
};

// Reads the position on top of the string stack, where positions share slots with text. The stack
// must not be empty. A value of another kind shows as level INT_MIN, which no check here expects.
ValuePoint PositionOnTop(ScriptState& state) {
  const ValuePoint* point = state.stringStack[state.stringStackSize - 1].Get<ValuePoint>();
  return point != nullptr ? *point : ValuePoint{INT_MIN, 0, 0, 0};
}

TEST(LibraryOperationsTest, CoordinatesAndPositions) {
  Library library;
  // Packed as the level above two 14-bit fields. The names follow the fields, not the shifts used
  // here: GetCoordX reads the low one, 3100, and GetCoordY the middle one, 3200. The level is read
  // as unsigned, so -1 has level 15.
  const int32_t coord = (1 << 28) | (3200 << 14) | 3100;
  CheckIntCases(library, {{"GetCoordX", {coord}, 3100},
                          {"GetCoordY", {coord}, 3200},
                          {"GetCoordLevel", {coord}, 1},
                          {"GetCoordLevel", {-1}, 15},
                          {"GetLocalPlayerCoord", {}, -1}});

  const struct {
    const char* op;
    ValuePoint p;
    int32_t result;
  } reads[] = {{"PositionToCoord", {0, 512.0f, 100.0f, 1024.0f}, 16386},
               {"GetPositionLevel", {3, 1.5f, 2.5f, -3.5f}, 3},
               {"GetPositionX", {3, 1.5f, 2.5f, -3.5f}, 1},
               {"GetPositionY", {3, 1.5f, 2.5f, -3.5f}, 2},
               {"GetPositionZ", {3, 1.5f, 2.5f, -3.5f}, -3}};
  // PositionToCoord divides the first and last parts by 512, giving 1 and 2, and packs them as (1
  // << 14) | 2 = 16386, without the middle part. The single reads truncate toward zero, so -3.5
  // answers -3. Each must also take its position off the string stack.
  for (const auto& r : reads) {
    library.Prepare(r.op);
    library.State().PushPosition(r.p);
    EXPECT_EQ(library.Call(), ScriptStatus::Continue) << r.op;
    EXPECT_EQ(library.State().intStack[0], r.result) << r.op;
    EXPECT_EQ(library.State().stringStackSize, 0) << r.op;
  }

  library.Prepare("MovePosition");
  library.State().PushPosition(ValuePoint{0, 0.0f, 0.0f, 0.0f});
  // The offsets are pushed as level, x, y, z and added to the position part by part.
  for (int32_t v : {1, 512, 0, -512}) library.State().PushInt(v);
  EXPECT_EQ(library.Call(), ScriptStatus::Continue);
  ASSERT_EQ(library.State().stringStackSize, 1);
  const ValuePoint moved = PositionOnTop(library.State());
  EXPECT_EQ(moved.w, 1);
  EXPECT_EQ(moved.x, 512.0f);
  EXPECT_EQ(moved.y, 0.0f);
  EXPECT_EQ(moved.z, -512.0f);

  // Must come before a player is set below: without one the operation still succeeds and answers
  // level -1 with zero parts.
  library.Prepare("GetLocalPlayerPosition");
  EXPECT_EQ(library.Call(), ScriptStatus::Continue);
  EXPECT_EQ(PositionOnTop(library.State()).w, -1);
  EXPECT_EQ(PositionOnTop(library.State()).x, 0.0f);

  TestPlayer player;
  library.context.localPlayer = &player;
  // 3200 * 512 + 100 divided by 512 drops the 100, so the packed tile is exactly 3200, and
  // likewise 3100 for z.
  EXPECT_EQ(library.Int("GetLocalPlayerCoord", {}), (2 << 28) | (3200 << 14) | 3100);
  library.Prepare("GetLocalPlayerPosition");
  EXPECT_EQ(library.Call(), ScriptStatus::Continue);
  EXPECT_EQ(PositionOnTop(library.State()).w, 2);
  EXPECT_EQ(PositionOnTop(library.State()).y, 40.0f);
  EXPECT_EQ(library.Str("SelectStringByPlayerFlag", {}, {"first", "second"}), "second");
  player.flag = 0;
  EXPECT_EQ(library.Str("SelectStringByPlayerFlag", {}, {"first", "second"}), "first");
}

// Every library operation takes and leaves exactly the values its line of
// the opcode list names.
TEST(LibraryOperationsTest, OperationsMatchTheirListedStackSignatures) {
  Library library;
  int32_t checked = 0;
  // Operations that end the script without the client state they read (no
  // member group, no slot table, no bound character) or always.
  std::set<std::string> failing;
  for (uint16_t opcode = 0; opcode < ScriptOpcodeTable::kOpcodeCount; ++opcode) {
    const ScriptOpcodeInfo& info = ScriptOpcodeTable::Info(opcode);
    // Left out are the opcodes marked core, the return instruction, and those with no operation
    // registered here.
    if (info.core || opcode == ScriptOpcodeTable::kReturnOpcode || library.Table().Get(opcode) == nullptr) continue;
    // A question mark stands for an operand count that the signature does not fix, so there is
    // nothing to compare.
    if (std::strchr(info.pops, '?') != nullptr || std::strchr(info.pushes, '?') != nullptr) continue;
    library.Prepare(info.name);
    ScriptState& state = library.State();
    // Fills each stack deeper than the signatures need, so that an operation which takes too many
    // values shows as a wrong size. Positions fill the string stack because operations that read a
    // position need one there, and the signature's "s" counts slots whatever they hold.
    for (int32_t i = 1; i <= 16; ++i) state.PushInt(i);
    for (int32_t i = 0; i < 8; ++i) state.PushPosition(ValuePoint{1, 2.0f, 3.0f, 4.0f});
    for (int32_t i = 0; i < 8; ++i) state.PushLong(i);
    const ScriptStatus status = library.Call();
    if (status == ScriptStatus::NotImplemented) continue;  // the two placeholders that end a script
    if (status == ScriptStatus::Error) {
      // A failed operation may have stopped halfway through its pops, so its sizes are not
      // compared; its name is checked against the list at the end.
      failing.insert(info.name);
      continue;
    }
    ASSERT_EQ(status, ScriptStatus::Continue) << info.name;
    int32_t ints = 16, strings = 8, longs = 8;
    // Each comparison counts as 0 or 1, so a letter changes just its own stack: pops of "iis" take
    // the expected sizes from 16, 8 and 8 to 14, 7 and 8.
    for (const char* p = info.pops; *p != '\0'; ++p) {
      ints -= *p == 'i';
      strings -= *p == 's';
      longs -= *p == 'l';
    }
    for (const char* p = info.pushes; *p != '\0'; ++p) {
      ints += *p == 'i';
      strings += *p == 's';
      longs += *p == 'l';
    }
    EXPECT_EQ(state.intStackSize, ints) << info.name;
    EXPECT_EQ(state.stringStackSize, strings) << info.name;
    EXPECT_EQ(state.longStackSize, longs) << info.name;
    ++checked;
  }
  // Guards against a loop that skips nearly everything and would pass without having compared
  // anything.
  EXPECT_GT(checked, 200);
  const std::set<std::string> expectedFailing = {
      "Placeholder30", "Placeholder110", "Placeholder822", "Placeholder1051", "Placeholder1488",
      "Placeholder1542", "SetLoginReply1407FlagTwo", "GetMemberGroupName", "GetMemberGroupValue168",
      "IsMemberGroupValue168", "GetMemberGroupValue42", "GetMemberGroupByte40", "GetMemberGroupAgeMinutes",
      "GetMemberGroupAgeSeconds", "CountMemberGroupTexts", "GetMemberGroupText", "CountMemberGroupMembers",
      "CheckMemberGroupMembers", "GetMemberName", "GetMemberByte56", "GetMemberByte60", "GetMemberByte61",
      "GetMemberByte68", "GetMemberShort58", "GetMemberStatus", "GetMemberSubValue", "GetMemberVariable", "IsSlotState1",
      "IsSlotState5", "IsSlotState2", "IsSlotEmpty", "GetSlotFlag", "GetSlotId", "GetSlotValue3", "GetSlotValue4",
      "GetSlotValue5", "GetSlotValue6", "GetStatValueA", "GetStatValueB", "GetStatValueC", "GetStatValueALimited",
      "GetStatValueBLimited", "GetEventNpcValue3864", "GetEventNpcValue4096", "HasEventNpcDefinition",
      "GetEventNpcDefinitionByte", "GetEventNpcPair", "GetEventNpcName", "SortArrayPairInstruction",
  };
  // Compared as whole sets: an operation that starts to fail breaks this as surely as one that
  // stops failing.
  EXPECT_EQ(failing, expectedFailing);
}

// The placeholder rows, written out here independently of the opcode list.
struct PlaceholderRow {
  uint16_t opcode;
  int32_t popInts;
  int32_t popStrings;
  // In push order, so the last one ends on top.
  std::vector<int32_t> pushInts;
  // How many empty strings are pushed; their content is checked as well as their number.
  int32_t pushStrings;
};

const PlaceholderRow kPlaceholders[] = {
    {15, 0, 1, {}, 0},
    {31, 1, 0, {}, 0},
    {34, 1, 0, {}, 0},
    {60, 0, 0, {-1}, 0},
    {96, 0, 0, {-1}, 4},
    {102, 2, 0, {}, 0},
    {117, 0, 0, {}, 0},
    {160, 0, 0, {1}, 0},
    {162, 2, 0, {}, 0},
    {167, 1, 0, {}, 1},
    {206, 0, 1, {}, 0},
    {210, 0, 0, {-1}, 0},
    {246, 1, 0, {}, 1},
    {297, 0, 0, {1}, 0},
    {300, 0, 1, {-1}, 0},
    {386, 1, 0, {-1}, 0},
    {390, 0, 2, {-1}, 0},
    {403, 0, 0, {1}, 0},
    {407, 0, 0, {-1}, 0},
    {441, 0, 0, {}, 0},
    {460, 1, 0, {}, 1},
    {482, 0, 0, {1}, 0},
    {485, 0, 1, {-1}, 2},
    {487, 0, 0, {0}, 0},
    {488, 1, 0, {-1}, 0},
    {505, 0, 0, {}, 0},
    {526, 0, 0, {0}, 0},
    {569, 0, 0, {0}, 0},
    {597, 2, 0, {-1}, 0},
    {625, 1, 1, {}, 0},
    {630, 1, 0, {-1}, 0},
    {637, 0, 1, {-1}, 0},
    {659, 2, 0, {0}, 0},
    {684, 1, 0, {}, 0},
    {686, 1, 0, {0}, 0},
    {696, 0, 0, {-1}, 0},
    {769, 2, 0, {0}, 7},
    {787, 0, 0, {-1}, 0},
    {826, 2, 0, {}, 0},
    {851, 0, 0, {}, 0},
    {858, 0, 0, {0}, 0},
    {861, 1, 0, {-1}, 2},
    {866, 2, 2, {0}, 0},
    {882, 0, 0, {-1}, 0},
    {915, 2, 0, {-1, -1, -1, -1, -1}, 0},
    {939, 4, 0, {-1}, 0},
    {948, 3, 0, {}, 0},
    {954, 0, 1, {-1}, 0},
    {961, 1, 0, {}, 0},
    {980, 1, 0, {-1}, 0},
    {981, 0, 0, {-1}, 0},
    {993, 2, 1, {0}, 0},
    {1071, 0, 0, {0}, 0},
    {1102, 0, 0, {-1}, 4},
    {1119, 2, 1, {0}, 0},
    {1128, 0, 0, {-1}, 0},
    {1177, 0, 1, {}, 0},
    {1206, 0, 0, {0}, 0},
    {1209, 0, 0, {-1}, 0},
    {1229, 0, 1, {}, 0},
    {1238, 0, 0, {}, 0},
    {1241, 2, 0, {-1, -1, -1, -1, -1}, 0},
    {1253, 0, 0, {1}, 0},
    {1320, 2, 0, {0}, 0},
    {1322, 3, 3, {0}, 0},
    {1338, 0, 0, {}, 0},
    {1339, 0, 0, {-1}, 0},
    {1348, 0, 0, {1}, 0},
    {1360, 0, 0, {-1}, 0},
    {1371, 0, 0, {-1}, 0},
    {1378, 0, 0, {}, 0},
    {1384, 0, 0, {0}, 0},
    {1392, 0, 0, {0}, 0},
    {1425, 0, 0, {}, 0},
    {1440, 0, 0, {100}, 0},
};

// The placeholders among the server-table and query operations: the ones
// that adjust the stacks, and six that always fail.
const PlaceholderRow kSmallPlaceholders[] = {
    {1490, 0, 0, {0}, 0},  {429, 0, 0, {0}, 0},  {622, 0, 0, {0}, 0},        {1334, 0, 0, {-1}, 0},
    {244, 0, 0, {1}, 0},   {544, 1, 0, {-1}, 0}, {913, 1, 0, {0}, 0},        {562, 2, 0, {-1, -1}, 0},
    {1306, 1, 0, {}, 0},   {950, 2, 0, {}, 0},   {631, 5, 0, {}, 0},         {168, 0, 0, {}, 0},
    {1310, 0, 0, {}, 0},   {1260, 0, 0, {}, 0},  {56, 0, 0, {}, 0},
};
constexpr int32_t kFailingPlaceholders[] = {30, 110, 822, 1051, 1488, 1542};

TEST(LibraryOperationsTest, PlaceholdersPopAndPushExactlyAsListed) {
  Library library;
  // Pins the size of the hand-written table, so that a row lost or added in an edit is noticed.
  ASSERT_EQ(std::size(kPlaceholders), 75u);
  std::vector<PlaceholderRow> rows(std::begin(kPlaceholders), std::end(kPlaceholders));
  rows.insert(rows.end(), std::begin(kSmallPlaceholders), std::end(kSmallPlaceholders));
  for (const PlaceholderRow& row : rows) {
    const std::string name = "Placeholder" + std::to_string(row.opcode);
    library.Prepare(name.c_str());
    ScriptState& state = library.State();
    // Distinct values that no row pushes, so a slot left over from here cannot pass for a pushed
    // result, and one overwritten below the popped part is noticed. The word "kept" does the same
    // against the empty strings.
    for (int32_t i = 0; i < 10; ++i) state.PushInt(1000 + i);
    for (int32_t i = 0; i < 10; ++i) state.PushString(String("kept"));
    const ScriptStatus status = library.Call();
    // This one ends the script instead of going on, so its row's stack columns are not compared.
    if (row.opcode == 1378) {
      EXPECT_EQ(status, ScriptStatus::NotImplemented);
      continue;
    }
    ASSERT_EQ(status, ScriptStatus::Continue) << name;
    // The size after the pops and the index of the first pushed value. Row 915 pops two and pushes
    // five: the base is 8, the size 13, and slots 8 to 12 must hold -1.
    const int32_t intBase = 10 - row.popInts;
    ASSERT_EQ(state.intStackSize, intBase + static_cast<int32_t>(row.pushInts.size())) << name;
    for (int32_t i = 0; i < intBase; ++i) EXPECT_EQ(state.intStack[i], 1000 + i) << name;
    for (size_t i = 0; i < row.pushInts.size(); ++i) EXPECT_EQ(state.intStack[intBase + i], row.pushInts[i]) << name;
    const int32_t stringBase = 10 - row.popStrings;
    ASSERT_EQ(state.stringStackSize, stringBase + row.pushStrings) << name;
    // Starts at the first pushed string: row 769 pops none and pushes seven, so slots 10 to 16
    // must be empty texts.
    for (int32_t i = stringBase; i < state.stringStackSize; ++i) {
      EXPECT_STREQ(state.stringStack[i].GetString()->CStr(), "") << name;
    }
  }
}

TEST(LibraryOperationsTest, FailingPlaceholdersRaiseAScriptError) {
  Library library;
  for (int32_t opcode : kFailingPlaceholders) {
    const std::string name = "Placeholder" + std::to_string(opcode);
    library.Prepare(name.c_str());
    library.State().PushInt(5);
    EXPECT_EQ(library.Call(), ScriptStatus::Error) << name;
    // Unlike a division by zero, which consumes its operands, these fail with the stack as it was.
    EXPECT_EQ(library.State().intStackSize, 1) << name;
  }
}

}  // namespace
}  // namespace hlx::test
