// Goal definitions: plain fields, evaluation for the player, goal lists
// selected into the query result list and walked with its cursor, and the
// requirements of the seven kinds, both as flat groups and as tiers.
// A goal that cannot be read fails the run, as do index errors of the
// reading and testing operations (the tier counts answer 0 instead).
#include <algorithm>
#include <cstdint>

#include "ops/DefinitionQueryOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// The values double as indexes into a goal's completion and eligibility arrays and appear as the
// first number of trackedCriterion, so they cannot be renumbered. Their order counts too:
// GetGoalProgress takes the range 0 to 2 as the kinds that have a sum.
enum GoalKind : int32_t {
  kGoalStatTotal = 0,
  kGoalVariableTotal = 1,
  kGoalVarBitTotal = 2,
  kGoalVariableBit = 3,
  kGoalVarBitBit = 4,
  kGoalGoal = 5,
  kGoalTask = 6,
};

// Settling a goal reads its criteria against the player's state and keeps
// its result in the evaluation's memo: about a hundred times the work of an
// instruction, charged as sixteen look-ups, so that a hook settling goals
// over and over ends with its budget within the time a hook may take.
constexpr uint64_t kLookupsPerSettledGoal = 16;
// Called after the work, once the number of settled goals is known: 3 goals charge 3 * 16 = 48
// look-ups, and 0 goals charge nothing.
void ChargeSettledGoals(ScriptState& state, uint64_t goals) { state.ChargeLookups(goals * kLookupsPerSettledGoal); }

// The sum a total requirement compares with its threshold (32-bit wrap).
int32_t GoalRequirementSum(int32_t kind, const GoalCriterion& c) {
  PlayerStateReader& player = QueryPlayer();
  // Added up unsigned because signed overflow is undefined in C++. A sum of 2147483647 + 1 comes
  // back as -2147483648 and so misses any positive threshold. With no ids the sum is 0, which
  // meets a threshold of 0 or less.
  uint32_t sum = 0;
  for (uint32_t id : c.ids) {
    const int32_t i = static_cast<int32_t>(id);
    // Every kind but the first two is read as a varbit, so callers must pass one of the three
    // total kinds. Both do: one from its case labels, the other after a range check.
    const int32_t v = kind == kGoalStatTotal ? player.StatLevel(i)
                      : kind == kGoalVariableTotal ? player.VariableValue(i)
                                                   : player.VarBitValue(i);
    sum += static_cast<uint32_t>(v);
  }
  return static_cast<int32_t>(sum);
}

// Tests one requirement for the player. Only the goal kind uses the memo: it looks results up
// there and adds new ones, so a caller that passes the same memo for several requirements settles
// a shared goal once and can charge by the memo's size afterwards.
bool GoalRequirementMet(int32_t kind, const GoalCriterion& c, GoalMemo& memo) {
  switch (kind) {
    case kGoalStatTotal:
    case kGoalVariableTotal:
    case kGoalVarBitTotal: return GoalRequirementSum(kind, c) >= c.threshold;
    case kGoalVariableBit:
    case kGoalVarBitBit: {
      // Without an id there is nothing to read, so the requirement is unmet even when the wanted
      // bit is 0.
      if (c.ids.empty()) return false;
      const int32_t id = static_cast<int32_t>(c.ids[0]);
      const int32_t value = kind == kGoalVariableBit ? QueryPlayer().VariableValue(id) : QueryPlayer().VarBitValue(id);
      // The threshold is the wanted bit here, not a minimum. With value 10 (binary 1010) and bit
      // 3, 10 >> 3 is 1, so a threshold of 1 is met and 0 is not. The mask keeps the shift within
      // 0 to 31, as a wider shift is undefined: bit 33 tests bit 1.
      return ((value >> (c.bit & 31)) & 1) == c.threshold;
    }
    case kGoalGoal: {
      if (c.ids.empty()) return false;
      const int32_t id = static_cast<int32_t>(c.ids[0]);
      // This stays the answer when the goal cannot be read, so an unreadable prerequisite leaves
      // the requirement unmet instead of failing the run.
      int32_t result = kGoalNotEligible;
      if (const int32_t* known = memo.Find(id)) {
        result = *known;
      } else {
        DefinitionRef<GoalDefinition> goal = QueryGoal(id);
        // The caller's memo goes down into the nested evaluation, so results already settled can
        // be reused there rather than worked out again.
        if (goal) result = goal->Evaluate(QueryPlayer(), QueryToday(), memo);
        // An unreadable goal is stored as well: later requirements on the same id skip the
        // look-up, and the goal counts towards the charge.
        memo.Insert(id) = result;
      }
      // Two results satisfy the requirement, kGoalLocked as well as kGoalComplete. The criterion's
      // threshold plays no part.
      return result == kGoalLocked || result == kGoalComplete;
    }
    // Takes tasks and any kind without a case above. Only the first id is asked about, and the
    // threshold is not consulted.
    default: return !c.ids.empty() && QueryTaskComplete(static_cast<int32_t>(c.ids[0]));
  }
}

