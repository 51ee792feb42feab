// Owns: nothing it borrows; held by the world's location wiring (WorldLocationWiring).
// Binds: the cache, the map archive and the ground tiles to the squares' ground builds.
// Order: made with the client world's location wiring, when the world is made on its first tick.
//
// ClientGroundDefinitions: the ground tile definitions (underlays and
// overlays) a square's ground build needs, found through the client's
// ground tiles for exactly the ids the square's terrain files name.
//
// A ground build colours and shapes a tile only from the definitions its
// input carries; a tile naming a definition the input lacks is left out, so
// without this source every square's ground would be built empty. Fill reads
// the terrain files of the input's source squares (the square itself for an
// ordinary square) from the cache, collects their ids, resolves them and
// hands the files over with the definitions, so the build does not fetch
// them again. It answers false while a file or a definition is still
// loading (the world asks again next tick); a file that is absent or
// malformed leaves the input as it was, and the build then fails the square
// as it would have anyway. An id without a definition is left out.
//
// Ownership: borrows the cache, the map archive and the ground tiles, which
// outlive it (the client world's location wiring owns it). Bounds: terrain
// files are decoded by the bounded terrain decoder. Main thread only.
#pragma once

#include <cstdint>

#include "world/update/World.h"

namespace hlx {

class ArchiveSet;
struct ArchiveInfo;
class GroundTileDefinitionSource;

class ClientGroundDefinitions final : public GroundDefinitionSource {
 public:
  // Null ground tiles, cache or archive: the input goes on without definitions.
  ClientGroundDefinitions(GroundTileDefinitionSource* tiles, ArchiveSet* cache, const ArchiveInfo* mapArchive)
      : tiles_(tiles), cache_(cache), mapArchive_(mapArchive) {}
  bool FillGroundDefinitions(SceneBuildInput& input) override;

 private:
  GroundTileDefinitionSource* tiles_;
  ArchiveSet* cache_;
  const ArchiveInfo* mapArchive_;
};

}  // namespace hlx
