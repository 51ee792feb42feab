// ConsoleHistory: reading the developer console's history lines from its
// settings node "console", where line "0" is the most recent of at most 100.
//
// The console's ready callback calls ReadConsoleHistory and appends the lines
// it answers to its history list in that order, so line "0" ends up last.
// Stateless; main thread only like the settings store it reads.
#pragma once

#include <string>
#include <vector>

namespace hlx {

class SettingsStore;

constexpr const char* kConsoleHistoryTable = "console";
constexpr int kConsoleHistoryLines = 100;

// Lines "0", "1", ... up to "99", stopping at the first missing or empty one,
// answered oldest first.
std::vector<std::string> ReadConsoleHistory(SettingsStore& store);

}  // namespace hlx
