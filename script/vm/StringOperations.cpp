// String building, conversion, formatting, search, comparison and text
// measuring. Character-wise work decodes code points the way the text layer
// does (core/text/CharacterEncoding.h) and encodes them again one at a time.
// Popped strings stay in their stack slots until pushed over, so every
// result is built before it is pushed.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/text/TextEncoding.h"
#include "script/vm/HotOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"
#include "core/text/CharacterEncoding.h"

namespace hlx {
namespace {

// The edit distance costs a step per pair of code points; past this many a
// single instruction would run for seconds, so the script fails instead.
constexpr uint64_t kMaxEditDistanceCells = uint64_t{1} << 24;
// Pairs of code points the edit distance compares for one instruction.
constexpr uint64_t kCellsPerCharge = 8;

// The byte that separates thousands in French: the game character set's
// no-break space, written as the one byte. It is no UTF-8 sequence, so the
// text layer reads it as its low 7 bits and shows a space.
constexpr char kFrenchSeparator[] = "\xA0";

void AppendCodePoint(String& out, uint32_t codePoint) { AppendUtf8CodePoint(codePoint, out); }

std::vector<uint32_t> CodePoints(const StringBase& text) {
  std::vector<uint32_t> points;
  uint64_t position = 0;
  while (position < text.Length()) points.push_back(DecodeUtf8Char(text.Data(), position, text.Length()));
  return points;
}

// Calls `f` with each code point of the text in order, as DecodeUtf8Char
// reads them (a byte below 0x80 is its own code point, taken without the
// call).
template <class F>
void ForEachCodePoint(const StringBase& text, F&& f) {
  const char* data = text.Data();
  const uint64_t length = text.Length();
  uint64_t position = 0;
  while (position < length) {
    const auto byte = static_cast<uint8_t>(data[position]);
    if (byte < 0x80) {
      ++position;
      f(uint32_t{byte});
    } else {
      f(DecodeUtf8Char(data, position, length));
    }
  }
}

// Pops a string, charges its characters and pushes what `build(text, out)`
// appends to a string reserved to the popped one's length.
template <class F>
ScriptStatus PushRebuiltString(ScriptState& state, F&& build) {
  const StringBase& s = state.PopString();
  if (!state.ChargeCharacters(s.Length())) return ScriptStatus::LimitExceeded;
  String& out = state.TextRoom();
  out.Grow(s.Length());
  build(s, out);
  state.PushString(out);
  return ScriptStatus::Continue;
}

// --- Building ---

ScriptStatus ConcatStrings(ScriptContext&, ScriptState& state) {
  const StringBase& b = state.PopString();
  const StringBase& a = state.PopString();
  if (!state.StringFits(a.Length() + b.Length())) return RaiseScriptError();
  String& joined = state.TextRoom();
  joined.Grow(a.Length() + b.Length() + 1);
  joined.Append(a.begin(), a.end());
  joined.Append(b.begin(), b.end());
  state.PushString(joined);
  return ScriptStatus::Continue;
}

}  // namespace

bool hot::AppendToStringLocal(ScriptState& state, uint32_t left) {
  const int32_t pc = state.pc;
  const int32_t target = state.operands[pc];
  if (!hot::LocalIndex(state.stringLocals, target)) return false;
  String* text = state.stringLocals[static_cast<size_t>(target)].GetMutableString();
  if (text == nullptr) return false;
  const String* tail = nullptr;
  if (state.opcodes[pc + 1] == static_cast<uint16_t>(ScriptOp::PushStringConstant)) {
    const RichOperand* rich = state.script->FindRichOperand(pc + 1);
    if (rich != nullptr && rich->kind == RichOperand::Kind::StringConstant) tail = &rich->text;
  } else {
    const int32_t source = state.operands[pc + 1];
    if (source != target && hot::LocalIndex(state.stringLocals, source)) {
      tail = state.stringLocals[static_cast<size_t>(source)].GetString();
    }
  }
  if (tail == nullptr) return false;
  const uint64_t length = text->Length();
  const uint64_t more = tail->Length();
  // Both pushes need a slot; the constant's push keeps one more free.
  if (state.stringStackSize + 2 >= ScriptState::kStackSize) return false;
  if (length + more > ScriptState::kMaxStringLength) return false;
  // The two pushes' texts and the joined text, as their stores count them.
  const uint64_t stored = 2 * (length + more);
  if (state.heldBytes + stored > ScriptState::kMemoryBudget) return false;
  // Each push and pop charges its own text's bytes.
  constexpr uint64_t kBytes = ScriptState::kBytesPerCharge;
  const uint64_t charge = 2 * (length / kBytes) + 2 * (more / kBytes) + (length + more) / kBytes;
  if (3 + charge > left) return false;
  if (length + more > text->Capacity()) {
    // Room to grow, doubling as appends do, but never past the cap: the
    // storage the memory budget measures stays within what the cap lets a
    // text of the run hold.
    const uint64_t room =
        std::min(std::max(2 * text->Capacity(), length + more), uint64_t{ScriptState::kMaxStringLength});
    text->Reserve(static_cast<int64_t>(room));
  }
  text->Append(tail->begin(), tail->end());
  state.heldBytes += stored;
  state.instructionCharge += static_cast<uint32_t>(charge);
  return true;
}

namespace {

// Writes the decimal digits of a magnitude into `digits`, lowest first, and
// returns how many there are (at least one: zero is "0").
int DecimalDigitsLowestFirst(uint64_t magnitude, char (&digits)[24]) {
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return count;
}

// Appends the decimal digits of a magnitude, with a '-' first when asked.
void AppendDecimal(String& text, uint64_t magnitude, bool negative) {
  char digits[24];
  int count = DecimalDigitsLowestFirst(magnitude, digits);
  if (negative) text.PushBack('-');
  while (count > 0) text.PushBack(digits[--count]);
}

ScriptStatus AppendIntToString(ScriptContext&, ScriptState& state) {
  const int32_t n = state.PopInt();
  const StringBase& base = state.PopString();
  // At most one allocation: the text and room for the longest number
  // ("-2147483648").
  String& text = state.TextRoom();
  text.Grow(base.Length() + 11);
  text.Append(base.begin(), base.end());
  AppendDecimal(text, n < 0 ? static_cast<uint64_t>(-int64_t{n}) : static_cast<uint64_t>(n), n < 0);
  state.PushString(text);
  return ScriptStatus::Continue;
}

ScriptStatus AppendUnsignedToString(ScriptContext&, ScriptState& state) {
  const uint32_t n = static_cast<uint32_t>(state.PopInt());
  const StringBase& base = state.PopString();
  String& text = state.TextRoom();
  text.Grow(base.Length() + 10);
  text.Append(base.begin(), base.end());
  AppendDecimal(text, n, false);
  state.PushString(text);
  return ScriptStatus::Continue;
}

ScriptStatus AppendCharToString(ScriptContext&, ScriptState& state) {
  const int32_t c = state.PopInt();
  const StringBase& s = state.PopString();
  if (c == -1) return RaiseScriptError();
  String& text = state.TextRoom();
  text.Grow(s.Length() + 4);
  text.Append(s.begin(), s.end());
  AppendCodePoint(text, c == 0 ? '?' : static_cast<uint32_t>(c));
  state.PushString(text);
  return ScriptStatus::Continue;
}

ScriptStatus MakeColourTag(ScriptContext&, ScriptState& state) {
  String& tag = state.TextRoom();
  tag.Format("<col=%x>", static_cast<uint32_t>(state.PopInt()));
  state.PushString(tag);
  return ScriptStatus::Continue;
}

ScriptStatus EscapeMarkupText(ScriptContext&, ScriptState& state) {
  const StringBase& s = state.PopString();
  if (!state.ChargeCharacters(s.Length())) return ScriptStatus::LimitExceeded;
  state.PushString(String(std::string_view(EscapeMarkup(s.View()))));
  return ScriptStatus::Continue;
}

ScriptStatus FormatNumberGrouped(ScriptContext& context, ScriptState& state) {
  const bool grouped = state.PopInt() != 0;
  const int32_t value = state.PopInt();
  const char* separator = ".";
  if (context.displayLanguage == ScriptContext::kLanguageEnglish) separator = ",";
  if (context.displayLanguage == ScriptContext::kLanguageFrench) separator = kFrenchSeparator;
  // Widened, so -2147483648 prints like every other value.
  const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-int64_t{value}) : static_cast<uint64_t>(value);
  char digits[24];
  const int count = DecimalDigitsLowestFirst(magnitude, digits);
  String& out = state.TextRoom();
  if (value < 0) out.PushBack('-');
  for (int i = count - 1; i >= 0; --i) {
    out.PushBack(digits[i]);
    if (grouped && i > 0 && i % 3 == 0) out.AppendCString(separator);
  }
  state.PushString(out);
  return ScriptStatus::Continue;
}

ScriptStatus UrlEncodeString(ScriptContext&, ScriptState& state) {
  return PushRebuiltString(state, [](const StringBase& s, String& out) {
    ForEachCodePoint(s, [&out](uint32_t c) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
          c == '.' || c == '_') {
        out.PushBack(static_cast<char>(c));
      } else if (c == ' ') {
        out.PushBack('+');
      } else {
        out.PushBack('%');
        AppendHex(out, static_cast<uint8_t>(CodePointToCp1252Char(static_cast<uint16_t>(c))));
      }
    });
  });
}

