/*
 * Expands the opcode list into one constant table that serves lookups by number and name;
 * registered operations are counted per object.
 */
#include "script/vm/ScriptOpcodeTable.h"

#include <cstring>

namespace hlx {
namespace {

const ScriptOpcodeInfo kOpcodeInfo[ScriptOpcodeTable::kOpcodeCount] = {
#define HLX_OPCODE(number, name, core, pops, pushes) {number, core != 0, #name, pops, pushes},
#include "script/vm/OpcodeList.inc"
#undef HLX_OPCODE
};

}  // namespace

// Indexes by position, unchecked: opcode must be below kOpcodeCount, and row n must describe
// opcode n.
const ScriptOpcodeInfo& ScriptOpcodeTable::Info(uint16_t opcode) { return kOpcodeInfo[opcode]; }

// Linear, case-sensitive scan; -1 when no name matches.
int32_t ScriptOpcodeTable::FindByName(const char* name) {
  for (const ScriptOpcodeInfo& info : kOpcodeInfo) {
    if (std::strcmp(info.name, name) == 0) return info.number;
  }
  return -1;
}

int32_t ScriptOpcodeTable::RegisteredCount() const {
  int32_t count = 0;
  for (ScriptOperation operation : operations_) count += operation != nullptr ? 1 : 0;
  return count;
}

}  // namespace hlx
