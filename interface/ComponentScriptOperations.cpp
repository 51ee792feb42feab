#include "interface/ComponentScriptOperations.h"

#include <string>

#include "core/text/String.h"
#include "interface/InterfaceSet.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

namespace {

InterfaceSet* gInterfaces = nullptr;  // main thread only

SharedRef<Component> ComponentByUid(int32_t uid) {
  SharedRef<Component> component;
  if (gInterfaces != nullptr) gInterfaces->GetComponent(uid, component);
  return component;
}

ScriptStatus SetComponentTextByUid(ScriptContext&, ScriptState& state) {
  const int32_t uid = state.PopInt();
  const std::string text(state.PopString().View());
  const SharedRef<Component> component = ComponentByUid(uid);
  if (component) {
    if (std::string* target = component->EditableText()) *target = text;
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetComponentTextByUid(ScriptContext&, ScriptState& state) {
  const int32_t uid = state.PopInt();
  const SharedRef<Component> component = ComponentByUid(uid);
  std::string* text = component ? component->EditableText() : nullptr;
  state.PushString(String(std::string_view(text != nullptr ? *text : std::string())));
  return ScriptStatus::Continue;
}

// Pops the uid, the signature, one argument per letter (last letter first:
// "s" a string, any other letter an int) and the script id.
ScriptStatus SetComponentHook10ByUid(ScriptContext&, ScriptState& state) {
  const int32_t uid = state.PopInt();
  const std::string signature(state.PopString().View());
  ComponentHook hook;
  hook.kind = 10;
  hook.arguments.resize(signature.size());
  for (size_t i = signature.size(); i-- > 0;) {
    if (signature[i] == 's') {
      hook.arguments[i] = HookArgument::Text(std::string(state.PopString().View()));
    } else {
      hook.arguments[i] = HookArgument::Int(state.PopInt());
    }
  }
  hook.scriptId = state.PopInt();
  if (hook.scriptId == -1) {
    hook.scriptId = ComponentHooks::kRemovedScript;
    hook.arguments.clear();
  }
  const SharedRef<Component> component = ComponentByUid(uid);
  if (!component) return ScriptStatus::Continue;
  if (component->hooks == nullptr) component->hooks = std::make_unique<ComponentHooks>();
  component->hooks->Set(std::move(hook));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterComponentScriptOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SetComponentTextByUid, &SetComponentTextByUid);
  table.Register(ScriptOp::GetComponentTextByUid, &GetComponentTextByUid);
  table.Register(ScriptOp::SetComponentHook10ByUid, &SetComponentHook10ByUid);
}

void SetScriptInterfaceSet(InterfaceSet* set) { gInterfaces = set; }

}  // namespace hlx
