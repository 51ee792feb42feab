#include "app/tick/LoadingProgress.h"

namespace hlx {
namespace {

// A ratio of two counters; an empty total adds nothing rather than a NaN
// that would reach the launcher.
float Ratio(int64_t part, int64_t whole) {
  return whole > 0 ? static_cast<float>(part) / static_cast<float>(whole) : 0.0f;
}

}  // namespace

float LoadingProgress(const DefinitionLoadStatus& s) {
  float p = 0.0f;
  switch (s.loadStage) {
    case 0:
      p = 1.0f;
      break;
    case 1:
    case 2:
      if (s.expectedProviders != 0) {
        // While the providers are being made, their count is the whole story.
        return 1.0f + 10.0f * static_cast<float>(s.filledProviders) / static_cast<float>(s.expectedProviders);
      }
      p = 1.0f;
      break;
    case 3:
      p = 11.0f;
      break;
    case 4:
      p = s.bulkLoaders > 0 ? 11.0f + 34.0f * Ratio(s.bulkItemsDone, s.bulkItemsTotal) : 45.0f;
      break;
    default:
      p = 0.0f;
      break;
  }
  if (s.outstandingInitialJobs == 0) p += 30.0f * Ratio(s.decodedItems, s.expectedItems);
  return p;
}

}  // namespace hlx