ScriptStatus RemoveMarkupTags(ScriptContext&, ScriptState& state) {
  return PushRebuiltString(state, [](const StringBase& s, String& out) {
    bool inTag = false;
    for (char c : s.View()) {
      if (c == '<') {
        inTag = true;
      } else if (c == '>') {
        inTag = false;
      } else if (!inTag) {
        out.PushBack(c);
      }
    }
  });
}

ScriptStatus ToLowerString(ScriptContext&, ScriptState& state) {
  return PushRebuiltString(state, [](const StringBase& s, String& out) {
    ForEachCodePoint(s, [&out](uint32_t c) { AppendCodePoint(out, (c >= 'A' && c <= 'Z') ? c + 32 : c); });
  });
}

// The chosen value is taken, not copied: the other slot is above the stack
// after the pops, where nothing reads it.
ScriptStatus SelectString(ScriptContext&, ScriptState& state) {
  const int32_t choice = state.PopInt();
  TypedValue& b = state.PopValue();
  TypedValue& a = state.PopValue();
  if (state.stackFault) return ScriptStatus::Continue;
  // The result lands in a's slot.
  if (choice != 1) a.MoveFrom(b);
  state.stringStackSize += 1;
  return ScriptStatus::Continue;
}

ScriptStatus SelectStringByPlayerFlag(ScriptContext& context, ScriptState& state) {
  TypedValue& b = state.PopValue();
  TypedValue& a = state.PopValue();
  if (state.stackFault) return ScriptStatus::Continue;
  if (context.localPlayer != nullptr && context.localPlayer->AppearanceFlag() == 1) a.MoveFrom(b);
  state.stringStackSize += 1;
  return ScriptStatus::Continue;
}

