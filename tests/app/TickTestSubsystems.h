// Small working subsystems for the game tick's tests: a definition manager
// whose load counters the test sets, and a renderer whose viewport the test
// resizes. Each counts the tick's calls.
#pragma once

#include <string>

#include <map>
#include <vector>

#include "app/tick/TickSubsystems.h"

namespace hlx::test {

class TickTestDefinitions final : public TickDefinitions {
 public:
  DefinitionManager* Manager() override { return nullptr; }
  void Update() override { ++updates; }
  DefinitionLoadStatus LoadStatus() const override { return status; }
  size_t StatCount() const override { return stats.size(); }
  const void* StatEntry(size_t index) const override { return &stats[index]; }
  int32_t VariableType(int32_t id) const override {
    auto found = variableTypes.find(id);
    return found != variableTypes.end() ? found->second : -1;
  }
  bool InstallValueFormatter() override {
    ++formatterInstalls;
    return true;
  }
  int32_t LoginMusicTrack() const override { return -1; }
  std::string MissingContent() const override { return missing; }

  DefinitionLoadStatus status;
  std::string missing;
  std::vector<int> stats = std::vector<int>(3);
  std::map<int32_t, int32_t> variableTypes;
  int updates = 0;
  int formatterInstalls = 0;
};

}  // namespace hlx::test
