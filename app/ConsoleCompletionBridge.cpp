/*
 * Applies completion answers to the developer console's own input line, command registry and
 * Matches label.
 */
#include "app/ConsoleCompletionBridge.h"

#include <algorithm>

#include "console/DebugWidgets.h"

namespace hlx {

void ConsoleCompletionBridge::SetInputText(const std::string& text, int32_t cursor) {
  console_.input.SetText(text);
  // Must follow SetText, because the limit is the length of the text now held: cursor 99 in a
  // five-character text becomes 5.
  console_.input.cursor = std::clamp<int32_t>(cursor, 0, static_cast<int32_t>(console_.input.text.size()));
}

std::vector<std::string> ConsoleCompletionBridge::CommandNames() {
  std::vector<std::string> names;
  names.reserve(console_.registry.entries.size());
  for (const ConsoleCommand& command : console_.registry.entries) names.push_back(command.name);
  return names;
}

void ConsoleCompletionBridge::SetCompletionStatus(const std::string& status) {
  if (console_.matchesLabel) console_.matchesLabel->label = status;
}

}  // namespace hlx