// Shared body of the operations that pop one goal id and push one integer. When the goal cannot be
// read, the read callback does not run and nothing is pushed, so counters captured by a callback
// keep their starting value.
template <typename Read>
ScriptStatus GoalInt(ScriptState& state, Read read) {
  DefinitionRef<GoalDefinition> goal = QueryGoal(state.PopInt());
  if (!goal) return RaiseScriptError();
  state.PushInt(read(*goal));
  return ScriptStatus::Continue;
}

// The string operations repeat the look-up themselves because GoalInt can only push an integer.
ScriptStatus GetGoalName(ScriptContext&, ScriptState& s) {
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  s.PushString(goal->text);
  return ScriptStatus::Continue;
}
ScriptStatus GetGoalText(ScriptContext&, ScriptState& s) {
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  s.PushString(goal->secondText);
  return ScriptStatus::Continue;
}
ScriptStatus GetGoalKeyedText(ScriptContext&, ScriptState& s) {
  // The key is on top of the stack, so a script pushes the goal id first and the key second.
  const int32_t key = s.PopInt();
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  const String* text = goal->NumberedText(key);
  // A key without a text gives an empty string and the run goes on; only an unreadable goal fails
  // it.
  s.PushString(text != nullptr ? *text : String());
  return ScriptStatus::Continue;
}

ScriptStatus GetGoalCategory(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.category; });
}
ScriptStatus GetGoalSubcategory(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.subCategory; });
}
ScriptStatus GetGoalEndDay(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.firstDay; });
}
// Answers from the disabled flag, which also keeps a goal out of the lists of GoalsRequiringGoal
// and makes IsGoalTierComplete answer 0.
ScriptStatus IsGoalHidden(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.disabled ? 1 : 0; });
}
ScriptStatus GetGoalValue4(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.op4Value; });
}
ScriptStatus GetGoalValue5(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.points; });
}
ScriptStatus GetGoalValue18(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.op18Value; });
}
ScriptStatus GetGoalValue19(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.op19Flag ? 1 : 0; });
}
ScriptStatus GetGoalValue26(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.op26Value; });
}
ScriptStatus GetGoalValue27(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.op27Flag ? 1 : 0; });
}
// An evaluation settles the goal's prerequisites too (each once): charged
// for every goal it settled.
ScriptStatus EvaluateGoal(ScriptContext&, ScriptState& s) {
  // Filled in by the callback while GoalInt runs, so it must be read only after GoalInt returns.
  // If the goal is unreadable it is still 0 and the charge below comes to nothing.
  uint64_t evaluated = 0;
  const ScriptStatus status =
      GoalInt(s, [&evaluated](const GoalDefinition& g) { return g.EvaluateOnce(QueryPlayer(), QueryToday(), &evaluated); });
  ChargeSettledGoals(s, evaluated);
  return status;
}
// Follows the same pattern as EvaluateGoal, with GoalEligibility reporting how many goals it
// settled on the way.
ScriptStatus CheckGoalTiers(ScriptContext&, ScriptState& s) {
  uint64_t evaluated = 0;
  const ScriptStatus status = GoalInt(
      s, [&evaluated](const GoalDefinition& g) { return GoalEligibility(g, QueryPlayer(), QueryToday(), &evaluated); });
  ChargeSettledGoals(s, evaluated);
  return status;
}
ScriptStatus CountGoalTierRequirements(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) { return g.EligibilityEntryCount(); });
}

