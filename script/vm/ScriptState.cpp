#include "script/vm/ScriptState.h"

#include <utility>

namespace hlx {

void ScriptState::Reset() {
  eventEntity.reset();
  boundVariables.reset();
  SetCurrentScript(nullptr);
  domainBindings.Clear();
  secondaryDomainBindings.Clear();
}

void ScriptState::SetCurrentScript(std::shared_ptr<const Script> next) {
  script = std::move(next);
  if (script != nullptr) {
    opcodes = script->opcodes.data();
    operands = script->intOperands.data();
    instructionCount = script->InstructionCount();
  } else {
    opcodes = nullptr;
    operands = nullptr;
    instructionCount = 0;
  }
}

void ScriptState::ExchangeWithFrame(ScriptCallFrame& frame) {
  std::shared_ptr<const Script> callerScript = std::move(frame.script);
  frame.script = script;
  std::swap(frame.pc, pc);
  frame.intLocals.swap(intLocals);
  frame.stringLocals.swap(stringLocals);
  frame.longLocals.swap(longLocals);
  SetCurrentScript(std::move(callerScript));
}

void ScriptState::ResetLocals() {
  // Fresh values, not just a resize: the storage may hold what another
  // script left at this depth.
  intLocals.assign(static_cast<size_t>(script->intLocalCount), 0);
  longLocals.assign(static_cast<size_t>(script->longLocalCount), 0);
  stringLocals.resize(static_cast<size_t>(script->stringLocalCount));
  for (TypedValue& value : stringLocals) value.SetString(String());
}

}  // namespace hlx
