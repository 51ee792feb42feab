// CacheTokens: the process-wide status, priority and archive-kind objects the
// cache answers with and is asked with. Each is one constant object made
// before the entry point and compared by identity (its address), never by
// value; the value is for indexing tables and for the wire.
//
// A small working piece of the start-up tables, kept here until static
// initialisation owns the full set of tokens.
#pragma once

#include <cstdint>

namespace hlx {

struct AssetStatus {
  int32_t value;
};
inline constexpr AssetStatus kAssetFailed{0};
inline constexpr AssetStatus kAssetPending{1};
inline constexpr AssetStatus kAssetDone{2};

inline bool IsDone(const AssetStatus& status) { return &status == &kAssetDone; }
inline bool IsPending(const AssetStatus& status) { return &status == &kAssetPending; }
inline bool IsFailed(const AssetStatus& status) { return &status == &kAssetFailed; }

// Request urgency: 0 is the most urgent; the value indexes per-level counters.
struct PriorityLevel {
  int32_t value;
};
inline constexpr PriorityLevel kPriorityLevels[4] = {{0}, {1}, {2}, {3}};
inline constexpr int32_t kPriorityLevelCount = 4;
inline const PriorityLevel& PriorityLevelOf(int32_t value) { return kPriorityLevels[value & 3]; }

// What an archive holds: 0 ordinary data, 2 S3TC textures, 3 PNG image sets
// (converted on arrival), 4 ETC2 textures; 1 is not used.
struct ArchiveKind {
  int32_t value;
};
inline constexpr ArchiveKind kArchiveKinds[5] = {{0}, {1}, {2}, {3}, {4}};
inline const ArchiveKind& ArchiveKindOf(int32_t value) { return kArchiveKinds[value >= 0 && value < 5 ? value : 0]; }

}  // namespace hlx