// --- Goal lists ---

const GoalIdList& EmptyGoalList() {
  // Static because SelectGoalList keeps the address of the list it is given; a local list would
  // leave the stored pointer dangling after the return.
  static const GoalIdList empty;
  return empty;
}

const GoalIdList& GoalsActiveToday() {
  GoalDefinitionProvider* goals = QueryGoalStore();
  if (goals == nullptr) return EmptyGoalList();
  DefinitionQueryState& queries = DefinitionQueries();
  const int32_t today = QueryToday();
  // The look-ups made while building the list are not charged here. They wait in goalLists until
  // SelectGoalList or PushGoalCount takes them, and the same holds for the two category lists
  // below.
  return queries.goalLists.Upcoming(today, *goals);
}

const GoalIdList& GoalsInCategory(int32_t category) {
  GoalDefinitionProvider* goals = QueryGoalStore();
  return goals != nullptr ? DefinitionQueries().goalLists.GoalIdsByCategory(category, *goals) : EmptyGoalList();
}

// Both parameters are plain integers, so swapped arguments would compile and ask for the wrong
// list.
const GoalIdList& GoalsInSubcategory(int32_t category, int32_t subcategory) {
  GoalDefinitionProvider* goals = QueryGoalStore();
  return goals != nullptr ? DefinitionQueries().goalLists.GoalListsByCategory(category, subcategory, *goals)
                          : EmptyGoalList();
}

// Built once for each goal asked about: the first time, every goal is
// looked up, which the run asking pays for.
const GoalIdList& GoalsRequiringGoal(ScriptState& state, int32_t required) {
  GoalDefinitionProvider* goals = QueryGoalStore();
  if (goals == nullptr) return EmptyGoalList();
  auto& lists = DefinitionQueries().goalsRequiringGoal;
  auto found = lists.find(required);
  // A repeated question ends here and costs the run no further look-ups.
  if (found != lists.end()) return found->second;
  // The entry is made before the scan, so a goal that nothing requires is remembered with an empty
  // list and does not cause another full scan.
  GoalIdList& list = lists[required];
  const uint32_t bound = goals->GoalIdBound();
  // Charged before the loop and for the whole id range, whether or not each id has a goal: a bound
  // of 500 costs 500 look-ups.
  state.ChargeLookups(bound);
  for (uint32_t u = 0; u < bound; ++u) {
    const AssetStatus* status = nullptr;
    DefinitionRef<GoalDefinition> goal = goals->FindGoal(static_cast<int32_t>(u), &status);
    // Only enabled goals whose definition has finished reading with success can enter the list.
    if (!goal || status == nullptr || !IsDone(*status) || goal->disabled) continue;
    // Only the flat requirements are searched; a goal named just in a tier's requirements does not
    // count.
    const auto& group = goal->completion[kGoalGoal];
    if (std::any_of(group.begin(), group.end(), [&](const GoalCriterion& c) {
          // Compares the first id alone, the one GoalRequirementMet tests. If goal 12 has a
          // requirement whose first id is 7, the list for 7 holds 12, and holds it once even when
          // two requirements name 7. Ids come out in rising order.
          return !c.ids.empty() && static_cast<int32_t>(c.ids[0]) == required;
        })) {
      list.push_back(static_cast<int32_t>(u));
    }
  }
  return list;
}

// Makes a list the current query result and pushes its length. The list is kept by address, not
// copied, so it must stay alive and in place for as long as a script may walk it with
// NextQueryResult.
ScriptStatus SelectGoalList(ScriptState& state, const GoalIdList& list) {
  DefinitionQueryState& queries = DefinitionQueries();
  state.ChargeLookups(queries.goalLists.TakeLookups());
  queries.queryResultList = &list;
  // Reset together with the list, since a position left from the previous list would skip entries
  // of this one.
  queries.queryCursor = 0;
  state.PushInt(static_cast<int32_t>(list.size()));
  return ScriptStatus::Continue;
}

