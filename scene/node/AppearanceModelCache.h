// AppearanceModelCache: the last four looks an entity appearance built one
// of its models for, each with a copy of the ModelHandle of that build, so
// that an appearance switching between a few looks reuses their models.
//
// A look is the appearance's key: its slot pairs, two per-slot byte arrays,
// one value and its replacement records (compared by value). Store keeps the
// handle for a look: a look already held only has its last-used time
// refreshed; otherwise the entry used least recently (empty entries first,
// the earlier entry on a tie) takes it. Find copies a held look's handle.
//
// The cache owns its copies of the looks and one reference per stored
// handle member. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "scene/node/ModelHandle.h"

namespace hlx {

struct AppearanceLook {
  std::vector<std::pair<uint32_t, uint32_t>> slotPairs;
  std::vector<uint8_t> valuesA;
  std::vector<uint8_t> valuesB;
  uint32_t value = 0;
  // The replacement records in a comparable form (their bytes, in order).
  std::vector<std::vector<uint8_t>> replacements;

  bool operator==(const AppearanceLook&) const = default;
};

class AppearanceModelCache {
 public:
  static constexpr size_t kEntries = 4;

  void Store(const AppearanceLook& look, const ModelHandle& handle, int64_t nowMs);
  // True on a hit: `out` receives the stored handle; the entry's last-used
  // time becomes nowMs.
  bool Find(const AppearanceLook& look, int64_t nowMs, ModelHandle& out);
  void Clear();

  int64_t LastUsed(size_t entry) const { return entries_[entry].lastUsed; }

 private:
  struct Entry {
    int64_t lastUsed = -1;
    AppearanceLook look;
    ModelHandle handle;
  };
  std::array<Entry, kEntries> entries_{};
};

}  // namespace hlx
