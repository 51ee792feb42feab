// ArchiveInfo: the record of one declared archive, made at start-up by the
// cache manager's declarations and kept, unchanged but for the master-index
// values, until the manager goes. The manager owns the records; others keep
// plain pointers to them.
#pragma once

#include <cstdint>
#include <string>

#include "cache/CacheTokens.h"

namespace hlx {

inline constexpr int32_t kArchiveSlots = 58;  // archives 0 to 57

struct ArchiveInfo {
  uint32_t Id = 0;
  const PriorityLevel* Priority = &kPriorityLevels[0];  // default level of its requests
  uint32_t AuxNumber = 99;
  uint8_t InBackgroundDownload = 1;
  uint8_t AuxFlag = 0;
  const ArchiveKind* Kind = &kArchiveKinds[0];
  uint8_t Http = 0;             // groups come over HTTP instead of the VS5 connection
  uint8_t HttpValidated = 0;    // the second master index confirmed the archive
  uint8_t StoreMode = 1;        // 1 unpacked and compressed by the store, 2 the container as downloaded
  uint8_t UsePriority = 1;      // clear: definition and asset requests use level 3
  std::string Name;
  uint32_t MasterExtra = 0;     // copied from each master index
  uint32_t MasterSize = 0;

  const PriorityLevel& EffectivePriority() const { return UsePriority ? *Priority : kPriorityLevels[3]; }
};

}  // namespace hlx
