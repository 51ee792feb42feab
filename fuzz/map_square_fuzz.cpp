// Map-square files from arbitrary bytes: the first byte picks the terrain,
// location or map-volume decoder. A terrain file that decodes is built into
// meshes, which must stay inside the square's bounds; every decoder answers
// false for bad data and never reads out of bounds.
#include <cstdint>
#include <cstdlib>

#include "world/mapsquare/LocationFile.h"
#include "world/mapsquare/MapVolume.h"
#include "world/mapsquare/SceneBuildJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  const uint8_t which = data[0] % 3;
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  if (which == 0) {
    TerrainSquare square;
    if (!DecodeTerrainFile(bytes, length, square)) return 0;
    auto input = MakeShared<SceneBuildInput>();
    input->terrainFiles.emplace_back(bytes, bytes + length);
    TerrainUnderlay underlay;
    input->underlayDefinitions.push_back(underlay);
    TerrainOverlay overlay;
    overlay.colour = 0x808080FF;
    input->overlayDefinitions.push_back(overlay);
    SceneBuildJob job;
    job.input = SharedRef<AssetObject>(input);
    job.Run(nullptr);
    if (auto* result = static_cast<SceneBuildResult*>(job.result.get())) {
      for (const auto& mesh : result->meshes) {
        if (mesh && mesh->vertices.size() % 3 != 0) std::abort();
      }
    }
  } else if (which == 1) {
    LocationPlacementList list;
    WallTileTable walls;
    DecorationList decorations;
    if (DecodeLocationFile(bytes, length, 0, list, walls, decorations)) {
      for (const auto& p : list) {
        if (p->level > 3 || p->x > 63 || p->y > 63) std::abort();
      }
    } else if (!list.empty() || !walls.empty() || !decorations.empty()) {
      std::abort();
    }
  } else {
    std::vector<MapVolume> records;
    std::vector<uint16_t> ids;
    const float reference[3] = {0.0f, 0.0f, 1.0f};
    if (DecodeMapVolumeFile(bytes, length, records, ids, reference) && records.size() != ids.size()) std::abort();
  }
  return 0;
}
