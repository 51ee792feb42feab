// StartupRecord: the identity of this client that many subsystems read --
// its name, server environment, game and display language and a few values
// the launcher hands over. The staged boot makes one per boot attempt from
// the launcher parameters and the application owns it; the environment,
// game and language members point into the constant tables of
// LanguageTables and own nothing. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/boot/LanguageTables.h"
#include "app/boot/LauncherParameters.h"

namespace hlx {

struct StartupRecord {
  static constexpr const char* kClientName = "client";
  static constexpr int32_t kLocalEnvironment = 4;               // the environment token of local servers
  static constexpr int32_t kLocalClientInformation = 234753;    // what a local client reports about itself
  static constexpr int32_t kDefaultNumber = 4096;
  static constexpr int32_t kFirstTextParameter = 40;
  static constexpr int32_t kThirdTextParameter = 9;

  std::string clientName = kClientName;
  int32_t clientInformation = 0;                       // 234753 in the local environment
  const ServerEnvironment* environment = nullptr;
  const GameInfo* game = nullptr;
  const DisplayLanguage* language = nullptr;
  std::string firstText;                               // launcher parameter 40
  std::string secondText;                              // launcher parameter 40 again
  std::string thirdText;                               // launcher parameter 9
  int32_t number = kDefaultNumber;
  bool firstFlag = false;
  bool secondFlag = false;

  static StartupRecord FromParameters(const LauncherParameters& parameters) {
    StartupRecord record;
    record.environment = parameters.Environment();
    record.game = parameters.Game();
    record.language = parameters.Language();
    record.firstText = parameters.Text(kFirstTextParameter);
    record.secondText = parameters.Text(kFirstTextParameter);
    record.thirdText = parameters.Text(kThirdTextParameter);
    return record;
  }
  bool IsLocal() const { return environment == &kServerEnvironments[kLocalEnvironment]; }
};

}  // namespace hlx
