// ClientTickState: the game state the game tick keeps, one of the parts the
// client application is made of.
//
// Owns the stat table (built once the definitions are loaded), the change
// tracker, the friend notices, the countdown, the timed record and updater
// lists, the two 500-tick caches and the tick's flags: whether the value
// formatter is installed, whether the window had the focus last tick, and
// the two client flags the server variables of types 5 and 6 set. Made with
// the application (the stat table and the caches later, by the client
// init and the tick); plain values without locks. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/tick/AgeSweptCache.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/TickRecords.h"

namespace hlx {

struct ClientTickState {
  std::unique_ptr<StatTable> statTable;
  ChangeTracker changeTracker;
  FriendNotices friendNotices;
  TickCountdown countdown;
  TimedRecordList timedRecords;
  TimedUpdaterList timedUpdaters;
  std::array<std::unique_ptr<AgeSweptCache<int64_t, void>>, 2> tickCaches;  // the two 500-tick caches
  bool valueFormatterInstalled = false;
  bool focusedLastTick = false;
  bool clientFlags[2] = {false, false};  // from server variables of types 5 and 6; read by the interfaces
};

}  // namespace hlx
