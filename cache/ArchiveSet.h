// ArchiveSet: the file requests the loaders make (definitions, scripts,
// interfaces, models, textures, sounds, map squares): a readiness test of the
// archive, then the cache manager's file request. The set refers to the
// manager it is given and owns nothing; it may be used from any thread the
// manager serves.
#pragma once

#include <cstdint>

#include "cache/CacheManager.h"

namespace hlx {

class ArchiveSet {
 public:
  explicit ArchiveSet(CacheManager& manager) : manager_(manager) {}

  // File `file` of a group; not urgent for the download unless asked.
  const AssetStatus& RequestGroup(SharedByteArray& output, const ArchiveInfo& archive, int32_t group, uint32_t file,
                                  const PriorityLevel& level, bool urgent);
  // File 0 of a group (the whole group when it holds one file), urgent.
  const AssetStatus& RequestFile(SharedByteArray& output, const ArchiveInfo& archive, int32_t group,
                                 const PriorityLevel& level, bool releaseAfter, bool wait);
  const AssetStatus& FileExists(const ArchiveInfo& archive, int32_t group, const PriorityLevel& level, bool urgent);

 private:
  CacheManager& manager_;
};

}  // namespace hlx
