// Definition parameters: one parameter of a definition (items, tasks and the
// kinds 6, 9, 12, 26 and 36) or of the active component, or the parameter's
// default when the owner's map does not hold it.
#include <algorithm>
#include <cstdint>

#include "definitions/types/SmallDefinitions.h"
#include "interface/ComponentOperationAdapter.h"
#include "ops/DefinitionOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr uint32_t kParamDefinitionKind = 11;

// Pushes the map entry when present, else the parameter's default, to the
// stack of the parameter's type.
void PushParamValue(ScriptState& state, const ParamDefinition& param, const ParamMap::Entry* entry) {
  if (IsTextValueType(param.valueType)) {
    if (entry != nullptr) {
      state.PushValue(entry->value);
    } else {
      state.PushString(static_cast<const StringBase&>(param.defaultString));
    }
    return;
  }
  if (entry == nullptr) {
    state.PushInt(param.defaultInt);
    return;
  }
  const int32_t* stored = entry->value.Get<int32_t>();
  state.PushInt(stored != nullptr ? *stored : 0);
}

// Every owner kind answers a missing parameter definition with the script
// error (a parameter id without a definition is a script fault), and a
// missing owner with the parameter's default.
template <uint32_t kKind>
ScriptStatus GetDefinitionParam(ScriptContext&, ScriptState& state) {
  const int32_t paramId = state.PopInt();
  const int32_t id = state.PopInt();
  DefinitionRef<ParamDefinition> param = DefinitionLookupAs<ParamDefinition>(kParamDefinitionKind, paramId);
  if (!param) return RaiseScriptError();
  DefinitionRef<Definition> owner = DefinitionLookup(kKind, id);
  const ParamMap::Entry* entry = nullptr;
  if (owner && owner->Params()) entry = owner->Params()->Find(paramId);
  PushParamValue(state, *param, entry);
  return ScriptStatus::Continue;
}

ScriptStatus ActiveComponentParam(ComponentCall& call) {
  const int32_t paramId = call.state.PopInt();
  DefinitionRef<ParamDefinition> param = DefinitionLookupAs<ParamDefinition>(kParamDefinitionKind, paramId);
  if (!param) return RaiseScriptError();
  const std::vector<ComponentParam>& params = call.component.params;
  auto at = std::lower_bound(params.begin(), params.end(), paramId,
                             [](const ComponentParam& p, int32_t key) { return p.key < key; });
  const bool found = at != params.end() && at->key == paramId;
  if (IsTextValueType(param->valueType)) {
    if (!found) {
      call.state.PushString(static_cast<const StringBase&>(param->defaultString));
    } else if (at->isString) {
      call.state.PushString(String(std::string_view(at->text)));
    } else {
      // The entry as stored, whatever type the parameter declares.
      TypedValue stored;
      stored.SetInt(at->intValue);
      call.state.PushValue(stored);
    }
    return ScriptStatus::Continue;
  }
  call.state.PushInt(found ? (at->isString ? 0 : at->intValue) : param->defaultInt);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterDefinitionParamOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetActiveComponentParam, ActiveForm<ActiveComponentParam>);
  table.Register(ScriptOp::GetTaskParam, GetDefinitionParam<35>);
  table.Register(ScriptOp::GetItemParam, GetDefinitionParam<10>);
  table.Register(ScriptOp::GetDefinition6Param, GetDefinitionParam<6>);
  table.Register(ScriptOp::GetDefinition9Param, GetDefinitionParam<9>);
  table.Register(ScriptOp::GetDefinition12Param, GetDefinitionParam<12>);
  table.Register(ScriptOp::GetDefinition26Param, GetDefinitionParam<26>);
  table.Register(ScriptOp::GetDefinition36Param, GetDefinitionParam<36>);
}

}  // namespace hlx
