/*
 * Turns a name hash into a group id by searching the archive's current reference table in a
 * callback run by the cache manager, then maps the outcome to a status.
 */
#include "interface/CacheTriggerNames.h"

#include "cache/CacheManager.h"
#include "cache/ReferenceTable.h"

namespace hlx {

bool CacheTriggerNames::FindInTable(const ReferenceTable& table, uint32_t hash, uint32_t& group) {
  return table.FindNamedGroup(hash, group);
}

InterfaceStatus CacheTriggerNames::FindGroupByName(int32_t name, int32_t& groupId) {
  if (cache_ == nullptr) return InterfaceStatus::Failed;
  const ArchiveInfo* archive = cache_->Archive(archive_);
  if (archive == nullptr) return InterfaceStatus::Failed;
  bool found = false;
  uint32_t group = 0;
  const bool loaded = cache_->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
    found = FindInTable(table, static_cast<uint32_t>(name), group);
  });
  if (!loaded) return InterfaceStatus::Pending;
  // An id above 0x7FFFFFFF would not fit the signed result, so it counts as a failure.
  if (!found || group > 0x7FFFFFFFu) return InterfaceStatus::Failed;
  groupId = static_cast<int32_t>(group);
  return InterfaceStatus::Ready;
}

}  // namespace hlx
