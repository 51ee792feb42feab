// ScheduledVariables: the application's store of the domain-0 variables (the
// player's), which besides the client-variable store's value table keeps the
// value changes the server schedules for later: a table of scheduled values
// and the schedule of (variable, due time, apply flag) entries that the game
// tick drains with NextDueChange. A due change goes straight into the value
// table (nothing persisted, nothing recorded for the server: the server
// decided it).
//
// The client init owns the store; it owns its tables and schedule. Whether
// a variable's definition is loaded is asked of the definitions through the
// predicate the tick passes. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "app/client/ClientVariableStore.h"

namespace hlx {

class ScheduledVariables final : public ClientVariableStore {
 public:
  struct Entry {
    int32_t id;
    int64_t due;  // steady-clock ms
    bool apply;
  };
  using IsLoaded = std::function<bool(int32_t id)>;

  void Schedule(int32_t id, const VariableValue& value, int64_t due, bool apply);
  // Applies the first due entry whose definition is loaded and whose apply
  // flag is set, and answers its id; removes every due, loaded entry up to
  // it. -1 when none was applied.
  int32_t NextDueChange(int64_t nowMs, const IsLoaded& isLoaded);
  // Empties the value table, the scheduled values and the schedule.
  void ClearValues() override;

  std::unordered_map<int32_t, VariableValue> scheduledValues;
  std::vector<Entry> schedule;
  int32_t lastApplied = 0;
};

}  // namespace hlx
