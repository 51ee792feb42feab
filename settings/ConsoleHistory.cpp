/*
 * Collects numbered lines from the newest until the first gap, then reverses them.
 */
#include "settings/ConsoleHistory.h"

#include <algorithm>

#include "settings/SettingsStore.h"

namespace hlx {

std::vector<std::string> ReadConsoleHistory(SettingsStore& store) {
  std::vector<std::string> lines;
  for (int i = 0; i < kConsoleHistoryLines; ++i) {
    std::string name = std::to_string(i);
    uint64_t length = store.GetLength(name);
    if (length == 0) break;
    // The extra byte leaves room for a terminator; the resize below trims the line to what the
    // call left in capacity.
    std::string line(static_cast<size_t>(length) + 1, '\0');
    uint64_t capacity = length + 1;
    if (!store.GetString(line.data(), capacity, name)) break;
    line.resize(static_cast<size_t>(capacity));
    lines.push_back(std::move(line));
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

}  // namespace hlx