// The length of a list, charged for the goals building it looked up.
ScriptStatus PushGoalCount(ScriptState& state, const GoalIdList& list) {
  // Unlike SelectGoalList this leaves the current result and its cursor alone, so a script can
  // count one list while walking another.
  state.ChargeLookups(DefinitionQueries().goalLists.TakeLookups());
  state.PushInt(static_cast<int32_t>(list.size()));
  return ScriptStatus::Continue;
}

// The list is an argument and so is built before SelectGoalList runs, which lets the charge taken
// inside cover the building.
ScriptStatus SelectGoalsActiveToday(ScriptContext&, ScriptState& s) { return SelectGoalList(s, GoalsActiveToday()); }
ScriptStatus CountGoalsActiveToday(ScriptContext&, ScriptState& s) {
  return PushGoalCount(s, GoalsActiveToday());
}
ScriptStatus SelectGoalsInCategory(ScriptContext&, ScriptState& s) {
  return SelectGoalList(s, GoalsInCategory(s.PopInt()));
}
ScriptStatus CountGoalsInCategory(ScriptContext&, ScriptState& s) {
  return PushGoalCount(s, GoalsInCategory(s.PopInt()));
}
ScriptStatus CountGoalsInSubcategory(ScriptContext&, ScriptState& s) {
  // Popped in separate statements because C++ leaves the evaluation order of call arguments open;
  // two pops inside one call could swap category and subcategory.
  const int32_t subcategory = s.PopInt();
  const int32_t category = s.PopInt();
  return PushGoalCount(s, GoalsInSubcategory(category, subcategory));
}
// The selecting partner of CountGoalsInSubcategory: it takes the same two operands and the same
// list, but makes that list the current query result.
ScriptStatus SelectDefinitionsByCategory(ScriptContext&, ScriptState& s) {
  const int32_t subcategory = s.PopInt();
  const int32_t category = s.PopInt();
  return SelectGoalList(s, GoalsInSubcategory(category, subcategory));
}
ScriptStatus SelectGoalsRequiringGoal(ScriptContext&, ScriptState& s) {
  return SelectGoalList(s, GoalsRequiringGoal(s, s.PopInt()));
}
ScriptStatus CountGoalsRequiringGoal(ScriptContext&, ScriptState& s) {
  // Does not go through PushGoalCount, as GoalsRequiringGoal has already charged this run for any
  // scan it made.
  s.PushInt(static_cast<int32_t>(GoalsRequiringGoal(s, s.PopInt()).size()));
  return ScriptStatus::Continue;
}

// Starts the walk again on the list already selected and pushes its length, or 0 when no list has
// been selected.
ScriptStatus RewindQueryResultList(ScriptContext&, ScriptState& s) {
  DefinitionQueryState& queries = DefinitionQueries();
  queries.queryCursor = 0;
  s.PushInt(queries.queryResultList != nullptr ? static_cast<int32_t>(queries.queryResultList->size()) : 0);
  return ScriptStatus::Continue;
}
// Pushes the id under the cursor and moves on by one. Over a list of 4 and 9, successive calls
// give 4, 9, -1 and -1 again, since the cursor stays put at the end. A missing list also gives -1.
ScriptStatus NextQueryResult(ScriptContext&, ScriptState& s) {
  DefinitionQueryState& queries = DefinitionQueries();
  const GoalIdList* list = queries.queryResultList;
  const int32_t at = queries.queryCursor;
  if (list == nullptr || at < 0 || static_cast<size_t>(at) >= list->size()) {
    s.PushInt(-1);
    return ScriptStatus::Continue;
  }
  s.PushInt((*list)[static_cast<size_t>(at)]);
  queries.queryCursor = at + 1;
  return ScriptStatus::Continue;
}

// --- Requirements ---

template <int32_t Kind>
ScriptStatus CountFlatRequirements(ScriptContext&, ScriptState& s) {
  // The kind is a template argument, so each instance has the plain operation signature and can be
  // registered directly.
  return GoalInt(s, [](const GoalDefinition& g) { return static_cast<int32_t>(g.completion[Kind].size()); });
}

