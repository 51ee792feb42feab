// The walk over the visible map elements of the current world-map area, and
// the total of the points of every completed goal.
#include <cstdint>

#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

ScriptStatus NextVisibleWorldMapElement(ScriptState& state, bool reset) {
  WorldMapElementSource* source = BoundClientStateHosts().worldMap;
  WorldMapElementWalk* walk = source != nullptr ? source->Walk() : nullptr;
  if (walk == nullptr) {
    // No world map yet: the walk is over before it begins.
    state.PushInt(-1);
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  if (reset) walk->cursor = -1;
  const int64_t count = static_cast<int64_t>(walk->elements.size());
  // Every element the walk asks about past the first costs a look-up: a
  // walk restarted for each answer over hidden elements is charged for all
  // it skips.
  for (uint64_t asked = 0;; ++asked) {
    if (asked > 0 && !state.ChargeLookups(1)) return ScriptStatus::LimitExceeded;
    // The cursor stays past the end once there (never wraps).
    if (int64_t{walk->cursor} + 1 >= count) {
      walk->cursor = static_cast<int32_t>(count);
      state.PushInt(-1);
      state.PushInt(-1);
      return ScriptStatus::Continue;
    }
    ++walk->cursor;
    const WorldMapWalkElement& position = walk->elements[static_cast<size_t>(walk->cursor)];
    if (!source->IsElementVisible(position.element)) continue;
    state.PushInt(position.element);
    const uint32_t first = static_cast<uint32_t>(walk->originFirst + position.first);
    const uint32_t second = static_cast<uint32_t>(walk->originSecond + position.second);
    state.PushInt(static_cast<int32_t>(first << 14 | static_cast<uint32_t>(position.level) << 28 | second));
    return ScriptStatus::Continue;
  }
}

ScriptStatus GetFirstVisibleWorldMapElement(ScriptContext&, ScriptState& state) {
  return NextVisibleWorldMapElement(state, true);
}

ScriptStatus GetNextVisibleWorldMapElement(ScriptContext&, ScriptState& state) {
  return NextVisibleWorldMapElement(state, false);
}

ScriptStatus GetCompletedGoalPointsTotal(ScriptContext&, ScriptState& state) {
  GoalPointSource* goals = BoundClientStateHosts().goals;
  if (goals == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  GoalEvaluations evaluations;
  const int32_t count = goals->GoalCount();
  // Each goal is looked up, then evaluated at most once (the evaluations
  // are shared), then looked up again for the total.
  if (count > 0 && !state.ChargeLookups(3 * static_cast<uint64_t>(count))) return ScriptStatus::LimitExceeded;
  for (int32_t goal = 0; goal < count; ++goal) {
    if (evaluations.count(goal) != 0) continue;
    int32_t points = 0;
    if (!goals->GoalPoints(goal, points) || points == 0) continue;
    const int32_t result = goals->Evaluate(goal, evaluations);
    evaluations[goal] = result;
  }
  uint32_t total = 0;
  for (const auto& [goal, result] : evaluations) {
    int32_t points = 0;
    if (result == GoalPointSource::kComplete && goals->GoalPoints(goal, points)) total += static_cast<uint32_t>(points);
  }
  state.PushInt(static_cast<int32_t>(total));
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterWorldMapElementOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetFirstVisibleWorldMapElement, GetFirstVisibleWorldMapElement);
  table.Register(ScriptOp::GetNextVisibleWorldMapElement, GetNextVisibleWorldMapElement);
  table.Register(ScriptOp::GetCompletedGoalPointsTotal, GetCompletedGoalPointsTotal);
}

}  // namespace hlx
