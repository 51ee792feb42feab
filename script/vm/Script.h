// Script: one decoded client script, and the decoder of its file.
//
// A script file holds a name, an instruction stream and a trailer with the
// instruction count, the local and argument counts and the switch tables.
// Decoding turns the stream into two flat arrays (opcodes, int operands) and
// a table of rich operands (long and string constants, variable and
// variable-bit references) keyed by instruction index, so the interpreter
// reads each instruction by index and touches the table only for constants
// and variables.
//
// Files come from the network: the decoder reads through a bounded
// ByteBuffer and rejects (Failed, the script left empty) any file whose
// trailer does not fit, whose stream does not hold exactly the instruction
// count, that names an opcode above the set, or whose argument counts exceed
// its local counts. Nothing else is trusted at run time either: operands,
// locals, switches and jumps are checked when they execute.
//
// A Script is written once by the decoder and then shared read-only by the
// cache, running states and call frames (std::shared_ptr). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/text/String.h"
#include "script/vm/Variables.h"

namespace hlx {

class ByteBuffer;

enum class ScriptLoad : uint8_t { Ready, Failed };

// The variable definitions the decoder resolves variable operands with; the
// definition layer implements it. Empty answers leave the operand empty and
// the instruction fails when it runs.
class ScriptVariableSource {
 public:
  virtual ~ScriptVariableSource() = default;
  virtual std::shared_ptr<const ScriptVariable> FindVariableDefinition(uint32_t domainId, int32_t id) = 0;
  virtual std::shared_ptr<const ScriptVarBit> FindVarBitDefinition(int32_t id) = 0;
};

struct RichOperand {
  enum class Kind : uint8_t { LongConstant = 0, StringConstant = 1, Variable = 3, VarBit = 4 };
  Kind kind = Kind::LongConstant;
  int64_t longValue = 0;
  String text;
  std::shared_ptr<const ScriptVariable> variable;  // empty when the definition was not found
  std::shared_ptr<const ScriptVarBit> varBit;
};

class Script {
 public:
  static constexpr uint32_t kOpcodeCount = 1549;
  static constexpr uint32_t kMaxInstructions = 65536;  // the rich-operand key is 16-bit
  static constexpr uint32_t kMaxLocals = 65535;
  // Operand bytes of the instructions the decoder rewrites.
  static constexpr uint16_t kPushConstant = 1504;
  static constexpr uint16_t kPushIntConstant = 1126;
  static constexpr uint16_t kPushLongConstant = 773;
  static constexpr uint16_t kGetVariable = 1131;
  static constexpr uint16_t kSetVariable = 1297;
  static constexpr uint16_t kGetVarBit = 831;
  static constexpr uint16_t kSetVarBit = 1414;

  // Empties every member except the id (a pooled object is reused).
  void Clear();

  // Decodes the whole buffer (from position 0). `isCore` answers the core
  // flag of an opcode below kOpcodeCount. Variables may be null: every
  // variable operand is then empty.
  ScriptLoad Decode(ByteBuffer& file, bool (*isCore)(uint16_t opcode), ScriptVariableSource* variables);

  const RichOperand* FindRichOperand(int32_t index) const {
    if (richOperands.empty()) return nullptr;
    auto it = richOperands.find(static_cast<uint32_t>(index));
    return it != richOperands.end() ? &it->second : nullptr;
  }
  int32_t InstructionCount() const { return static_cast<int32_t>(opcodes.size()); }

  uint32_t id = 0;
  String name;
  std::vector<uint16_t> opcodes;
  std::vector<int32_t> intOperands;
  std::unordered_map<uint32_t, RichOperand> richOperands;
  int32_t intLocalCount = 0;
  int32_t stringLocalCount = 0;
  int32_t longLocalCount = 0;
  int32_t intArgCount = 0;
  int32_t stringArgCount = 0;
  int32_t longArgCount = 0;
  std::vector<std::unordered_map<int32_t, int32_t>> switchTables;  // case value -> jump offset
  // How the interpreter runs each instruction (DispatchPlan.h); built by the
  // decoder. Empty for a script built otherwise: the loop then looks each
  // opcode up.
  std::vector<uint8_t> dispatchPlan;
};

}  // namespace hlx
