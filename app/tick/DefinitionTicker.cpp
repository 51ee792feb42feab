#include "app/tick/DefinitionTicker.h"

namespace hlx {

DefinitionLoadStatus DefinitionTicker::LoadStatus() const {
  const DefinitionManager& m = *manager_;
  DefinitionLoadStatus status;
  // Ready for the tick only once every store is prepared, as leaving the
  // first client state needs.
  status.loadStage = static_cast<int32_t>(m.Ready() && m.LoadingListSize() != 0 ? 3 : m.State());
  status.expectedProviders = m.ExpectedProviderCount();
  status.filledProviders = m.ProviderCount();
  status.bulkLoaders = static_cast<int32_t>(m.LoaderCount());
  status.bulkItemsDone = m.Loaders().stepsDone;
  status.bulkItemsTotal = m.Loaders().stepsTotal;
  status.outstandingInitialJobs = 0;  // the stores prepare on the main thread, in the update
  status.decodedItems = static_cast<int32_t>(m.ProgressDone());
  status.expectedItems = static_cast<int32_t>(m.ProgressTotal());
  return status;
}

std::string DefinitionTicker::MissingContent() const {
  std::string text;
  for (uint32_t archive : manager_->MissingArchives()) {
    if (!text.empty()) text += ", ";
    text += std::to_string(archive);
  }
  return text;
}

}  // namespace hlx
