// DefinitionTicker: the game tick's view of the definition manager. It owns
// the manager (made by the boot's definition-manager stage) and turns its
// counters into the loading figures the tick shows.
//
// The stat list is the progression records of the settings archive (one per
// stat, at its stat number); the variable type of a server variable is the
// value type its definition in the server domain's kind names. Main thread
// only.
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
  // Empty until the settings archive's progression group has decoded.
  size_t StatCount() const override;
  // The progression record of a stat (a SettingsGroup9::Progression).
  const void* StatEntry(size_t index) const override;
  int32_t VariableType(int32_t variableId) const override;
  // Installs FormatVariableValue on the message templates' provider.
  bool InstallValueFormatter() override;
  // Neither the settings archive nor any definition kind this client decodes
  // names a login music track, so the login screens play none: the answer
  // is kNoLoginMusicTrack, said once.
  static constexpr int32_t kNoLoginMusicTrack = -1;
  int32_t LoginMusicTrack() const override;
  std::string MissingContent() const override;

  // The script machine's domain of the server-decided variables.
  static constexpr uint32_t kServerVariableDomain = 6;

  DefinitionManager* Manager() override { return manager_.get(); }

 private:
  std::unique_ptr<DefinitionManager> manager_;
  mutable bool noLoginMusicSaid_ = false;
};

}  // namespace hlx
