/*
 * Queues value changes with a due time and hands them to the value table one at a time. The values
 * are held per id, apart from the queue, so scheduling an id again replaces the value its earlier
 * entries will apply.
 */
#include "app/client/ScheduledVariables.h"

namespace hlx {

void ScheduledVariables::Schedule(int32_t id, const VariableValue& value, int64_t due, bool apply) {
  scheduledValues[id] = value;
  schedule.push_back(Entry{id, due, apply});
}

int32_t ScheduledVariables::NextDueChange(int64_t nowMs, const IsLoaded& isLoaded) {
  std::vector<size_t> noted;
  int32_t applied = -1;
  for (size_t i = 0; i < schedule.size(); ++i) {
    const Entry& entry = schedule[i];
    // An entry due exactly at nowMs still waits for a later call.
    if (!isLoaded(entry.id) || entry.due >= nowMs) continue;
    noted.push_back(i);
    if (entry.apply) {
      auto found = scheduledValues.find(entry.id);
      if (found != scheduledValues.end()) PutValue(entry.id, found->second);
      lastApplied = -1;
      applied = entry.id;
      break;
    }
  }
  // Erasing from the back keeps the remaining noted indices valid.
  for (auto it = noted.rbegin(); it != noted.rend(); ++it) schedule.erase(schedule.begin() + static_cast<ptrdiff_t>(*it));
  return applied;
}

void ScheduledVariables::ClearValues() {
  ClientVariableStore::ClearValues();
  scheduledValues.clear();
  schedule.clear();
  lastApplied = -1;
}

}  // namespace hlx
