// AppearanceModelCache: the last four looks an entity appearance built one
// of its models for, each with a copy of the ModelHandle of that build, so
// that an appearance switching between a few looks reuses their models.
//
// A look is the appearance's key: its slot pairs, two per-slot byte arrays,
// one value and its replacement records (compared by their contents, not by
// object: looks decoded separately hold records of their own). Store keeps
// the handle for a look: a look already held only has its last-used time
// refreshed and keeps its first handle, unless that build failed; otherwise
// the entry used least recently (empty entries first, the earlier entry on a
// tie) takes it. A displaced entry's build that still runs is cancelled: no
// one else waits for it. Find copies a held look's handle.
//
// The cache owns its copies of the looks and one reference per stored
// handle member. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scene/node/ModelHandle.h"

namespace hlx {

struct AppearanceSlotOverride;

struct AppearanceLook {
  std::vector<std::pair<int32_t, int32_t>> slotPairs;
  std::vector<uint8_t> valuesA;
  std::vector<uint8_t> valuesB;
  uint32_t value = 0;
  std::vector<std::shared_ptr<const AppearanceSlotOverride>> replacements;  // null: none for the slot

  bool operator==(const AppearanceLook& other) const;
};

class AppearanceModelCache {
 public:
  static constexpr size_t kEntries = 4;

  void Store(const AppearanceLook& look, const ModelHandle& handle, int64_t nowMs);
  // True on a hit: `out` receives the stored handle; the entry's last-used
  // time becomes nowMs.
  bool Find(const AppearanceLook& look, int64_t nowMs, ModelHandle& out);
  // Empties every entry (their builds are released, not cancelled); the
  // looks' lists keep their room.
  void Clear();
  // Cancels every build still running for a held look.
  void CancelBuilds();

  int64_t LastUsed(size_t entry) const { return entries_[entry].lastUsed; }
  // How many entries hold a look.
  size_t Used() const;

 private:
  struct Entry {
    int64_t lastUsed = -1;
    AppearanceLook look;
    ModelHandle handle;
  };
  std::array<Entry, kEntries> entries_{};
};

}  // namespace hlx
