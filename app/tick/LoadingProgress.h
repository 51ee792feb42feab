// LoadingProgress: how far the definitions have loaded, as the launcher's
// progress bar shows it.
//
// DefinitionLoadStatus is the snapshot of the definition manager's counters
// that the game tick reads once per tick; LoadingProgress turns it into the
// client's own share of the bar, 0 to 75 (the launcher adds 25 for itself).
// Plain values, no ownership, any thread.
#pragma once

#include <cstdint>

namespace hlx {

struct DefinitionLoadStatus {
  int32_t loadStage = 0;            // 0 to 4
  int32_t expectedProviders = 0;    // E
  int32_t filledProviders = 0;      // F: filled slots of the provider table
  int32_t bulkLoaders = 0;          // bulk loaders still working
  int64_t bulkItemsDone = 0;        // D, over all bulk loaders
  int64_t bulkItemsTotal = 0;       // T
  int32_t outstandingInitialJobs = 0;
  int32_t decodedItems = 0;         // d, kept by the initial decode jobs
  int32_t expectedItems = 0;        // n
};

// The loading-progress share of the definitions (see the tick).
float LoadingProgress(const DefinitionLoadStatus& status);

// What the launcher is sent: the share plus its own 25.
inline constexpr float kLauncherProgressBase = 25.0f;
inline constexpr int32_t kMaxProviderSlots = 86;

}  // namespace hlx