// --- Length, search and comparison ---

ScriptStatus GetStringLength(ScriptContext&, ScriptState& state) {
  const StringBase& s = state.PopString();
  if (!state.ChargeCharacters(s.Length())) return ScriptStatus::LimitExceeded;
  state.PushInt(static_cast<int32_t>(CountUtf8CodePoints(s.begin(), s.end())));
  return ScriptStatus::Continue;
}

ScriptStatus FindCharInString(ScriptContext&, ScriptState& state) {
  const int32_t start = state.PopInt();
  const int32_t c = state.PopInt();
  const StringBase& s = state.PopString();
  int32_t found = -1;
  uint64_t position = 0;
  if (c > 0 && start >= 0 && !s.IsEmpty()) {
    // The search goes no further than the run can pay for.
    const uint64_t reach = state.AffordableCharacters();
    for (int32_t index = 0; position < s.Length(); ++index) {
      if (position >= reach) return ScriptStatus::LimitExceeded;
      const uint32_t point = DecodeUtf8Char(s.Data(), position, s.Length());
      if (index >= start && point == static_cast<uint32_t>(c)) {
        found = index;
        break;
      }
    }
  }
  // Charged by how far the search went.
  state.ChargeCharacters(position);
  state.PushInt(found);
  return ScriptStatus::Continue;
}

