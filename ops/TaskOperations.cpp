// Task definitions: texts and numbers, the started and complete tests over
// the player's variables, the cached points total and the requirements
// (points, stats, prerequisite tasks, variable and variable-bit ranges).
// A task that cannot be read fails the run; index errors fail it too, with
// the operands popped.
#include <cstdint>

#include "definitions/types/TaskDefinition.h"
#include "ops/DefinitionQueryOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Without a player the value is 0, so a threshold of 0 or less still counts as reached.
int32_t TaskVariable(int32_t id) {
  PlayerStateReader* player = BoundDefinitionQueryHosts().player;
  return player != nullptr ? player->VariableValue(id) : 0;
}

// Falls back to 0 like TaskVariable, but reads a variable bit.
int32_t TaskVarBit(int32_t id) {
  PlayerStateReader* player = BoundDefinitionQueryHosts().player;
  return player != nullptr ? player->VarBitValue(id) : 0;
}

// The host's own stat function takes precedence over the player's level; with neither, the level
// is 0.
int32_t TaskStatLevel(int32_t stat) {
  const DefinitionQueryHosts& hosts = BoundDefinitionQueryHosts();
  if (hosts.taskStatLevel) return hosts.taskStatLevel(stat);
  return hosts.player != nullptr ? hosts.player->StatLevel(stat) : 0;
}

// Reached when a tracked variable, then a tracked variable bit, is at least
// its start (started) or its completion threshold.
bool TaskReached(const TaskDefinition& task, bool completion) {
  // One threshold is enough, in either list, and a task with both lists empty is neither started
  // nor complete. With t.b = 1 and t.c = 5, a variable at 3 makes the task started but not
  // complete.
  for (const TaskDefinition::Threshold& t : task.variableThresholds) {
    if (TaskVariable(t.id) >= (completion ? t.c : t.b)) return true;
  }
  for (const TaskDefinition::Threshold& t : task.varBitThresholds) {
    if (TaskVarBit(t.id) >= (completion ? t.c : t.b)) return true;
  }
  return false;
}

// An id with no definition counts as not complete, so a prerequisite that names it stays unmet.
bool TaskIdComplete(int32_t id) { return QueryTaskComplete(id); }

// The tasks the last points total looked up (0 when it was known): the
// operation that needed it charges them to its run.
uint64_t gTasksLookedUp = 0;

// Sums the points of the complete tasks once and keeps the sum in the shared query state, where -1
// means not known. A later change of the player's variables shows in the total only after that
// field is -1 again.
int32_t TaskPointsTotal() {
  DefinitionQueryState& queries = DefinitionQueries();
  if (queries.taskPointsTotal != -1) return queries.taskPointsTotal;
  // Summed in 64 bits and narrowed only when stored.
  int64_t total = 0;
  const uint32_t count = QueryTaskCount();
  // Counts every id walked, including those without a definition. TaskInt passes the number on and
  // resets it.
  gTasksLookedUp += count;
  for (uint32_t i = 0; i < count; ++i) {
    DefinitionRef<TaskDefinition> task = QueryTask(static_cast<int32_t>(i));
    if (task && TaskReached(*task, true)) total += task->points;
  }
  queries.taskPointsTotal = static_cast<int32_t>(total);
  return queries.taskPointsTotal;
}

// Both sides are compared as unsigned, so a negative number would act as a very large one: -1
// reads as 4294967295. The call may trigger the full count in TaskPointsTotal.
bool TaskPointsMet(const TaskDefinition& task) {
  return static_cast<uint32_t>(task.value15) <= static_cast<uint32_t>(TaskPointsTotal());
}

// The minimum itself is enough: level 40 meets a minimum of 40.
bool TaskStatMet(const TaskDefinition::StatRequirement& r) { return TaskStatLevel(r.stat) >= r.minimum; }

// Both ends belong to the range: with r.b = 2 and r.c = 5, the values 2 and 5 pass and 6 fails. If
// r.b is above r.c, no value passes. varBit picks which kind of player value r.a names.
bool TaskRangeMet(const TaskDefinition::Record& r, bool varBit) {
  const int32_t value = varBit ? TaskVarBit(r.a) : TaskVariable(r.a);
  return value >= r.b && value <= r.c;
}

// Shared body of the handlers that pop a task id and push one number. An unknown task raises the
// error before read runs, with the id popped and nothing pushed.
template <typename Read>
ScriptStatus TaskInt(ScriptState& state, Read read) {
  DefinitionRef<TaskDefinition> task = QueryTask(state.PopInt());
  if (!task) return RaiseScriptError();
  state.PushInt(read(*task));
  // Has to follow read, which may have walked all tasks for the points total. The reset keeps the
  // next operation from being charged for the same lookups.
  state.ChargeLookups(gTasksLookedUp);
  gTasksLookedUp = 0;
  return ScriptStatus::Continue;
}

