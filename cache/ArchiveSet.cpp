/*
 * Puts a readiness gate in front of the manager's file requests: a status other than done goes
 * straight back to the caller, with output untouched and no file asked for.
 */
#include "cache/ArchiveSet.h"

namespace hlx {

const AssetStatus& ArchiveSet::RequestGroup(SharedByteArray& output, const ArchiveInfo& archive, int32_t group,
                                            uint32_t file, const PriorityLevel& level, bool urgent) {
  const AssetStatus& ready = manager_.IsArchiveReady(archive);
  if (!IsDone(ready)) return ready;
  return manager_.RequestFile(output, archive, group, file, level, urgent, false, false);
}

const AssetStatus& ArchiveSet::RequestFile(SharedByteArray& output, const ArchiveInfo& archive, int32_t group,
                                           const PriorityLevel& level, bool releaseAfter, bool wait) {
  const AssetStatus& ready = manager_.IsArchiveReady(archive);
  if (!IsDone(ready)) return ready;
  // File 0 and urgency are fixed here, while RequestGroup takes both from its caller and passes
  // false for the last two arguments.
  return manager_.RequestFile(output, archive, group, 0, level, true, releaseAfter, wait);
}

const AssetStatus& ArchiveSet::FileExists(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level,
                                          bool urgent) {
  // This goes to the manager without the readiness gate.
  return manager_.HasFile(archive, group, 0, level, urgent);
}

}  // namespace hlx
