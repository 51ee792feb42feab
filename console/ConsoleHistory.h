// ConsoleHistory: the developer console's list of executed lines and the
// state of browsing it with Up and Down, filtered by the text typed before
// browsing started (compared without case).
//
// Owned by the console. The entries are kept oldest first; browse index i
// names the i-th newest entry, -1 when not browsing. While browsing, the line
// typed before is kept in the stash and comes back when browsing ends.
// Saving and loading go through the console's settings node. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/ConsoleInputLine.h"

namespace hlx {

class ConsoleHistory {
 public:
  void Older(ConsoleInputLine& line);
  void Newer(ConsoleInputLine& line);
  void Recall(ConsoleInputLine& line, int32_t index);
  void Cancel(ConsoleInputLine& line);
  // Browsing ends without touching the line: stash emptied, no prefix.
  void Reset();
  // An executed line: an equal entry leaves, the line becomes the newest.
  void Add(const std::string& line);
  bool Browsing() const { return browseIndex >= 0; }

  ConsoleInputLine stash;
  std::string searchPrefix;
  std::vector<std::string> entries;  // oldest first
  int32_t browseIndex = -1;
  int32_t matchedPrefixLength = 0;   // leading characters of the recalled entry that matched

 private:
  bool Matches(const std::string& entry) const;
  const std::string& Newest(int32_t index) const { return entries[entries.size() - 1 - static_cast<size_t>(index)]; }
};

}  // namespace hlx
