#include "protocol/GameState.h"

#include <algorithm>
#include <cctype>

namespace hlx {

namespace {
int64_t KeyOf(int32_t kind, int32_t key) {
  return (static_cast<int64_t>(kind) << 32) | static_cast<uint32_t>(key);
}
}  // namespace

PropertyEntry& PropertyRegistry::GetEntry(int32_t kind, int32_t key, bool* created) {
  const int64_t k = KeyOf(kind, key);
  auto it = std::lower_bound(entries.begin(), entries.end(), k,
                             [](const std::pair<int64_t, PropertyEntry>& e, int64_t v) { return e.first < v; });
  const bool fresh = it == entries.end() || it->first != k;
  if (fresh) {
    PropertyEntry entry;
    entry.sequence = nextSequence++;
    it = entries.insert(it, {k, std::move(entry)});
  }
  if (created != nullptr) *created = fresh;
  return it->second;
}

const PropertyEntry* PropertyRegistry::Find(int32_t kind, int32_t key) const {
  const int64_t k = KeyOf(kind, key);
  auto it = std::lower_bound(entries.begin(), entries.end(), k,
                             [](const std::pair<int64_t, PropertyEntry>& e, int64_t v) { return e.first < v; });
  return it != entries.end() && it->first == k ? &it->second : nullptr;
}

bool ConsoleCommandAllowed(const StringBase& command) {
  // Display-only commands; credentials, files, the environment and the
  // server address stay out of the server's reach.
  static constexpr const char* kAllowed[] = {"tele", "toggleoverlays"};
  std::string name;
  for (char c : command.View()) {
    if (c == ' ') break;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* allowed) { return name == allowed; });
}

}  // namespace hlx
