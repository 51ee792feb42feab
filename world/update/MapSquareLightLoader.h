// MapSquareLightLoader: the point lights of one map square for the world
// update: decoded from the square's light file (file 7 of its group in the
// map archive), or, for a region square, taken chunk by chunk from the
// light files of its source squares, moved and rotated into place; then
// lifted onto the ground.
//
// A loader serves one attempt of the world update and owns its source lists
// and result (shared references to pooled PointLight records). Files that
// wait answer Pending and are asked for again on the next Build; nothing
// blocks. A malformed file fails whole and gives no lights; a count, a
// radius and spans read from the file are bounded by the file's length and
// the footprint. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/ArchiveInfo.h"
#include "cache/ArchiveSet.h"
#include "core/buffer/ByteBuffer.h"
#include "core/containers/SharedRef.h"
#include "world/update/MapRegionLayout.h"
#include "world/update/PointLight.h"

namespace hlx {

inline constexpr uint32_t kMapFileLights = 7;

// Ground heights of the loaded world: true with the height at a world point
// of a level when it is known (the ground there is built), false otherwise.
class GroundHeightQuery {
 public:
  virtual ~GroundHeightQuery() = default;
  virtual bool GroundHeightAt(int32_t level, int32_t worldX, int32_t worldZ, int32_t& height) const = 0;
};

class MapSquareLightLoader {
 public:
  MapSquareLightLoader(int32_t squareX, int32_t squareY, SharedRef<MapRegionLayout> layout);

  // The light file of square (x, y) into `list`: Done, Pending (list
  // untouched) or Failed (list emptied).
  static const AssetStatus& LoadFile(PointLightList& list, ArchiveSet& cache, const ArchiveInfo& archive,
                                     int32_t x, int32_t y);
  // The lights of a light file's bytes; false (and `list` emptied) when the file is malformed.
  static bool DecodeFile(PointLightList& list, const uint8_t* bytes, size_t size);
  // 1 once `result` holds the square's lights, 0 while a file is pending.
  int32_t Build(ArchiveSet& cache, const ArchiveInfo& archive, const GroundHeightQuery& ground);
  // The copy steps of Build after the files are in (region or ordinary square).
  void Assemble();
  // Lifts every light of the result onto the ground of its tile corner.
  void LiftOntoGround(const GroundHeightQuery& ground);

  int32_t squareX;
  int32_t squareY;
  SharedRef<MapRegionLayout> layout;
  std::vector<PointLightList> sourceLists;
  PointLightList result;
};

}  // namespace hlx
