// DefinitionQueryOperations: the script operations that read task, goal and
// phrase definitions, test them against the player's state, build goal
// lists and compose phrase messages.
//
// The definitions and the player's state are bound once by the application
// (DefinitionQueryHosts); an unbound manager makes the phrase operations
// wait (Suspend, operands back) and the task and goal operations fail their
// run, as a definition that cannot be read. The bound objects are owned by
// the application and must outlive the binding.
//
// DefinitionQueryState holds what the operations keep between instructions:
// the task points total (-1: not computed), the goal lists (built once, the
// active-day list rebuilt when the day changes), the query result list with
// its cursor, and the ids of the last phrase search (at most 50) with their
// cursor. One per process, reset by BindDefinitionQueryHosts. The composed
// phrase message lives on the execution state (ScriptState::pendingValueSet)
// and goes with it at the end of the run. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "definitions/types/GoalDefinition.h"
#include "definitions/types/GoalLists.h"
#include "definitions/types/MessageTemplateDefinition.h"

namespace hlx {

class DefinitionManager;
class ScriptOpcodeTable;
class TaskDefinition;
class ScriptState;

struct DefinitionQueryHosts {
  DefinitionManager* manager = nullptr;
  // Stat levels, variables and variable bits of the local player.
  PlayerStateReader* player = nullptr;
  // Today's day number (days since 27 February 2002, server time); unset:
  // from the client clock of the client-state hosts (0 without one).
  std::function<int32_t()> today;
  // A stat's level as task requirements read it (the capped level while the
  // player's cap applies); unset: the player's stat level.
  std::function<int32_t(int32_t stat)> taskStatLevel;
  // The goal store; unset: the manager's kind-85 provider.
  GoalDefinitionProvider* goals = nullptr;
  // The task store (a task by id, and the number of task ids); unset: the
  // manager's kind-35 store.
  std::function<DefinitionRef<TaskDefinition>(int32_t id)> findTask;
  std::function<uint32_t()> taskCount;
};

struct DefinitionQueryState {
  static constexpr size_t kMaxPhraseResults = 50;

  int32_t taskPointsTotal = -1;
  GoalLists goalLists;
  std::unordered_map<int32_t, GoalIdList> goalsRequiringGoal;
  // The list the query cursor walks (owned by goalLists or the map above,
  // which never drop a list); null before the first selection.
  const GoalIdList* queryResultList = nullptr;
  int32_t queryCursor = -1;
  std::vector<int32_t> phraseSearchResults;
  int32_t phraseCursor = 0;
};

// The composed phrase message of a run (ScriptState::pendingValueSet).
struct ComposedPhrase {
  int32_t id = -1;
  DefinitionRef<MessageTemplateDefinition> phrase;
  std::vector<int32_t> values;  // one per slot
};

// The composed message of the state, or null.
ComposedPhrase* PendingPhrase(ScriptState& state);

// The code a slot type reads as, its sending width in bytes and its
// parameter count; the code -1 for a type without a table entry.
int32_t PhraseSlotCode(int32_t type);
int32_t PhraseSlotSendWidth(int32_t type);

// Lookups of the bound manager: empty without a manager or a definition.
DefinitionRef<TaskDefinition> QueryTask(int32_t id);
DefinitionRef<GoalDefinition> QueryGoal(int32_t id);
GoalDefinitionProvider* QueryGoalStore();
// Null while the manager is not ready (the phrase operations then wait).
DefinitionRef<MessageTemplateDefinition> QueryPhrase(int32_t id);
int32_t QueryToday();
// The number of task ids the points total walks (0 while not ready).
uint32_t QueryTaskCount();
// The bound player's state; a reader answering 0 everywhere while unbound.
PlayerStateReader& QueryPlayer();
// Whether the task of an id is complete (false when it cannot be read).
bool QueryTaskComplete(int32_t id);

DefinitionQueryHosts& BoundDefinitionQueryHosts();
DefinitionQueryState& DefinitionQueries();
// Binds the hosts and starts the kept state afresh.
void BindDefinitionQueryHosts(const DefinitionQueryHosts& hosts);

void RegisterTaskOperations(ScriptOpcodeTable& table);
void RegisterGoalOperations(ScriptOpcodeTable& table);
void RegisterPhraseOperations(ScriptOpcodeTable& table);
// All of the above.
void RegisterDefinitionQueryOperations(ScriptOpcodeTable& table);

}  // namespace hlx