// The text is pushed while the local reference still holds the task, since read hands back a
// reference into the definition.
template <typename Read>
ScriptStatus TaskText(ScriptState& state, Read read) {
  DefinitionRef<TaskDefinition> task = QueryTask(state.PopInt());
  if (!task) return RaiseScriptError();
  state.PushString(read(*task));
  return ScriptStatus::Continue;
}

// Pops (j, id): the task and index j into one of its lists, or an error.
template <typename List, typename Read>
ScriptStatus TaskEntry(ScriptState& state, List list, Read read) {
  // The index is on top, the id below it. Both are popped before either is checked.
  const int32_t j = state.PopInt();
  DefinitionRef<TaskDefinition> task = QueryTask(state.PopInt());
  if (!task) return RaiseScriptError();
  const auto& entries = list(*task);
  // A list of 3 entries accepts 0 to 2.
  if (j < 0 || static_cast<size_t>(j) >= entries.size()) return RaiseScriptError();
  // No lookups are charged here, as none of the readers passed in uses the points total. A reader
  // that did would leave its count for the next TaskInt operation to pay.
  read(state, entries[static_cast<size_t>(j)]);
  return ScriptStatus::Continue;
}

// The explicit reference return type matters: without it the lambda would return a copy of the
// text.
ScriptStatus GetTaskName(ScriptContext&, ScriptState& s) {
  return TaskText(s, [](const TaskDefinition& t) -> const StringBase& { return t.text1; });
}
ScriptStatus GetTaskSecondText(ScriptContext&, ScriptState& s) {
  return TaskText(s, [](const TaskDefinition& t) -> const StringBase& { return t.text2; });
}
ScriptStatus GetTaskFirstNumber(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return t.value6; });
}
ScriptStatus GetTaskSecondNumber(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return t.value7; });
}
ScriptStatus GetTaskFlagByte(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return t.flag8 ? 1 : 0; });
}
ScriptStatus GetTaskPoints(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return t.points; });
}
// Gives the number that TaskPointsMet compares with the total, whether or not it is met.
ScriptStatus GetTaskPointsRequired(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return t.value15; });
}
// Tested against the variables at the time of the call, so it can already be 1 while the cached
// points total does not yet include the task.
ScriptStatus IsTaskComplete(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return TaskReached(t, true) ? 1 : 0; });
}
// Uses the start thresholds alone. A complete task also answers 1 here as long as its start
// threshold is not above its completion threshold.
ScriptStatus IsTaskStarted(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return TaskReached(t, false) ? 1 : 0; });
}
// The first call while the total is unknown walks all tasks and is charged for them; later ones
// reuse the cached sum.
ScriptStatus IsTaskPointsRequirementMet(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return TaskPointsMet(t) ? 1 : 0; });
}

// All five groups must hold, and an empty list counts as met. The first failure ends the test, but
// the points come first, so an unknown total is counted even when a stat would have failed anyway.
ScriptStatus AreTaskRequirementsMet(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) {
    if (!TaskPointsMet(t)) return 0;
    for (const auto& r : t.statRequirements) {
      if (!TaskStatMet(r)) return 0;
    }
    // Looks one level deep: a prerequisite is judged by its own completion thresholds, not by its
    // requirements, so tasks that name each other cannot cause endless recursion.
    for (uint16_t prerequisite : t.valueList13) {
      if (!TaskIdComplete(prerequisite)) return 0;
    }
    // The two range lists have the same record type; the flag passed to TaskRangeMet decides
    // whether variables or variable bits are read.
    for (const auto& r : t.records18) {
      if (!TaskRangeMet(r, false)) return 0;
    }
    for (const auto& r : t.records19) {
      if (!TaskRangeMet(r, true)) return 0;
    }
    return 1;
  });
}

// With a count of n, the two operations below accept the indexes 0 to n - 1.
ScriptStatus CountTaskPrerequisites(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return static_cast<int32_t>(t.valueList13.size()); });
}
ScriptStatus GetTaskPrerequisite(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.valueList13; },
                   [](ScriptState& st, uint16_t id) { st.PushInt(id); });
}
// A listed prerequisite that has no definition answers 0; only an unknown outer task or a bad
// index is an error.
ScriptStatus IsTaskPrerequisiteComplete(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.valueList13; },
                   [](ScriptState& st, uint16_t id) { st.PushInt(TaskIdComplete(id) ? 1 : 0); });
}
ScriptStatus CountTaskStatRequirements(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return static_cast<int32_t>(t.statRequirements.size()); });
}
ScriptStatus GetTaskStatRequirementStat(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.statRequirements; },
                   [](ScriptState& st, const TaskDefinition::StatRequirement& r) { st.PushInt(r.stat); });
}
// Pushes the level asked for, not the player's own; IsTaskStatRequirementMet compares the two.
ScriptStatus GetTaskStatRequirementLevel(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.statRequirements; },
                   [](ScriptState& st, const TaskDefinition::StatRequirement& r) { st.PushInt(r.minimum); });
}

