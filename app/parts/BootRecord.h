// ClientBootRecord: where the staged boot and the shutdown stand, one of the
// parts the client application is made of.
//
// Holds the stage the boot waits at, every percentage it reported and what
// the cache and definition reports last printed, so that a report is only
// repeated when it says something new; and the halves the shutdown ran and
// the launcher phases it reached. Plain values: the staged boot and the
// tick write them, the loading frame reads them. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

struct ClientBootRecord {
  static constexpr int64_t kCacheReportSpacingMs = 1000;
  std::string bootWaitStage;        // the name of the stage the boot waits at; empty when it is not waiting
  std::vector<float> bootProgress;  // every percentage reported, in order
  int64_t lastCacheReportMs = -kCacheReportSpacingMs;
  int32_t lastCachePercent = -1;
  int32_t lastDefinitionStage = -1;
  int32_t lastShutdownPhase = -1;       // the last launcher phase the shutdown reached; -1 before it
  std::vector<uint8_t> shutdownPhases;  // every launcher phase told, in order
  std::vector<std::string> takenDown;   // the shutdown's halves, in order ("stop cache", "release cache")
};

}  // namespace hlx
