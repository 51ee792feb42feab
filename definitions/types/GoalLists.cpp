/*
 * Turns goal definitions into id lists and script answers. The list builders walk the ids below
 * the provider's bound, filter what FoundGoal returns and keep the result. A pair list is filtered
 * from its category list, so asking for a pair can build both. The free functions that evaluate
 * goals keep no list and use a memo that lives for one call.
 */
#include "definitions/types/GoalLists.h"

namespace hlx {

namespace {
// Days from 1970-01-01 to 2002-02-27.
constexpr int64_t kDayZero = 11745;

// The goal of an id when its lookup answers Done.
DefinitionRef<GoalDefinition> FoundGoal(GoalDefinitionProvider& provider, int32_t id) {
  // Starts as null so that a provider that leaves it unset counts as not found.
  const AssetStatus* status = nullptr;
  DefinitionRef<GoalDefinition> goal = provider.FindGoal(id, &status);
  if (status == nullptr || !IsDone(*status)) return DefinitionRef<GoalDefinition>();
  return goal;
}
}  // namespace

int32_t GoalDayNumber(int64_t clockOffsetMs, int64_t nowSeconds) {
  // The offset loses its part below a second: 1014854400 s with an offset of 1500 ms gives
  // 1014854401 / 86400 = 11746, so day 1.
  return static_cast<int32_t>((clockOffsetMs / 1000 + nowSeconds) / 86400 - kDayZero);
}

const GoalIdList& GoalLists::Upcoming(int32_t day, GoalDefinitionProvider& provider) {
  if (!upcomingBuilt_ || day != builtForDay_) GoalListsByDay(day, provider);
  return upcoming_;
}

void GoalLists::GoalListsByDay(int32_t day, GoalDefinitionProvider& provider) {
  builtForDay_ = day;
  upcomingBuilt_ = true;
  upcoming_.clear();
  const uint32_t bound = provider.GoalIdBound();
  lookups_ += bound;
  for (uint32_t u = 0; u < bound; ++u) {
    const int32_t id = static_cast<int32_t>(u);
    DefinitionRef<GoalDefinition> goal = FoundGoal(provider, id);
    // A goal whose first day is the given day is no longer upcoming.
    if (goal && !goal->disabled && day < goal->firstDay) upcoming_.push_back(id);
  }
}

const GoalIdList& GoalLists::GoalIdsByCategory(int32_t category, GoalDefinitionProvider& provider) {
  auto found = byCategory_.find(category);
  if (found != byCategory_.end()) return found->second;
  // The entry exists before the walk, so a category without goals is remembered as empty and not
  // walked again.
  GoalIdList& list = byCategory_[category];
  const uint32_t bound = provider.GoalIdBound();
  lookups_ += bound;
  for (uint32_t u = 0; u < bound; ++u) {
    const int32_t id = static_cast<int32_t>(u);
    DefinitionRef<GoalDefinition> goal = FoundGoal(provider, id);
    if (goal && !goal->disabled && goal->category == category) list.push_back(id);
  }
  return list;
}

const GoalIdList& GoalLists::GoalListsByCategory(int32_t category, int32_t subCategory,
                                                 GoalDefinitionProvider& provider) {
  // The sub-category is added with its sign, and pairs still stay distinct: 1 and -1 give
  // 0xFFFFFFFF, 0 and -1 give -1. Shifting as unsigned keeps a negative category well defined.
  const int64_t key = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(category)) << 32) +
                      static_cast<int64_t>(subCategory);
  auto found = byPair_.find(key);
  if (found != byPair_.end()) return found->second;
  GoalIdList list;
  const GoalIdList& inCategory = GoalIdsByCategory(category, provider);
  lookups_ += inCategory.size();
  for (int32_t id : inCategory) {
    DefinitionRef<GoalDefinition> goal = FoundGoal(provider, id);
    if (goal && goal->subCategory == subCategory) list.push_back(id);
  }
  return byPair_[key] = std::move(list);
}

int32_t GoalEligibility(const GoalDefinition& goal, PlayerStateReader& state, int32_t day, uint64_t* evaluated) {
  if (evaluated != nullptr) *evaluated = 0;
  if (goal.disabled) return 0;
  if (goal.eligibilitySlotsNeeded <= 0) return 1;
  GoalMemo memo;
  const bool eligible = goal.IsEligible(state, day, memo);
  if (evaluated != nullptr) *evaluated = memo.Results().size();
  return eligible ? 1 : 0;
}

int64_t GoalPointsTotal(GoalDefinitionProvider& provider, PlayerStateReader& state) {
  GoalMemo memo(8192);
  const uint32_t bound = provider.GoalIdBound();
  for (uint32_t u = 0; u < bound; ++u) {
    const int32_t id = static_cast<int32_t>(u);
    if (memo.Find(id) != nullptr) continue;
    DefinitionRef<GoalDefinition> goal = provider.FindGoal(id);
    if (!goal || goal->points == 0) continue;
    const int32_t result = goal->Evaluate(state, 0, memo);
    memo.Insert(id) = result;
  }
  // Summed after the walk from the memo, where a prerequisite shared by several goals is one entry
  // and adds its points once.
  int64_t total = 0;
  for (const auto& [id, result] : memo.Results()) {
    if (result != kGoalComplete) continue;
    DefinitionRef<GoalDefinition> goal = provider.FindGoal(id);
    if (goal) total += goal->points;
  }
  return total;
}

}  // namespace hlx
