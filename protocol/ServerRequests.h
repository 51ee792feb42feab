// ServerRequests: what the server asks the client to do outside the game
// state: run one of its client scripts, and complete the developer
// console's input line.
//
// ScriptInvocation is the record the script packet builds; the application
// hands it to the script machine, which runs it with its instruction limit
// and checks. ConsoleCompletionTarget is the developer console's narrow face
// to the completion packet. The application implements both and keeps them
// alive while the decoders run; the protocol owns neither. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/TypedValue.h"

namespace hlx {

struct ScriptInvocation {
  int32_t scriptId = -1;
  std::vector<TypedValue> arguments;  // in signature order
  int64_t serial = 0;
};

class ServerScriptRunner {
 public:
  virtual ~ServerScriptRunner() = default;
  // Runs the script at once or queues it; the runner copies what it keeps.
  virtual void RunScriptInvocation(const ScriptInvocation& invocation, uint32_t instructionLimit) = 0;
};

// Opens a web address the server sent; the application checks it (scheme,
// characters, the game's own web domains) and starts its opener without a shell.
class ServerUrlTarget {
 public:
  virtual ~ServerUrlTarget() = default;
  virtual void OpenServerUrl(const std::string& url) = 0;
};

class ConsoleCompletionTarget {
 public:
  virtual ~ConsoleCompletionTarget() = default;
  virtual std::string InputText() = 0;
  // Replaces the input line's text and puts the cursor there (clamped);
  // never runs the line.
  virtual void SetInputText(const std::string& text, int32_t cursor) = 0;
  virtual void ResetInputAssist() = 0;
  virtual std::vector<std::string> CommandNames() = 0;
  virtual void ClearDescriptions() = 0;
  virtual void SetDescription(const std::string& key, const std::string& description) = 0;
  virtual void ShowCompletions(const std::vector<std::string>& entries, bool withoutPrefix) = 0;
  virtual void CloseCompletions() = 0;
  virtual bool CompletionWindowOpen() = 0;
  virtual void SetCompletionStatus(const std::string& status) = 0;
};

}  // namespace hlx
