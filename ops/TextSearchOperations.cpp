// Text search from a code-point position, byte-wise text comparison, and
// position values made from packed tile coordinates.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/containers/TypedValue.h"
#include "core/text/CharacterEncoding.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr int32_t kTextSearchTileUnits = 512;

ScriptStatus FindTextFromCharacter(ScriptContext&, ScriptState& state) {
  const int32_t start = state.PopInt();
  const String needle(state.PopString());
  const String text(state.PopString());
  // Walking the text by characters and searching it are both paid for by the
  // text's size, so a long text cannot hold the main thread for one
  // instruction's price.
  if (!state.ChargeCharacters(text.Length())) return ScriptStatus::LimitExceeded;
  const char* data = text.Data();
  const uint64_t length = text.Length();
  uint64_t offset = 0;
  for (int32_t decoded = 0; decoded < start && offset < length; ++decoded) DecodeUtf8Char(data, offset, length);
  // memmem runs in time linear in the text; a naive search of "aaa...ab" in
  // "aaa...a" costs the product of the two lengths.
  uint64_t found = offset;
  if (needle.Length() != 0) {
    const void* hit = data != nullptr ? memmem(data + offset, length - offset, needle.Data(), needle.Length()) : nullptr;
    if (hit == nullptr) {
      state.PushInt(-1);
      return ScriptStatus::Continue;
    }
    found = static_cast<uint64_t>(static_cast<const char*>(hit) - data);
  }
  int32_t index = 0;
  for (uint64_t position = 0; position < found; ++index) DecodeUtf8Char(data, position, length);
  state.PushInt(index);
  return ScriptStatus::Continue;
}

ScriptStatus CompareTexts(ScriptContext&, ScriptState& state) {
  const String b(state.PopString());
  const String a(state.PopString());
  const size_t common = a.Length() < b.Length() ? a.Length() : b.Length();
  int32_t order = common != 0 ? std::memcmp(a.Data(), b.Data(), common) : 0;
  if (order == 0 && a.Length() != b.Length()) order = a.Length() < b.Length() ? -1 : 1;
  state.PushInt(order);
  return ScriptStatus::Continue;
}

ScriptStatus MakePositionValue(ScriptContext&, ScriptState& state) {
  const int32_t centre = state.PopInt();
  const int32_t coord = state.PopInt();
  int32_t level = -1, y = 0, x = 0;
  if (coord != -1) {
    x = coord & 0x3FFF;
    y = (coord >> 14) & 0x3FFF;
    level = (coord >> 28) & 0x3;
  }
  const int32_t add = centre == 1 ? kTextSearchTileUnits / 2 : 0;
  // Level, y in fine units (the world's X axis), height, x in fine units
  // (the world's Z axis); every value fits a float exactly.
  ValuePoint point;
  point.w = level;
  point.x = static_cast<float>(y * kTextSearchTileUnits + add);
  point.y = 0.0f;
  point.z = static_cast<float>(x * kTextSearchTileUnits + add);
  state.PushPosition(point);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterTextSearchOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::FindTextFromCharacter, FindTextFromCharacter);
  table.Register(ScriptOp::CompareTexts, CompareTexts);
  table.Register(ScriptOp::MakePositionValue, MakePositionValue);
}

}  // namespace hlx