ScriptStatus GetSubstring(ScriptContext&, ScriptState& state) {
  const int32_t end = state.PopInt();
  const int32_t start = state.PopInt();
  const StringBase& s = state.PopString();
  String& out = state.TextRoom();
  uint64_t position = 0;
  if (start >= 0 && end > start) {
    // The walk goes no further than the run can pay for.
    const uint64_t reach = state.AffordableCharacters();
    for (int32_t index = 0; index < end && position < s.Length(); ++index) {
      if (position >= reach) return ScriptStatus::LimitExceeded;
      const uint32_t point = DecodeUtf8Char(s.Data(), position, s.Length());
      if (index >= start) AppendCodePoint(out, point);
    }
  }
  // Charged by how far the walk went.
  state.ChargeCharacters(position);
  state.PushString(out);
  return ScriptStatus::Continue;
}

ScriptStatus GetEditDistance(ScriptContext&, ScriptState& state) {
  const StringBase& second = state.PopString();
  const StringBase& first = state.PopString();
  if (!state.ChargeCharacters(first.Length() + second.Length())) return ScriptStatus::LimitExceeded;
  const std::vector<uint32_t> b = CodePoints(second);
  const std::vector<uint32_t> a = CodePoints(first);
  const uint64_t cells = uint64_t{a.size()} * b.size();
  int32_t distance;
  if (a.empty()) {
    distance = static_cast<int32_t>(b.size());
  } else if (b.empty()) {
    distance = static_cast<int32_t>(a.size());
  } else if (cells > kMaxEditDistanceCells) {
    return RaiseScriptError();
  } else if (!state.Charge(cells / kCellsPerCharge)) {
    return ScriptStatus::LimitExceeded;
  } else {
    std::vector<int32_t> previous(a.size() + 1), current(a.size() + 1);
    for (size_t i = 0; i <= a.size(); ++i) previous[i] = static_cast<int32_t>(i);
    for (size_t k = 1; k <= b.size(); ++k) {
      current[0] = static_cast<int32_t>(k);
      for (size_t i = 1; i <= a.size(); ++i) {
        const int32_t substitution = previous[i - 1] + (a[i - 1] == b[k - 1] ? 0 : 1);
        current[i] = std::min({previous[i] + 1, current[i - 1] + 1, substitution});
      }
      previous.swap(current);
    }
    distance = previous[a.size()];
  }
  state.PushInt(distance);
  return ScriptStatus::Continue;
}

// --- Text measuring ---

// The font to measure with. Pending: the caller restores what it popped
// (the values are still in their slots) and suspends. Missing: no such font.
FontLookup FindFont(ScriptContext& context, int32_t fontId, const ScriptFont*& font) {
  font = nullptr;
  if (context.fonts == nullptr) return FontLookup::Missing;
  const FontLookup lookup = context.fonts->GetFont(fontId, font);
  if (lookup == FontLookup::Ready && font == nullptr) return FontLookup::Missing;
  return lookup;
}

// Charges laying the text out with a font; false when the run cannot afford it.
bool ChargeLayout(ScriptState& state, const StringBase& text) { return state.ChargeLayout(text.Length()); }

ScriptStatus Unpop(ScriptState& state, int32_t ints, int32_t strings) {
  state.intStackSize += ints;
  state.stringStackSize += strings;
  return ScriptStatus::Suspend;
}

ScriptStatus GetTextWidth(ScriptContext& context, ScriptState& state) {
  const int32_t fontId = state.PopInt();
  const StringBase& s = state.PopString();
  if (state.stackFault) return ScriptStatus::Continue;
  const ScriptFont* font = nullptr;
  const FontLookup lookup = FindFont(context, fontId, font);
  if (lookup == FontLookup::Pending) return Unpop(state, 1, 1);
  if (lookup == FontLookup::Ready && !ChargeLayout(state, s)) return ScriptStatus::LimitExceeded;
  const int32_t width = lookup == FontLookup::Ready ? font->MeasureTextWidth(s) : 0;
  state.PushInt(width);
  return ScriptStatus::Continue;
}

