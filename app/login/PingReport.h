// PingReport: in game, every 30 seconds the client measures its round trip
// to the game server and tells the server the time and its frame rate.
//
// It keeps the next report time and whether a report is pending; it owns
// nothing else. The ping service and the game connection are the caller's.
// Main thread only; the ping service's table is read under its own mutex.
#pragma once

#include <cstdint>

namespace hlx {

class Connection;
class PingService;

class PingReport {
 public:
  static constexpr int64_t kIntervalMs = 30000;

  // One step per tick in client state 30.
  void Update(int64_t nowMs, PingService* service, Connection* game, int32_t averageFps);

  int64_t nextReportMs = 0;
  bool pending = false;
};

}  // namespace hlx
