// CacheTriggerNames: the trigger scripts' names looked up in the scripts
// archive's reference table. A trigger name is the 32-bit name hash a group
// of that archive carries; the group id is the script id.
//
// Pending while the archive's table is not loaded yet; Failed when the
// client has no such archive, the table holds no names or no group has the
// name. Of several groups with one name the first in the table's order wins.
//
// Ownership: the cache manager is the owner's (null: every lookup fails).
// Main thread only; the table is read under the manager's lock.
#pragma once

#include <cstdint>

#include "interface/HookScripts.h"

namespace hlx {

class CacheManager;
class ReferenceTable;

class CacheTriggerNames final : public TriggerScriptNames {
 public:
  static constexpr int32_t kScriptsArchive = 12;

  CacheTriggerNames(CacheManager* cache, int32_t archiveId = kScriptsArchive) : cache_(cache), archive_(archiveId) {}
  InterfaceStatus FindGroupByName(int32_t name, int32_t& groupId) override;

  // The group named `hash` in a loaded table.
  static bool FindInTable(const ReferenceTable& table, uint32_t hash, uint32_t& group);

 private:
  CacheManager* cache_;
  int32_t archive_;
};

}  // namespace hlx