// Pops the font id and width (and the text under them) of a wrapped-text
// query and breaks the text into `lines` with the font. False when the
// instruction ends here with `status`: after a stack fault (Continue), while
// the font loads (the `ints` popped integers and the text put back, Suspend)
// or when the run cannot afford the layout. No such font: true, with no
// font and no lines.
bool PopWrappedLines(ScriptContext& context, ScriptState& state, int32_t ints, const ScriptFont*& font,
                     std::vector<String>& lines, ScriptStatus& status) {
  const int32_t fontId = state.PopInt();
  const int32_t width = state.PopInt();
  const StringBase& s = state.PopString();
  status = ScriptStatus::Continue;
  if (state.stackFault) return false;
  const FontLookup lookup = FindFont(context, fontId, font);
  if (lookup == FontLookup::Pending) {
    status = Unpop(state, ints, 1);
    return false;
  }
  if (lookup != FontLookup::Ready) {
    font = nullptr;
    return true;
  }
  if (!ChargeLayout(state, s)) {
    status = ScriptStatus::LimitExceeded;
    return false;
  }
  font->BreakLines(s, width, lines);
  return true;
}

enum class WrappedQuery { Width, LineCount };

template <WrappedQuery Query>
ScriptStatus WrappedText(ScriptContext& context, ScriptState& state) {
  const ScriptFont* font = nullptr;
  std::vector<String> lines;
  ScriptStatus status;
  if (!PopWrappedLines(context, state, 2, font, lines, status)) return status;
  int32_t answer = 0;
  if (font != nullptr) {
    answer = Query == WrappedQuery::Width ? font->MeasureLines(lines) : static_cast<int32_t>(lines.size());
  }
  state.PushInt(answer);
  return ScriptStatus::Continue;
}

ScriptStatus GetWrappedLine(ScriptContext& context, ScriptState& state) {
  const int32_t line = state.PopInt();
  const ScriptFont* font = nullptr;
  std::vector<String> lines;
  ScriptStatus status;
  if (!PopWrappedLines(context, state, 3, font, lines, status)) return status;
  String out;
  if (line >= 0 && static_cast<size_t>(line) < lines.size()) out = lines[static_cast<size_t>(line)];
  state.PushString(out);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterStringOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::ConcatStrings, &ConcatStrings);
  table.Register(Op::AppendIntToString, &AppendIntToString);
  table.Register(Op::AppendUnsignedToString, &AppendUnsignedToString);
  table.Register(Op::AppendCharToString, &AppendCharToString);
  table.Register(Op::MakeColourTag, &MakeColourTag);
  table.Register(Op::EscapeMarkupText, &EscapeMarkupText);
  table.Register(Op::FormatNumberGrouped, &FormatNumberGrouped);
  table.Register(Op::UrlEncodeString, &UrlEncodeString);
  table.Register(Op::RemoveMarkupTags, &RemoveMarkupTags);
  table.Register(Op::ToLowerString, &ToLowerString);
  table.Register(Op::SelectString, &SelectString);
  table.Register(Op::SelectStringByPlayerFlag, &SelectStringByPlayerFlag);
  table.Register(Op::GetStringLength, &GetStringLength);
  table.Register(Op::FindCharInString, &FindCharInString);
  table.Register(Op::GetSubstring, &GetSubstring);
  table.Register(Op::GetEditDistance, &GetEditDistance);
  table.Register(Op::GetTextWidth, &GetTextWidth);
  table.Register(Op::GetWrappedTextWidth, &WrappedText<WrappedQuery::Width>);
  table.Register(Op::CountWrappedLines, &WrappedText<WrappedQuery::LineCount>);
  table.Register(Op::GetWrappedLine, &GetWrappedLine);
}

}  // namespace hlx
