/*
 * Resolves tasks, goals, phrases, player state and the current day for the query operations from
 * one process-wide set of hosts. Where a direct host is bound it wins; otherwise the definition
 * manager or the client clock is asked, and a missing source gives an empty reference, null, zero
 * or the all-zero player. Binding replaces the hosts and clears the kept query state together, so
 * it belongs before the queries whose results are to last.
 */
#include "ops/DefinitionQueryOperations.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/TaskDefinition.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptState.h"

namespace hlx {

namespace {
DefinitionQueryHosts gDefinitionQueryHosts;
DefinitionQueryState gDefinitionQueryState;

// The player's state before a session binds one: no stats, variables or
// thresholds yet, so every query reads as nothing.
class ZeroPlayerState final : public PlayerStateReader {
 public:
  int32_t StatLevel(int32_t) override { return 0; }
  int32_t VariableValue(int32_t) override { return 0; }
  int32_t VarBitValue(int32_t) override { return 0; }
  bool AnyThresholdMet(int32_t) override { return false; }
};
ZeroPlayerState gZeroPlayerState;

// Sending width in bytes per slot type; the code pushed for a type is the
// type itself, except for 3 and 5, which read as -1.
constexpr int8_t kPhraseSlotSendWidths[17] = {2, 2, 4, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
}  // namespace

DefinitionQueryHosts& BoundDefinitionQueryHosts() { return gDefinitionQueryHosts; }
DefinitionQueryState& DefinitionQueries() { return gDefinitionQueryState; }

void BindDefinitionQueryHosts(const DefinitionQueryHosts& hosts) {
  gDefinitionQueryHosts = hosts;
  // Cached totals and lists came from the previous hosts, so they go with them. Resetting the
  // whole struct also clears queryResultList, which points into lists held by that same struct.
  gDefinitionQueryState = DefinitionQueryState();
}

// The cast is unchecked, so pendingValueSet must hold a ComposedPhrase or nothing when this is
// called.
ComposedPhrase* PendingPhrase(ScriptState& state) { return static_cast<ComposedPhrase*>(state.pendingValueSet.get()); }

int32_t PhraseSlotCode(int32_t type) {
  if (type < 0 || type > 16 || type == 3 || type == 5) return -1;
  return type;
}

// The range test keeps the index inside the 17 entries. Type 2 gives 4 bytes, type 10 gives 2, and
// type 17 gives 0.
int32_t PhraseSlotSendWidth(int32_t type) { return type >= 0 && type <= 16 ? kPhraseSlotSendWidths[type] : 0; }

DefinitionRef<TaskDefinition> QueryTask(int32_t id) {
  if (gDefinitionQueryHosts.findTask) return gDefinitionQueryHosts.findTask(id);
  DefinitionManager* manager = gDefinitionQueryHosts.manager;
  return manager != nullptr ? manager->LookupKind35(id) : DefinitionRef<TaskDefinition>();
}

GoalDefinitionProvider* QueryGoalStore() {
  if (gDefinitionQueryHosts.goals != nullptr) return gDefinitionQueryHosts.goals;
  DefinitionManager* manager = gDefinitionQueryHosts.manager;
  // The cast yields null both for a missing provider and for one of another type, so callers have
  // one case to test.
  return manager != nullptr ? dynamic_cast<GoalDefinitionProvider*>(manager->Provider(85)) : nullptr;
}

DefinitionRef<GoalDefinition> QueryGoal(int32_t id) {
  GoalDefinitionProvider* goals = QueryGoalStore();
  return goals != nullptr ? goals->FindGoal(id) : DefinitionRef<GoalDefinition>();
}

DefinitionRef<MessageTemplateDefinition> QueryPhrase(int32_t id) {
  DefinitionManager* manager = gDefinitionQueryHosts.manager;
  if (manager == nullptr || !manager->Ready()) return DefinitionRef<MessageTemplateDefinition>();
  return manager->LookupKind27(id);
}

PlayerStateReader& QueryPlayer() {
  return gDefinitionQueryHosts.player != nullptr ? *gDefinitionQueryHosts.player : gZeroPlayerState;
}

uint32_t QueryTaskCount() {
  // Falls back separately from QueryTask: binding only one of taskCount and findTask takes the
  // count and the tasks from different sources.
  if (gDefinitionQueryHosts.taskCount) return gDefinitionQueryHosts.taskCount();
  DefinitionManager* manager = gDefinitionQueryHosts.manager;
  DefinitionProvider* store = manager != nullptr && manager->Ready() ? manager->Provider(35) : nullptr;
  return store != nullptr ? store->IdCount() : 0;
}

int32_t QueryToday() {
  if (gDefinitionQueryHosts.today) return gDefinitionQueryHosts.today();
  ClientClockSource* clock = BoundClientStateHosts().clock;
  return clock != nullptr ? GoalDayNumber(clock->ServerTimeOffsetMs(), clock->NowSeconds()) : 0;
}

void RegisterDefinitionQueryOperations(ScriptOpcodeTable& table) {
  RegisterTaskOperations(table);
  RegisterGoalOperations(table);
  RegisterPhraseOperations(table);
}

}  // namespace hlx
