// GoalLists: the id lists client scripts walk over goals, and the answers
// the script operations build from goal evaluation.
//
//   upcoming list   the goals not yet available on a day (found, not
//                   disabled, day < firstDay); rebuilt when asked for
//                   another day than the one it was built for;
//   category lists  per category the found, enabled goals of it, and per
//                   (category, sub-category) the ones of that sub-category;
//                   built once and kept (an id whose lookup was not Done
//                   then stays out).
// Every walk covers the goal ids 0 to the provider's id bound - 1 (a kind
// split over groups may hold ids beyond its file count), and counts an id
// only when its lookup answers Done with a goal.
//
// Ownership: one GoalLists for the program (the script side holds it).
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "definitions/types/GoalDefinition.h"

namespace hlx {

using GoalIdList = std::vector<int32_t>;

// The day number of a time: whole days since 27 February 2002 (UTC), from
// the server clock offset in milliseconds and the time in seconds since 1970.
int32_t GoalDayNumber(int64_t clockOffsetMs, int64_t nowSeconds);

class GoalLists {
 public:
  // The upcoming list for a day (rebuilt only when the day changed).
  const GoalIdList& Upcoming(int32_t day, GoalDefinitionProvider& provider);
  // Rebuilds the upcoming list for the day.
  void GoalListsByDay(int32_t day, GoalDefinitionProvider& provider);
  // The goals of one category (memoised).
  const GoalIdList& GoalIdsByCategory(int32_t category, GoalDefinitionProvider& provider);
  // The goals of a category and sub-category (memoised).
  const GoalIdList& GoalListsByCategory(int32_t category, int32_t subCategory, GoalDefinitionProvider& provider);

  int32_t BuiltForDay() const { return builtForDay_; }
  size_t CategoryMemoSize() const { return byPair_.size(); }
  // The goals looked up to build lists since the last call, for the caller
  // to account for (a list built for a new key walks every goal).
  uint64_t TakeLookups() {
    const uint64_t taken = lookups_;
    lookups_ = 0;
    return taken;
  }

 private:
  uint64_t lookups_ = 0;
  GoalIdList upcoming_;
  int32_t builtForDay_ = 0;
  bool upcomingBuilt_ = false;  // day 0 is a day like any other
  std::unordered_map<int32_t, GoalIdList> byCategory_;
  std::unordered_map<int64_t, GoalIdList> byPair_;
};

// The eligibility answer of one goal for scripts: 0 disabled, 1 when no
// eligibility slot is needed, else IsEligible with a fresh memo.
// `evaluated`, when given, receives how many prerequisite goals it settled.
int32_t GoalEligibility(const GoalDefinition& goal, PlayerStateReader& state, int32_t day,
                        uint64_t* evaluated = nullptr);
// The points of every complete goal: one memo over the goal ids 0 to the id
// bound - 1, goals with points evaluated on day 0; prerequisites evaluated
// on the way count too.
int64_t GoalPointsTotal(GoalDefinitionProvider& provider, PlayerStateReader& state);

}  // namespace hlx
