// ClientBootRecord: where the staged boot stands, one of the parts the client
// application is made of.
//
// Holds the stage the boot waits at, every percentage it reported and what
// the cache and definition reports last printed, so that a report is only
// repeated when it says something new. Plain values: the staged boot and the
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
};

}  // namespace hlx
