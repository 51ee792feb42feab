// The query result list: selecting the goals of a category and subcategory,
// and the shared cursor over whatever list was selected last.
#include <cstdint>
#include <vector>

#include "definitions/DefinitionManager.h"
#include "definitions/types/GoalLists.h"
#include "ops/DefinitionOperations.h"
#include "ops/QueryResultList.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr uint32_t kQueryGoalKind = 85;
constexpr uint32_t kQueryReadyState = 4;

// The list the operations walk; a private one while none is bound.
QueryResultList& QueryResults() {
  static QueryResultList fallback;
  QueryResultList* bound = BoundDefinitionOperationHosts().queryResults;
  return bound != nullptr ? *bound : fallback;
}

ScriptStatus SelectDefinitionsByCategory(ScriptContext&, ScriptState& state) {
  const int32_t subcategory = state.PopInt();
  const int32_t category = state.PopInt();
  static const std::vector<int32_t> kNoGoals;
  const DefinitionOperationHosts& hosts = BoundDefinitionOperationHosts();
  // The goal lists are kept once built: they are built only from a ready
  // store, so an early query does not keep an empty list for good.
  GoalDefinitionProvider* provider =
      hosts.definitions != nullptr && hosts.definitions->State() == kQueryReadyState
          ? dynamic_cast<GoalDefinitionProvider*>(hosts.definitions->Provider(kQueryGoalKind))
          : nullptr;
  QueryResultList& results = QueryResults();
  if (provider == nullptr || hosts.goalLists == nullptr) {
    results.Select(&kNoGoals);
  } else {
    results.Select(&hosts.goalLists->GoalListsByCategory(category, subcategory, *provider));
  }
  state.PushInt(results.Length());
  return ScriptStatus::Continue;
}

ScriptStatus RewindQueryResultList(ScriptContext&, ScriptState& state) {
  QueryResultList& results = QueryResults();
  results.cursor = 0;
  state.PushInt(results.Length());
  return ScriptStatus::Continue;
}

ScriptStatus NextQueryResult(ScriptContext&, ScriptState& state) {
  QueryResultList& results = QueryResults();
  if (results.cursor < 0 || results.cursor >= results.Length()) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  state.PushInt((*results.list)[static_cast<size_t>(results.cursor++)]);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterQueryResultOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SelectDefinitionsByCategory, SelectDefinitionsByCategory);
  table.Register(ScriptOp::RewindQueryResultList, RewindQueryResultList);
  table.Register(ScriptOp::NextQueryResult, NextQueryResult);
}

}  // namespace hlx
