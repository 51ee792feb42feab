// Mini-menu style operations: a custom style from twelve script values, and
// the return to the plain style.
#include <cstdint>

#include "interface/menu/MiniMenu.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr int32_t kMiniMenuStyleValues = 12;

MiniMenu* BoundMiniMenu() {
  const ClientStateHosts& hosts = BoundClientStateHosts();
  return hosts.miniMenu ? hosts.miniMenu() : nullptr;
}

ScriptStatus SetMiniMenuStyle(ScriptContext&, ScriptState& state) {
  // values[0] is the one the script pushed first.
  int32_t values[kMiniMenuStyleValues];
  for (int32_t i = kMiniMenuStyleValues - 1; i >= 0; --i) values[i] = state.PopInt();
  if (state.stackFault) return ScriptStatus::Continue;  // the run ends on the fault
  if (MiniMenu* menu = BoundMiniMenu()) menu->SetStyle(values);
  return ScriptStatus::Continue;
}

ScriptStatus ResetMiniMenuStyle(ScriptContext&, ScriptState&) {
  if (MiniMenu* menu = BoundMiniMenu()) menu->ResetStyle();
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterMiniMenuStyleOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SetMiniMenuStyle, SetMiniMenuStyle);
  table.Register(ScriptOp::ResetMiniMenuStyle, ResetMiniMenuStyle);
}

}  // namespace hlx
