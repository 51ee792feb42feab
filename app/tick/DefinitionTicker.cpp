/*
 * Turns the definition manager's counters, settings records and variable definitions into the
 * plain figures and pointers the tick reads. The queries keep no copies: they ask the manager at
 * the time of the call, so answers change as loading proceeds, with 0, null or -1 standing for a
 * source that is not there. InstallValueFormatter works the other way and hooks variable
 * formatting into the manager's message templates.
 */
#include "app/tick/DefinitionTicker.h"

#include "app/tick/ValueFormatter.h"
#include "core/diag/DiagnosticSink.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "definitions/types/VariableDefinitions.h"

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

// Answers false with nothing installed while the manager has no message template provider, so the
// call can be repeated later.
bool DefinitionTicker::InstallValueFormatter() {
  MessageTemplateDefinitionProvider* templates = manager_->MessageTemplates();
  if (templates == nullptr) return false;
  // The callback captures the bare manager pointer, not this ticker, so it may run only while the
  // manager lives.
  DefinitionManager* manager = manager_.get();
  templates->valueFormatter = [manager](int32_t type, const std::vector<int32_t>& extras, int32_t value) {
    return FormatVariableValue(manager, type, extras, value);
  };
  return true;
}

size_t DefinitionTicker::StatCount() const {
  const SettingsGroup9* progressions = manager_->GetSettingsGroup9();
  return progressions != nullptr ? progressions->records.size() : 0;
}

const void* DefinitionTicker::StatEntry(size_t index) const {
  const SettingsGroup9* progressions = manager_->GetSettingsGroup9();
  // The pointer returned below goes straight into the record vector, so it must not be kept across
  // anything that rebuilds or resizes the records.
  if (progressions == nullptr || index >= progressions->records.size()) return nullptr;
  return &progressions->records[index];
}

int32_t DefinitionTicker::VariableType(int32_t variableId) const {
  // The server variable domain is domain 6 of the script machine.
  DefinitionRef<VariableDefinition> variable = manager_->FindVariable(FindVariableDomainType(kServerVariableDomain), variableId);
  // -1 covers both an unknown variable id and a definition without a value type.
  if (!variable || variable->valueType == nullptr) return -1;
  return static_cast<int32_t>(variable->valueType->Id);
}

int32_t DefinitionTicker::LoginMusicTrack() const {
  if (!noLoginMusicSaid_) {
    noLoginMusicSaid_ = true;
    DiagnosticReport(nullptr, __FILE__, __LINE__,
                     "login music not available: no definition this client decodes names the login screens' track");
  }
  return kNoLoginMusicTrack;
}

std::string DefinitionTicker::MissingContent() const {
  std::string text;
  for (uint32_t archive : manager_->MissingArchives()) {
    // Archives 2 and 12 give "2, 12"; no missing archive gives an empty string.
    if (!text.empty()) text += ", ";
    text += std::to_string(archive);
  }
  return text;
}

}  // namespace hlx
