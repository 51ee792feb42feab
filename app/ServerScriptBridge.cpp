#include "app/ServerScriptBridge.h"

#include <algorithm>

#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/Variables.h"

namespace hlx {

void ServerScriptBridge::RunScriptInvocation(const ScriptInvocation& invocation, uint32_t instructionLimit) {
  std::shared_ptr<const Script> script;
  if (invocation.scriptId < 0 || cache_.GetScript(static_cast<uint32_t>(invocation.scriptId), script) != ScriptLoad::Ready ||
      script == nullptr) {
    ++dropped;
    return;
  }
  ScriptState* state = runner_.AcquireState(script);
  if (state == nullptr) {
    ++dropped;
    return;
  }
  const size_t intSlots = std::min<size_t>(static_cast<size_t>(std::max(script->intArgCount, 0)), state->intLocals.size());
  const size_t stringSlots =
      std::min<size_t>(static_cast<size_t>(std::max(script->stringArgCount, 0)), state->stringLocals.size());
  size_t ints = 0;
  size_t strings = 0;
  for (const TypedValue& argument : invocation.arguments) {
    if (const String* text = argument.GetString()) {
      if (strings < stringSlots) state->stringLocals[strings++].SetString(*text);
    } else if (ints < intSlots) {
      state->intLocals[ints++] = TypedValueAsInt(argument);
    }
  }
  runner_.RunScript(script, instructionLimit, *state);
}

}  // namespace hlx