ScriptStatus CountGoalRequirements(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) {
    size_t total = 0;
    // Adds up the flat groups only, leaving tiers out: groups of 2 and 3 requirements with the
    // rest empty give 5.
    for (const auto& group : g.completion) total += group.size();
    return static_cast<int32_t>(total);
  });
}

ScriptStatus GetGoalTierCount(ScriptContext&, ScriptState& s) {
  return GoalInt(s, [](const GoalDefinition& g) {
    size_t longest = 0;
    // Each kind has its own tier list and the lengths may differ, so the longest decides: 2 tiers
    // for stats and 3 for tasks give 3.
    for (const auto& tiers : g.eligibility) longest = std::max(longest, tiers.size());
    return static_cast<int32_t>(longest);
  });
}

template <int32_t Kind>
ScriptStatus CountTierRequirements(ScriptContext&, ScriptState& s) {
  const int32_t t = s.PopInt();
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  const auto& tiers = goal->eligibility[Kind];
  // A kind may have fewer tiers than GetGoalTierCount reports, so a script looping up to that
  // count gets 0 here for the kinds that fall short. The operations reading a single requirement
  // fail the run instead.
  const bool inside = t >= 0 && static_cast<size_t>(t) < tiers.size();
  s.PushInt(inside ? static_cast<int32_t>(tiers[static_cast<size_t>(t)].size()) : 0);
  return ScriptStatus::Continue;
}

// What a single-requirement operation does with the requirement it found.
enum class GoalRequirementUse { Text, FirstId, Test };

// Pushes exactly one value in each case, a string for Text and an integer for the others, so the
// operation registered decides which type the script receives.
void UseGoalRequirement(ScriptState& state, int32_t kind, const GoalCriterion& c, GoalRequirementUse use) {
  switch (use) {
    case GoalRequirementUse::Text: state.PushString(c.text); break;
    // -1 tells the script that the requirement names nothing.
    case GoalRequirementUse::FirstId: state.PushInt(c.ids.empty() ? -1 : static_cast<int32_t>(c.ids[0])); break;
    case GoalRequirementUse::Test: {
      // A new memo for each test, so no result outlives the operation and the next test sees the
      // player's current state.
      GoalMemo memo;
      state.PushInt(GoalRequirementMet(kind, c, memo) ? 1 : 0);
      // The memo's size is the number of goals settled by this test. For kinds other than the goal
      // kind it stays empty and the charge is 0.
      ChargeSettledGoals(state, memo.Results().size());
      break;
    }
  }
}

// Pops (j, id): requirement j of the kind's flat group.
template <int32_t Kind, GoalRequirementUse Use>
ScriptStatus FlatRequirement(ScriptContext&, ScriptState& s) {
  const int32_t j = s.PopInt();
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  const auto& group = goal->completion[Kind];
  // Checked before the index is used, as operator[] on the group does no check of its own. In a
  // group of 2, j may be 0 or 1.
  if (j < 0 || static_cast<size_t>(j) >= group.size()) return RaiseScriptError();
  UseGoalRequirement(s, Kind, group[static_cast<size_t>(j)], Use);
  return ScriptStatus::Continue;
}

// Pops (k, t, id): requirement k of tier t of the kind's tier list.
template <int32_t Kind, GoalRequirementUse Use>
ScriptStatus TierRequirement(ScriptContext&, ScriptState& s) {
  const int32_t k = s.PopInt();
  const int32_t t = s.PopInt();
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  const auto& tiers = goal->eligibility[Kind];
  // The tier must be known to exist before a reference to it is taken; only then can k be checked
  // against that tier's own length.
  if (t < 0 || static_cast<size_t>(t) >= tiers.size()) return RaiseScriptError();
  const auto& tier = tiers[static_cast<size_t>(t)];
  if (k < 0 || static_cast<size_t>(k) >= tier.size()) return RaiseScriptError();
  UseGoalRequirement(s, Kind, tier[static_cast<size_t>(k)], Use);
  return ScriptStatus::Continue;
}

