// DefinitionTicker: the game tick's view of the definition manager. It owns
// the manager (made by the boot's definition-manager stage) and turns its
// counters into the loading figures the tick shows.
//
// The stat list, the variable kinds and the value formatter belong to
// definition kinds that are not built yet: their calls answer "none" (no
// entries, -1, false), which the tick treats as absent. Main thread only.
#pragma once

#include <memory>

#include "app/tick/TickSubsystems.h"
#include "definitions/DefinitionManager.h"

namespace hlx {

class DefinitionTicker final : public TickDefinitions {
 public:
  explicit DefinitionTicker(CacheManager& cache) : manager_(std::make_unique<DefinitionManager>(cache)) {}

  void Update() override { manager_->Update(); }
  DefinitionLoadStatus LoadStatus() const override;
  size_t StatCount() const override { return 0; }
  const void* StatEntry(size_t) const override { return nullptr; }
  int32_t VariableType(int32_t) const override { return -1; }
  bool InstallValueFormatter() override { return false; }
  int32_t LoginMusicTrack() const override { return -1; }
  std::string MissingContent() const override;

  DefinitionManager& Manager() { return *manager_; }

 private:
  std::unique_ptr<DefinitionManager> manager_;
};

}  // namespace hlx
