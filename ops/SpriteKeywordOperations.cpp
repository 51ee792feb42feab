// The sprite keyword table as scripts see it: adding, removing, clearing,
// switching the replacement and rewriting a text; and numbers written in a
// chosen base.
#include <cstdint>
#include <string>

#include "ops/GameStateOperations.h"
#include "ops/SpriteKeywordTable.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Asks the bound hosts on each call instead of keeping a pointer. With no table bound it is null,
// and the handlers then change nothing.
SpriteKeywordTable* Table() { return BoundGameStateHosts().spriteKeywords; }

ScriptStatus AddSpriteKeyword(ScriptContext&, ScriptState& state) {
  const int32_t second = state.PopInt();
  const int32_t first = state.PopInt();
  const std::string keyword(state.PopString().View());
  // Checked before the table is looked up, so an invalid keyword fails the run even when no table
  // is bound. The three operands are popped by then.
  if (!SpriteKeywordTable::IsValidKeyword(keyword)) return RaiseScriptError();
  if (SpriteKeywordTable* table = Table()) table->Add(keyword, first, second);
  return ScriptStatus::Continue;
}

ScriptStatus SetSpriteKeywordsEnabled(ScriptContext&, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (SpriteKeywordTable* table = Table()) table->enabled = value != 0;
  return ScriptStatus::Continue;
}

// Drops the entries only; the enabled flag keeps its value.
ScriptStatus ClearSpriteKeywords(ScriptContext&, ScriptState&) {
  if (SpriteKeywordTable* table = Table()) table->Clear();
  return ScriptStatus::Continue;
}

ScriptStatus RemoveSpriteKeyword(ScriptContext&, ScriptState& state) {
  const std::string keyword(state.PopString().View());
  if (SpriteKeywordTable* table = Table()) table->Remove(keyword);
  return ScriptStatus::Continue;
}

ScriptStatus ReplaceSpriteKeywords(ScriptContext&, ScriptState& state) {
  SpriteKeywordTable* table = Table();
  // Returning before the pop leaves the text on the stack as the result, so both paths end with
  // one string there.
  if (table == nullptr || table->Entries().empty()) return ScriptStatus::Continue;  // the text stays
  const std::string text(state.PopString().View());
  String out{std::string_view(table->FormatSpriteTag(text))};
  state.PushString(out);
  return ScriptStatus::Continue;
}

ScriptStatus FormatIntegerInBase(ScriptContext&, ScriptState& state) {
  int32_t base = state.PopInt();
  const int32_t value = state.PopInt();
  // A base that the digits 0-9 and A-Z cannot write falls back to decimal, not to an error.
  if (base < 2 || base > 36) base = 10;
  // Negating in unsigned arithmetic keeps the lowest value exact: -2147483648 becomes 2147483648,
  // which int32_t cannot hold.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  std::string digits;
  // Takes digits from the low end and puts each in front of the last. For -255 in base 16 the
  // remainders are 15 and 15, giving FF, and the sign makes it -FF. The test comes after the body
  // so that 0 still writes one digit.
  do {
    const uint32_t digit = magnitude % static_cast<uint32_t>(base);
    digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude != 0);
  if (value < 0) digits.insert(digits.begin(), '-');
  String out{std::string_view(digits)};
  state.PushString(out);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterSpriteKeywordOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::AddSpriteKeyword, AddSpriteKeyword);
  table.Register(ScriptOp::SetSpriteKeywordsEnabled, SetSpriteKeywordsEnabled);
  table.Register(ScriptOp::ClearSpriteKeywords, ClearSpriteKeywords);
  table.Register(ScriptOp::RemoveSpriteKeyword, RemoveSpriteKeyword);
  table.Register(ScriptOp::ReplaceSpriteKeywords, ReplaceSpriteKeywords);
  table.Register(ScriptOp::FormatIntegerInBase, FormatIntegerInBase);
}

}  // namespace hlx
