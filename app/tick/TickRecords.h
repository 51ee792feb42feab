// TickRecords: the small bookkeeping records the game tick keeps up to date
// every tick: the change tracker (rings of recently changed variable and stat
// ids), the countdown, the timed record and timed updater lists and the stat
// table built once the definitions are loaded.
//
// The application owns one of each (created with it); they are plain values
// without locks. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hlx {

class ChangeTracker {
 public:
  static constexpr uint32_t kRingSize = 64;

  void AddVariable(int32_t id) { variableIds[variableCounter++ & (kRingSize - 1)] = id; }
  void AddStat(int32_t id) { statIds[statCounter++ & (kRingSize - 1)] = id; }

  std::array<int32_t, kRingSize> variableIds{};
  uint32_t variableCounter = 0;  // low 6 bits index the next slot
  std::array<int32_t, kRingSize> statIds{};
  uint32_t statCounter = 0;
  uint32_t tickStamp = 0;
  uint32_t secondTickStamp = 0;
};

struct TickCountdown {
  int32_t count = 0;
};

struct TimedRecord {
  uint32_t tick = 0;
  std::string text;
};
using TimedRecordList = std::vector<TimedRecord>;

// An updater is called every tick with (now in ms, the list it is in); it
// must not add to or remove from the list while it runs.
struct TimedUpdaterList {
  std::vector<std::function<void(int64_t, TimedUpdaterList&)>> entries;
};

// A stat's detail record; in use when valid is set and marker is not -1.
struct StatDetailRecord {
  uint8_t valid = 0;
  int32_t marker = -1;
  int32_t value = 0;
};

struct StatRecord {
  const void* definition = nullptr;  // the definition manager's stat entry
  uint8_t tenths = 0;                // values kept in tenths
  int32_t experience = 0;
  int32_t level = 1;
  int32_t currentLevel = 1;
  StatDetailRecord detail;
};

// The level a task's stat requirement reads: the stat's level, capped by the
// detail value while the detail record is in use and the local player's
// stat-cap flag is clear. Goal requirements read the plain level.
inline int32_t TaskRequirementLevel(const StatRecord& record, uint8_t statCapFlag) {
  const bool inUse = record.detail.valid != 0 && record.detail.marker != -1;
  if (statCapFlag != 0 || !inUse) return record.level;
  return record.detail.value < record.level ? record.detail.value : record.level;
}
using StatTable = std::vector<StatRecord>;

}  // namespace hlx
