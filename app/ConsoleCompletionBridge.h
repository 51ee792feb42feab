// ConsoleCompletionBridge: the developer console as the target of the
// server's completion answers.
//
// It edits the console's input line, descriptions and Matches canvas; it
// never submits the line, so a server answer cannot run a command. Owned by
// the ClientConsole, which outlives it and registers it with the protocol's
// game state. Main thread only.
#pragma once

#include "console/DeveloperConsole.h"
#include "protocol/ServerRequests.h"

namespace hlx {

class ConsoleCompletionBridge final : public ConsoleCompletionTarget {
 public:
  explicit ConsoleCompletionBridge(DeveloperConsole& console) : console_(console) {}

  std::string InputText() override { return console_.input.text; }
  void SetInputText(const std::string& text, int32_t cursor) override;
  void ResetInputAssist() override { console_.completionActive = false; }
  std::vector<std::string> CommandNames() override;
  void ClearDescriptions() override { console_.descriptions.clear(); }
  void SetDescription(const std::string& key, const std::string& description) override {
    console_.descriptions[key] = description;
  }
  void ShowCompletions(const std::vector<std::string>& entries, bool withoutPrefix) override {
    console_.ShowMatches(entries, withoutPrefix);
  }
  void CloseCompletions() override { console_.CloseMatches(); }
  bool CompletionWindowOpen() override { return console_.matches != nullptr && console_.matchesLabel != nullptr; }
  void SetCompletionStatus(const std::string& status) override;

 private:
  DeveloperConsole& console_;
};

}  // namespace hlx
