// The files of a map square in the map archive (archive 5): one group per
// square, id x | (y << 7), with the location placements in files 0 and 1,
// the terrain in file 5, the point lights in file 7 and the map volumes in
// file 8. RequestMapSquareFile asks the cache for one of them;
// LoadSquareFiles and LoadMapVolumes wait for a square's location or volume
// files and decode them.
//
// Answers are the cache's: Done (the bytes are copied out), Pending (ask
// again at a later call; nothing blocks), Failed (the file is not in the
// archive). Ownership: the caller's lists. Threads: whichever thread the
// cache manager serves (the world update's main thread).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cache/ArchiveInfo.h"
#include "cache/ArchiveSet.h"
#include "core/containers/SharedRef.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/MapVolume.h"

namespace hlx {

inline constexpr int32_t kMapArchiveId = 5;
inline constexpr uint32_t kMapFileLocations = 0;
inline constexpr uint32_t kMapFileMoreLocations = 1;
inline constexpr uint32_t kMapFileTerrain = 5;
inline constexpr uint32_t kMapFileEnvironment = 6;
inline constexpr uint32_t kMapFileVolumes = 8;

inline int32_t MapSquareGroup(int32_t x, int32_t y) { return x | (y << 7); }

const AssetStatus& RequestMapSquareFile(ArchiveSet& cache, const ArchiveInfo& archive, int32_t x, int32_t y,
                                        uint32_t file, std::vector<uint8_t>& out);

// The terrain files of a ground's source squares, in their order (the square
// (x, y) itself when the list is empty): Failed when one is absent, Pending
// while one still loads, else Done with every file in out.
const AssetStatus& RequestTerrainFiles(ArchiveSet& cache, const ArchiveInfo& archive, int32_t x, int32_t y,
                                       const std::vector<std::pair<int32_t, int32_t>>& sources,
                                       std::vector<std::vector<uint8_t>>& out);

// Both location files of a square: Pending while either is pending, else
// Done with `list` replaced by their placements (an absent or malformed file
// contributes nothing).
const AssetStatus& LoadSquareFiles(LocationPlacementList& list, WallTileTable& walls, DecorationList& decorations,
                                   ArchiveSet& cache, const ArchiveInfo& archive, int32_t x, int32_t y);

// A square's map volumes appended to `records` and `ids`: true once known
// (decoded, or the file is absent or malformed: no volumes), false while pending.
bool LoadMapVolumes(std::vector<MapVolume>& records, std::vector<uint16_t>& ids, ArchiveSet& cache,
                    const ArchiveInfo& archive, int32_t x, int32_t y, const float referenceDirection[3]);

// The environment record of square (x, y): the decoded file 6 of its group;
// the shared default record when the square has none (or its file does not
// decode); an empty reference while the file is pending.
SharedRef<EnvironmentRecord> GetMapSquareEnvironment(ArchiveSet& cache, const ArchiveInfo& archive, int32_t x,
                                                     int32_t y);

}  // namespace hlx
