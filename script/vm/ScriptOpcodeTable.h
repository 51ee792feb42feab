// ScriptOpcodeTable: the operation of every opcode of the script machine.
//
// The 1,549 opcodes, their names, core flags and stack signatures come from
// OpcodeList.inc; `ScriptOp::Name` is the opcode of an operation by its name.
// The table starts with no operations; each subsystem registers its own
// (RegisterMachineOperations adds those of the machine and its library). An
// opcode without an operation ends a script that runs it with
// NotImplemented. The client init fills the table once; afterwards it is
// only read, by the main thread.
#pragma once

#include <cstdint>

#include "script/vm/ScriptStatus.h"

namespace hlx {

class ScriptState;
struct ScriptContext;

using ScriptOperation = ScriptStatus (*)(ScriptContext& context, ScriptState& state);

enum class ScriptOp : uint16_t {
#define HLX_OPCODE(number, name, core, pops, pushes) name = number,
#include "script/vm/OpcodeList.inc"
#undef HLX_OPCODE
};

struct ScriptOpcodeInfo {
  uint16_t number;
  bool core;           // four operand bytes in a script file
  const char* name;
  const char* pops;    // see OpcodeList.inc
  const char* pushes;
};

class ScriptOpcodeTable {
 public:
  static constexpr uint32_t kOpcodeCount = 1549;
  static constexpr uint16_t kReturnOpcode = 927;

  static const ScriptOpcodeInfo& Info(uint16_t opcode);  // opcode < kOpcodeCount
  static bool IsCore(uint16_t opcode) { return opcode < kOpcodeCount && Info(opcode).core; }
  // The opcode of a name, or -1.
  static int32_t FindByName(const char* name);

  void Register(ScriptOp opcode, ScriptOperation operation) {
    const uint16_t index = static_cast<uint16_t>(opcode);
    // Two subsystems claiming one opcode is a wiring fault; the later wins
    // and the entry is marked so the client's table checks can find it.
    if (operations_[index] != nullptr && operations_[index] != operation) replaced_[index] = true;
    operations_[index] = operation;
  }
  // True when a registration replaced a different operation of the opcode.
  bool WasReplaced(uint16_t opcode) const { return opcode < kOpcodeCount && replaced_[opcode]; }
  ScriptOperation Get(uint16_t opcode) const { return opcode < kOpcodeCount ? operations_[opcode] : nullptr; }
  const ScriptOperation* Operations() const { return operations_; }
  int32_t RegisteredCount() const;

 private:
  ScriptOperation operations_[kOpcodeCount] = {};
  bool replaced_[kOpcodeCount] = {};
};

// Every operation of the machine and its library (constants, locals,
// control flow, calls, arrays, variables, arithmetic, maths, characters,
// strings, placeholders, positions).
void RegisterMachineOperations(ScriptOpcodeTable& table);

}  // namespace hlx
