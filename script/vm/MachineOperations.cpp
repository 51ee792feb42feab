#include "script/vm/ScriptOpcodeTable.h"

namespace hlx {

void RegisterCoreOperations(ScriptOpcodeTable& table);
void RegisterArithmeticOperations(ScriptOpcodeTable& table);
void RegisterMathOperations(ScriptOpcodeTable& table);
void RegisterCharacterOperations(ScriptOpcodeTable& table);
void RegisterStringOperations(ScriptOpcodeTable& table);
void RegisterPlaceholderOperations(ScriptOpcodeTable& table);
void RegisterPositionOperations(ScriptOpcodeTable& table);

void RegisterMachineOperations(ScriptOpcodeTable& table) {
  RegisterCoreOperations(table);
  RegisterArithmeticOperations(table);
  RegisterMathOperations(table);
  RegisterCharacterOperations(table);
  RegisterStringOperations(table);
  RegisterPlaceholderOperations(table);
  RegisterPositionOperations(table);
}

}  // namespace hlx