// An index outside the list answers 0 here, not an error.
ScriptStatus IsTaskStatRequirementMet(ScriptContext&, ScriptState& s) {
  // Pops in the same order as TaskEntry, which is not used because it raises an error for a bad
  // index. An unknown task still fails the run.
  const int32_t j = s.PopInt();
  DefinitionRef<TaskDefinition> task = QueryTask(s.PopInt());
  if (!task) return RaiseScriptError();
  const bool inside = j >= 0 && static_cast<size_t>(j) < task->statRequirements.size();
  // The && reads the entry only when the index is inside the list.
  s.PushInt(inside && TaskStatMet(task->statRequirements[static_cast<size_t>(j)]) ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus CountTaskVariableRanges(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return static_cast<int32_t>(t.records18.size()); });
}
// The text comes from the same record that IsTaskVariableRangeMet tests at this index, so a script
// can pair the two answers.
ScriptStatus GetTaskVariableRangeText(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.records18; },
                   [](ScriptState& st, const TaskDefinition::Record& r) { st.PushString(r.text); });
}
ScriptStatus IsTaskVariableRangeMet(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.records18; },
                   [](ScriptState& st, const TaskDefinition::Record& r) { st.PushInt(TaskRangeMet(r, false) ? 1 : 0); });
}
// Variable bit ranges have a list and a numbering of their own: index 0 here is unrelated to index
// 0 of the variable ranges.
ScriptStatus CountTaskVarBitRanges(ScriptContext&, ScriptState& s) {
  return TaskInt(s, [](const TaskDefinition& t) { return static_cast<int32_t>(t.records19.size()); });
}
ScriptStatus GetTaskVarBitRangeText(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.records19; },
                   [](ScriptState& st, const TaskDefinition::Record& r) { st.PushString(r.text); });
}
// Passes true so that the record's id is read as a variable bit; with false the same number would
// name a variable.
ScriptStatus IsTaskVarBitRangeMet(ScriptContext&, ScriptState& s) {
  return TaskEntry(s, [](const TaskDefinition& t) -> const auto& { return t.records19; },
                   [](ScriptState& st, const TaskDefinition::Record& r) { st.PushInt(TaskRangeMet(r, true) ? 1 : 0); });
}

}  // namespace

// Stands outside the unnamed namespace so that other files can call it. An unknown id gives false,
// where the script operations raise an error.
bool QueryTaskComplete(int32_t id) {
  DefinitionRef<TaskDefinition> task = QueryTask(id);
  return task && TaskReached(*task, true);
}

// The handlers are local to this file, so an operation can be reached by scripts only once it is
// registered here.
void RegisterTaskOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetTaskName, GetTaskName);
  table.Register(ScriptOp::GetTaskSecondText, GetTaskSecondText);
  table.Register(ScriptOp::GetTaskFirstNumber, GetTaskFirstNumber);
  table.Register(ScriptOp::GetTaskSecondNumber, GetTaskSecondNumber);
  table.Register(ScriptOp::GetTaskFlagByte, GetTaskFlagByte);
  table.Register(ScriptOp::GetTaskPoints, GetTaskPoints);
  table.Register(ScriptOp::GetTaskPointsRequired, GetTaskPointsRequired);
  table.Register(ScriptOp::IsTaskComplete, IsTaskComplete);
  table.Register(ScriptOp::IsTaskStarted, IsTaskStarted);
  table.Register(ScriptOp::IsTaskPointsRequirementMet, IsTaskPointsRequirementMet);
  table.Register(ScriptOp::AreTaskRequirementsMet, AreTaskRequirementsMet);
  table.Register(ScriptOp::CountTaskPrerequisites, CountTaskPrerequisites);
  table.Register(ScriptOp::GetTaskPrerequisite, GetTaskPrerequisite);
  table.Register(ScriptOp::IsTaskPrerequisiteComplete, IsTaskPrerequisiteComplete);
  table.Register(ScriptOp::CountTaskStatRequirements, CountTaskStatRequirements);
  table.Register(ScriptOp::GetTaskStatRequirementStat, GetTaskStatRequirementStat);
  table.Register(ScriptOp::GetTaskStatRequirementLevel, GetTaskStatRequirementLevel);
  table.Register(ScriptOp::IsTaskStatRequirementMet, IsTaskStatRequirementMet);
  table.Register(ScriptOp::CountTaskVariableRanges, CountTaskVariableRanges);
  table.Register(ScriptOp::GetTaskVariableRangeText, GetTaskVariableRangeText);
  table.Register(ScriptOp::IsTaskVariableRangeMet, IsTaskVariableRangeMet);
  table.Register(ScriptOp::CountTaskVarBitRanges, CountTaskVarBitRanges);
  table.Register(ScriptOp::GetTaskVarBitRangeText, GetTaskVarBitRangeText);
  table.Register(ScriptOp::IsTaskVarBitRangeMet, IsTaskVarBitRangeMet);
}

}  // namespace hlx
