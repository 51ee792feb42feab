#include "script/vm/ScriptOpcodeTable.h"

namespace hlx {

void RegisterCoreOperations(ScriptOpcodeTable& table);
void RegisterArithmeticOperations(ScriptOpcodeTable& table);
void RegisterMathOperations(ScriptOpcodeTable& table);
void RegisterCharacterOperations(ScriptOpcodeTable& table);
void RegisterStringOperations(ScriptOpcodeTable& table);
void RegisterPlaceholderOperations(ScriptOpcodeTable& table);
void RegisterPositionOperations(ScriptOpcodeTable& table);
void RegisterItemContainerOperations(ScriptOpcodeTable& table);
void RegisterRequestOperations(ScriptOpcodeTable& table);
void RegisterLoginOperations(ScriptOpcodeTable& table);
void RegisterMiniMenuOperations(ScriptOpcodeTable& table);
void RegisterInterfaceOperations(ScriptOpcodeTable& table);
void RegisterMemberGroupOperations(ScriptOpcodeTable& table);
void RegisterClientValueOperations(ScriptOpcodeTable& table);

void RegisterMachineOperations(ScriptOpcodeTable& table) {
  RegisterCoreOperations(table);
  RegisterArithmeticOperations(table);
  RegisterMathOperations(table);
  RegisterCharacterOperations(table);
  RegisterStringOperations(table);
  RegisterPlaceholderOperations(table);
  RegisterPositionOperations(table);
  RegisterItemContainerOperations(table);
  RegisterRequestOperations(table);
  RegisterLoginOperations(table);
  RegisterMiniMenuOperations(table);
  RegisterInterfaceOperations(table);
  RegisterMemberGroupOperations(table);
  RegisterClientValueOperations(table);
}

}  // namespace hlx