// Reports on the goal's one tracked requirement with two integers, the current sum and then the
// threshold, so the threshold ends up on top of the stack.
ScriptStatus GetGoalProgress(ScriptContext&, ScriptState& s) {
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  const int32_t kind = goal->trackedCriterion[0];
  const int32_t key = goal->trackedCriterion[1];
  const int32_t occurrence = goal->trackedCriterion[2];
  // Only the three total kinds have a sum to show. The check also keeps a negative or too large
  // kind from indexing the completion array.
  if (kind >= kGoalStatTotal && kind <= kGoalVarBitTotal) {
    int32_t seen = 0;
    for (const GoalCriterion& c : goal->completion[static_cast<size_t>(kind)]) {
      if (c.slot != key) continue;
      // The occurrence counts from 0 among requirements with the tracked slot, because seen is
      // compared before it rises. With slots 3, 5, 3, key 3 and occurrence 1, the first match
      // compares 0 and is passed over, 5 is skipped, and the third compares 1 and is taken.
      if (seen++ == occurrence) {
        // The sum is pushed as it is, so it may be greater than the threshold.
        s.PushInt(GoalRequirementSum(kind, c));
        s.PushInt(c.threshold);
        return ScriptStatus::Continue;
      }
    }
  }
  // Two values here as well, so the stack has the same depth whether or not a requirement was
  // found.
  s.PushInt(-1);
  s.PushInt(-1);
  return ScriptStatus::Continue;
}

// A tier outside the per-tier required counts has nothing to reach: 0.
ScriptStatus IsGoalTierComplete(ScriptContext&, ScriptState& s) {
  const int32_t t = s.PopInt();
  DefinitionRef<GoalDefinition> goal = QueryGoal(s.PopInt());
  if (!goal) return RaiseScriptError();
  // Tested first, so a disabled goal answers 0 even if it has no eligibility to reach.
  if (goal->disabled) {
    s.PushInt(0);
    return ScriptStatus::Continue;
  }
  // Comes before the range check on purpose of order: a goal that needs no slots answers 1 for any
  // t, including a negative one.
  if (goal->eligibilitySlotsNeeded <= 0) {
    s.PushInt(1);
    return ScriptStatus::Continue;
  }
  if (t < 0 || static_cast<size_t>(t) >= goal->eligibilityRequired.size()) {
    s.PushInt(0);
    return ScriptStatus::Continue;
  }
  const int64_t required = goal->eligibilityRequired[static_cast<size_t>(t)];
  // One memo serves all kinds of the tier, so a goal required several times is settled and charged
  // once.
  GoalMemo memo;
  int64_t met = 0;
  // A required count of 0 or less skips the loop, and the answer is then 0.
  for (int32_t kind = 0; kind < GoalDefinition::kFamilies && required > 0; ++kind) {
    const auto& tiers = goal->eligibility[static_cast<size_t>(kind)];
    // This kind has no such tier, but a later kind may, so the search goes on.
    if (static_cast<size_t>(t) >= tiers.size()) continue;
    for (const GoalCriterion& c : tiers[static_cast<size_t>(t)]) {
      // The count rises only for a met requirement, and the search stops as soon as it is enough.
      // With 2 required and the first and third requirements met, it ends at the third and the
      // rest are not evaluated.
      if (GoalRequirementMet(kind, c, memo) && ++met == required) {
        // The early return needs its own charge, since it leaves before the one after the loops.
        ChargeSettledGoals(s, memo.Results().size());
        s.PushInt(1);
        return ScriptStatus::Continue;
      }
    }
  }
  ChargeSettledGoals(s, memo.Results().size());
  s.PushInt(0);
  return ScriptStatus::Continue;
}

}  // namespace

