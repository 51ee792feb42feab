// Character classes and case changes of single code points. The classes are
// fixed sets; case changes follow the C locale (only ASCII letters change).
#include <cstdint>

#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Answers a script's questions about one character and changes its case. Classify and ChangeCase
// are the instruction bodies: they take the value from the int stack, run the plain test or
// mapping given as their template argument, and push the result. RegisterCharacterOperations ties
// each such pairing to its opcode, so the tests themselves never see the script state.
bool IsDigit(int32_t c) {
  if (c > 254) return false;
  const int32_t low = c & 0xFF;
  return low >= '0' && low <= '9';
}

bool IsLetter(int32_t c) {
  if (c > 254) return false;
  // Clearing bit 32 folds lower case onto upper: 'a' (97) becomes 65, while '{' (123) becomes 91
  // and stays outside.
  const int32_t low = (c & ~32) & 0xFF;
  return low >= 'A' && low <= 'Z';
}

// The printable Windows-1252 repertoire as code points, with the C1 range.
bool InGameCharset(int32_t c) {
  // 127 and 160 are left out here, whereas IsBasicText takes 160 and refuses 128 to 159.
  if ((c >= 32 && c <= 126) || (c >= 128 && c <= 159) || (c >= 161 && c <= 255)) return true;
  static constexpr int32_t kExtra[] = {338,  339,  352,  353,  376,  381,  382,  402,  710,
                                       732,  8211, 8212, 8216, 8217, 8218, 8220, 8221, 8222,
                                       8224, 8225, 8226, 8230, 8240, 8249, 8250, 8364, 8482};
  for (int32_t extra : kExtra) {
    if (c == extra) return true;
  }
  return false;
}

bool IsBasicText(int32_t c) {
  return (c >= 32 && c <= 126) || (c >= 160 && c <= 255) || c == 338 || c == 339 || c == 376 ||
         c == 8212 || c == 8364;
}

int32_t AsciiLower(int32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
int32_t AsciiUpper(int32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

template <bool (*Test)(int32_t)>
ScriptStatus Classify(ScriptContext&, ScriptState& state) {
  state.PushInt(Test(state.PopInt()) ? 1 : 0);
  return ScriptStatus::Continue;
}

bool IsAlphanumeric(int32_t c) { return IsDigit(c) || IsLetter(c); }

template <int32_t (*Map)(int32_t)>
ScriptStatus ChangeCase(ScriptContext&, ScriptState& state) {
  const int32_t c = state.PopInt();
  const int32_t low16 = c & 0xFFFF;
  // Only the low 16 bits choose the mapping, so 0x10041 is treated as 'A' and gives 0x61; above
  // 255 the character keeps its case, and the push cuts it to 16 bits.
  const int32_t mapped = low16 <= 255 ? Map(low16 & 0xFF) : c;
  state.PushInt(mapped & 0xFFFF);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterCharacterOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::IsDigitChar, &Classify<&IsDigit>);
  table.Register(Op::IsLetterChar, &Classify<&IsLetter>);
  table.Register(Op::IsAlphanumericChar, &Classify<&IsAlphanumeric>);
  table.Register(Op::IsGameCharsetChar, &Classify<&InGameCharset>);
  table.Register(Op::IsBasicTextChar, &Classify<&IsBasicText>);
  table.Register(Op::ToLowerChar, &ChangeCase<&AsciiLower>);
  table.Register(Op::ToUpperChar, &ChangeCase<&AsciiUpper>);
}

}  // namespace hlx
