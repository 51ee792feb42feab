// ClientBootRecord: where the staged boot stands, one of the parts the client
// application is made of.
//
// Holds the stage the boot waits at, every percentage it reported and what
// the cache and definition reports last printed, so that a report is only
// repeated when it says something new. Plain values: the staged boot and the
// tick write them, the loading frame reads them. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

struct ClientBootRecord {
  static constexpr int64_t kCacheReportSpacingMs = 1000;
  int32_t bootWaitStage = 0;        // the stage the boot waits at; 0 when it is not waiting
  std::vector<float> bootProgress;  // every percentage reported, in order
  int64_t lastCacheReportMs = -kCacheReportSpacingMs;
  int32_t lastCachePercent = -1;
  int32_t lastDefinitionStage = -1;
};

}  // namespace hlx