// All handlers share one signature, so the compiler cannot notice a kind or use that does not
// match the operation's name. Check each pair by eye when adding or changing a line.
void RegisterGoalOperations(ScriptOpcodeTable& table) {
  using Use = GoalRequirementUse;
  table.Register(ScriptOp::GetGoalName, GetGoalName);
  table.Register(ScriptOp::GetGoalText, GetGoalText);
  table.Register(ScriptOp::GetGoalKeyedText, GetGoalKeyedText);
  table.Register(ScriptOp::GetGoalCategory, GetGoalCategory);
  table.Register(ScriptOp::GetGoalSubcategory, GetGoalSubcategory);
  table.Register(ScriptOp::GetGoalEndDay, GetGoalEndDay);
  table.Register(ScriptOp::IsGoalHidden, IsGoalHidden);
  table.Register(ScriptOp::GetGoalValue4, GetGoalValue4);
  table.Register(ScriptOp::GetGoalValue5, GetGoalValue5);
  table.Register(ScriptOp::GetGoalValue18, GetGoalValue18);
  table.Register(ScriptOp::GetGoalValue19, GetGoalValue19);
  table.Register(ScriptOp::GetGoalValue26, GetGoalValue26);
  table.Register(ScriptOp::GetGoalValue27, GetGoalValue27);
  table.Register(ScriptOp::EvaluateGoal, EvaluateGoal);
  table.Register(ScriptOp::CheckGoalTiers, CheckGoalTiers);
  table.Register(ScriptOp::CountGoalTierRequirements, CountGoalTierRequirements);
  table.Register(ScriptOp::SelectGoalsActiveToday, SelectGoalsActiveToday);
  table.Register(ScriptOp::CountGoalsActiveToday, CountGoalsActiveToday);
  table.Register(ScriptOp::SelectGoalsInCategory, SelectGoalsInCategory);
  table.Register(ScriptOp::CountGoalsInCategory, CountGoalsInCategory);
  table.Register(ScriptOp::CountGoalsInSubcategory, CountGoalsInSubcategory);
  table.Register(ScriptOp::SelectGoalsRequiringGoal, SelectGoalsRequiringGoal);
  table.Register(ScriptOp::CountGoalsRequiringGoal, CountGoalsRequiringGoal);
  table.Register(ScriptOp::SelectDefinitionsByCategory, SelectDefinitionsByCategory);
  table.Register(ScriptOp::RewindQueryResultList, RewindQueryResultList);
  table.Register(ScriptOp::NextQueryResult, NextQueryResult);

  table.Register(ScriptOp::CountGoalRequirements, CountGoalRequirements);
  table.Register(ScriptOp::CountGoalStatTotalRequirements, CountFlatRequirements<kGoalStatTotal>);
  table.Register(ScriptOp::CountGoalVariableTotalRequirements, CountFlatRequirements<kGoalVariableTotal>);
  table.Register(ScriptOp::CountGoalVarBitTotalRequirements, CountFlatRequirements<kGoalVarBitTotal>);
  table.Register(ScriptOp::CountGoalVariableBitRequirements, CountFlatRequirements<kGoalVariableBit>);
  table.Register(ScriptOp::CountGoalVarBitBitRequirements, CountFlatRequirements<kGoalVarBitBit>);
  table.Register(ScriptOp::CountGoalGoalRequirements, CountFlatRequirements<kGoalGoal>);
  table.Register(ScriptOp::CountGoalTaskRequirements, CountFlatRequirements<kGoalTask>);
  table.Register(ScriptOp::GetGoalTierCount, GetGoalTierCount);
  // The tier counts mirror the flat counts kind by kind, but their handlers pop a tier number
  // above the goal id.
  table.Register(ScriptOp::CountGoalTierStatTotalRequirements, CountTierRequirements<kGoalStatTotal>);
  table.Register(ScriptOp::CountGoalTierVariableTotalRequirements, CountTierRequirements<kGoalVariableTotal>);
  table.Register(ScriptOp::CountGoalTierVarBitTotalRequirements, CountTierRequirements<kGoalVarBitTotal>);
  table.Register(ScriptOp::CountGoalTierVariableBitRequirements, CountTierRequirements<kGoalVariableBit>);
  table.Register(ScriptOp::CountGoalTierVarBitBitRequirements, CountTierRequirements<kGoalVarBitBit>);
  table.Register(ScriptOp::CountGoalTierGoalRequirements, CountTierRequirements<kGoalGoal>);
  table.Register(ScriptOp::CountGoalTierTaskRequirements, CountTierRequirements<kGoalTask>);

  // Each kind gets four operations, a reading and a testing one for the flat group and the same
  // pair for the tiers. The five variable and stat kinds read the requirement's text.
  table.Register(ScriptOp::GetGoalStatTotalRequirementText, FlatRequirement<kGoalStatTotal, Use::Text>);
  table.Register(ScriptOp::IsGoalStatTotalRequirementMet, FlatRequirement<kGoalStatTotal, Use::Test>);
  table.Register(ScriptOp::GetGoalTierStatTotalRequirementText, TierRequirement<kGoalStatTotal, Use::Text>);
  table.Register(ScriptOp::IsGoalTierStatTotalRequirementMet, TierRequirement<kGoalStatTotal, Use::Test>);
  table.Register(ScriptOp::GetGoalVariableTotalRequirementText, FlatRequirement<kGoalVariableTotal, Use::Text>);
  table.Register(ScriptOp::IsGoalVariableTotalRequirementMet, FlatRequirement<kGoalVariableTotal, Use::Test>);
  table.Register(ScriptOp::GetGoalTierVariableTotalRequirementText, TierRequirement<kGoalVariableTotal, Use::Text>);
  table.Register(ScriptOp::IsGoalTierVariableTotalRequirementMet, TierRequirement<kGoalVariableTotal, Use::Test>);
  table.Register(ScriptOp::GetGoalVarBitTotalRequirementText, FlatRequirement<kGoalVarBitTotal, Use::Text>);
  table.Register(ScriptOp::IsGoalVarBitTotalRequirementMet, FlatRequirement<kGoalVarBitTotal, Use::Test>);
  table.Register(ScriptOp::GetGoalTierVarBitTotalRequirementText, TierRequirement<kGoalVarBitTotal, Use::Text>);
  table.Register(ScriptOp::IsGoalTierVarBitTotalRequirementMet, TierRequirement<kGoalVarBitTotal, Use::Test>);
  table.Register(ScriptOp::GetGoalVariableBitRequirementText, FlatRequirement<kGoalVariableBit, Use::Text>);
  table.Register(ScriptOp::IsGoalVariableBitRequirementMet, FlatRequirement<kGoalVariableBit, Use::Test>);
  table.Register(ScriptOp::GetGoalTierVariableBitRequirementText, TierRequirement<kGoalVariableBit, Use::Text>);
  table.Register(ScriptOp::IsGoalTierVariableBitRequirementMet, TierRequirement<kGoalVariableBit, Use::Test>);
  table.Register(ScriptOp::GetGoalVarBitBitRequirementText, FlatRequirement<kGoalVarBitBit, Use::Text>);
  table.Register(ScriptOp::IsGoalVarBitBitRequirementMet, FlatRequirement<kGoalVarBitBit, Use::Test>);
  table.Register(ScriptOp::GetGoalTierVarBitBitRequirementText, TierRequirement<kGoalVarBitBit, Use::Text>);
  table.Register(ScriptOp::IsGoalTierVarBitBitRequirementMet, TierRequirement<kGoalVarBitBit, Use::Test>);
  // Goal and task requirements are read by their first id instead of by text, so these reading
  // operations push an integer and not a string.
  table.Register(ScriptOp::GetGoalGoalRequirementGoal, FlatRequirement<kGoalGoal, Use::FirstId>);
  table.Register(ScriptOp::IsGoalGoalRequirementMet, FlatRequirement<kGoalGoal, Use::Test>);
  table.Register(ScriptOp::GetGoalTierGoalRequirementGoal, TierRequirement<kGoalGoal, Use::FirstId>);
  table.Register(ScriptOp::IsGoalTierGoalRequirementMet, TierRequirement<kGoalGoal, Use::Test>);
  table.Register(ScriptOp::GetGoalTaskRequirementTask, FlatRequirement<kGoalTask, Use::FirstId>);
  table.Register(ScriptOp::IsGoalTaskRequirementMet, FlatRequirement<kGoalTask, Use::Test>);
  table.Register(ScriptOp::GetGoalTierTaskRequirementTask, TierRequirement<kGoalTask, Use::FirstId>);
  table.Register(ScriptOp::IsGoalTierTaskRequirementMet, TierRequirement<kGoalTask, Use::Test>);
  table.Register(ScriptOp::GetGoalProgress, GetGoalProgress);
  table.Register(ScriptOp::IsGoalTierComplete, IsGoalTierComplete);
}

}  // namespace hlx
