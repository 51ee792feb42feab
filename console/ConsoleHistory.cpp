/*
 * Walks the entries by prefix while the typed line waits in the stash. The first Older step takes
 * the typed text as the prefix and swaps the line away; Newer past the newest match, or Cancel,
 * swaps it back. A browse index of 0 or more means the stash holds the typed line, so the two must
 * change together.
 */
#include "console/ConsoleHistory.h"

#include <algorithm>
#include <cctype>

namespace hlx {

bool ConsoleHistory::Matches(const std::string& entry) const {
  if (entry.size() < searchPrefix.size()) return false;
  for (size_t i = 0; i < searchPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(entry[i])) != std::tolower(static_cast<unsigned char>(searchPrefix[i])))
      return false;
  }
  return true;
}

// The index must lie in 0 .. entries.size() - 1, as Newest does not check it.
void ConsoleHistory::Recall(ConsoleInputLine& line, int32_t index) {
  browseIndex = index;
  line.text = Newest(index);
  line.anchor = -1;
  line.shiftSelecting = false;
  line.cursor = static_cast<int32_t>(line.text.size());
}

void ConsoleHistory::Older(ConsoleInputLine& line) {
  const bool started = browseIndex < 0;
  if (started) {
    searchPrefix = line.text;
    // Recall overwrites the line, so the typed one has to be parked first.
    line.Swap(stash);
  }
  const int32_t count = static_cast<int32_t>(entries.size());
  if (searchPrefix.empty()) {
    matchedPrefixLength = 0;
    if (browseIndex < count - 1) Recall(line, browseIndex + 1);
    return;
  }
  for (int32_t i = browseIndex + 1; i < count; ++i) {
    if (Matches(Newest(i))) {
      matchedPrefixLength = static_cast<int32_t>(searchPrefix.size());
      Recall(line, i);
      return;
    }
  }
  // Nothing matched, so this undoes the swap above; browseIndex is still -1.
  if (started) line.Swap(stash);
}

void ConsoleHistory::Newer(ConsoleInputLine& line) {
  if (browseIndex < 0) return;
  if (browseIndex == 0) {
    browseIndex = -1;
    line.Swap(stash);
    return;
  }
  if (searchPrefix.empty()) {
    matchedPrefixLength = 0;
    Recall(line, browseIndex - 1);
    return;
  }
  for (int32_t i = browseIndex - 1; i >= 0; --i) {
    if (Matches(Newest(i))) {
      matchedPrefixLength = static_cast<int32_t>(searchPrefix.size());
      Recall(line, i);
      return;
    }
  }
  browseIndex = -1;
  line.Swap(stash);
}

void ConsoleHistory::Cancel(ConsoleInputLine& line) {
  line.Clear();
  // The line just cleared goes into the stash and the typed one returns.
  if (browseIndex >= 0) line.Swap(stash);
  searchPrefix.clear();
  browseIndex = -1;
}

void ConsoleHistory::Reset() {
  stash.Clear();
  searchPrefix.clear();
  browseIndex = -1;
}

void ConsoleHistory::Add(const std::string& line) {
  auto it = std::find(entries.begin(), entries.end(), line);
  if (it != entries.end()) entries.erase(it);
  entries.push_back(line);
  browseIndex = -1;
}

}  // namespace hlx
