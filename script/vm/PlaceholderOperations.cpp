// Placeholder instructions: opcodes that do no work in this client but keep
// a script's stacks balanced. One operation serves them all: it reads the
// current opcode's signature from the opcode list (pops, then pushes with
// their fixed values) and applies it. Two of them end the script as an
// opcode without an operation does, and six always end it with a script
// error: no script may rely on them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr int32_t kMaxPushes = 16;

struct PlaceholderShape {
  bool defined = false;
  uint8_t popInts = 0;
  uint8_t popStrings = 0;
  uint8_t popLongs = 0;
  uint8_t pushStrings = 0;
  uint8_t pushIntCount = 0;
  int32_t pushInts[kMaxPushes] = {};
};

PlaceholderShape gShapes[ScriptOpcodeTable::kOpcodeCount];

// Parses "i", "s", "l" and "i(v)" letters; false for anything else.
bool ParseShape(const ScriptOpcodeInfo& info, PlaceholderShape& shape) {
  for (const char* p = info.pops; *p != '\0'; ++p) {
    if (*p == 'i') {
      ++shape.popInts;
    } else if (*p == 's') {
      ++shape.popStrings;
    } else if (*p == 'l') {
      ++shape.popLongs;
    } else {
      return false;
    }
  }
  for (const char* p = info.pushes; *p != '\0'; ++p) {
    if (*p == 's') {
      ++shape.pushStrings;
    } else if (*p == 'i' && p[1] == '(' && shape.pushIntCount < kMaxPushes) {
      char* end = nullptr;
      shape.pushInts[shape.pushIntCount++] = static_cast<int32_t>(std::strtol(p + 2, &end, 10));
      if (end == nullptr || *end != ')') return false;
      p = end;
    } else {
      return false;
    }
  }
  shape.defined = true;
  return true;
}

ScriptStatus Placeholder(ScriptContext&, ScriptState& state) {
  const PlaceholderShape& shape = gShapes[state.opcodes[state.pc]];
  for (int32_t i = 0; i < shape.popInts; ++i) state.PopInt();
  for (int32_t i = 0; i < shape.popStrings; ++i) state.PopValue();
  for (int32_t i = 0; i < shape.popLongs; ++i) state.PopLong();
  for (int32_t i = 0; i < shape.pushIntCount; ++i) state.PushInt(shape.pushInts[i]);
  for (int32_t i = 0; i < shape.pushStrings; ++i) state.PushString(String());
  return ScriptStatus::Continue;
}

ScriptStatus NoOperation(ScriptContext&, ScriptState&) { return ScriptStatus::NotImplemented; }

ScriptStatus AlwaysFails(ScriptContext&, ScriptState&) { return RaiseScriptError(); }

}  // namespace

void RegisterPlaceholderOperations(ScriptOpcodeTable& table) {
  // The placeholders with an operation of their own first; the generic
  // placeholder takes the rest, so no entry is registered twice.
  table.Register(ScriptOp::Placeholder1378, &NoOperation);
  table.Register(ScriptOp::Placeholder1390, &NoOperation);
  for (ScriptOp failing : {ScriptOp::Placeholder30, ScriptOp::Placeholder110, ScriptOp::Placeholder822,
                           ScriptOp::Placeholder1051, ScriptOp::Placeholder1488, ScriptOp::Placeholder1542}) {
    table.Register(failing, &AlwaysFails);
  }
  for (uint16_t opcode = 0; opcode < ScriptOpcodeTable::kOpcodeCount; ++opcode) {
    const ScriptOpcodeInfo& info = ScriptOpcodeTable::Info(opcode);
    if (std::strncmp(info.name, "Placeholder", 11) != 0) continue;
    gShapes[opcode] = PlaceholderShape{};
    const bool shaped = ParseShape(info, gShapes[opcode]);
    if (shaped && table.Get(opcode) == nullptr) table.Register(static_cast<ScriptOp>(opcode), &Placeholder);
  }
}

}  // namespace hlx
