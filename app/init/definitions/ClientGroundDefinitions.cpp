/*
 * Gathers the underlay and overlay definitions that a square's terrain files name and puts them
 * into the build input together with the files. The work runs in stages: fetch the files, decode
 * them, merge the ids, resolve each id. A stage that is still loading ends the attempt with false,
 * and the next call starts again from the files.
 */
#include "app/init/definitions/ClientGroundDefinitions.h"

#include <set>
#include <utility>
#include <vector>

#include "cache/ArchiveSet.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/mapsquare/MapSquareSceneRequest.h"
#include "world/mapsquare/SceneBuildJob.h"
#include "world/mapsquare/TerrainFile.h"

namespace hlx {

bool ClientGroundDefinitions::FillGroundDefinitions(SceneBuildInput& input) {
  // Terrain files already in the input mean it was filled earlier, so a repeated call changes
  // nothing.
  if (tiles_ == nullptr || cache_ == nullptr || mapArchive_ == nullptr || !input.terrainFiles.empty()) return true;
  std::vector<std::vector<uint8_t>> files;
  const AssetStatus& filesStatus =
      RequestTerrainFiles(*cache_, *mapArchive_, input.squareX, input.squareY, input.sourceSquares, files);
  // An absent file: the build finds it absent too and the square stands without ground.
  if (IsFailed(filesStatus)) return true;
  if (IsPending(filesStatus)) return false;
  TerrainLevelIds underlayLevels, overlayLevels;
  for (const std::vector<uint8_t>& file : files) {
    TerrainSquare square;
    if (!DecodeTerrainFile(file.data(), file.size(), square)) return true;  // the build rejects it as well
    CollectTerrainDefinitionIds(square, underlayLevels, overlayLevels);
  }
  // The build looks a definition up by id whatever the level of its tile.
  std::set<int32_t> underlayIds, overlayIds;
  // Merging the levels resolves each id once: id 7 on levels 0 and 2 is one lookup and one
  // definition.
  for (const std::set<int32_t>& level : underlayLevels) underlayIds.insert(level.begin(), level.end());
  for (const std::set<int32_t>& level : overlayLevels) overlayIds.insert(level.begin(), level.end());
  std::vector<TerrainUnderlay> underlays;
  std::vector<TerrainOverlay> overlays;
  bool loading = false;
  for (int32_t id : underlayIds) {
    TerrainUnderlay d;
    int32_t material = -1;
    const AssetStatus& status = tiles_->FirstTile(id, d, material);
    // The loop carries on after a pending id, so a single pass asks for all of them instead of one
    // more per call.
    loading |= IsPending(status);
    if (IsDone(status)) underlays.push_back(d);
  }
  for (int32_t id : overlayIds) {
    TerrainOverlay d;
    int32_t material = -1;
    const AssetStatus& status = tiles_->SecondTile(id, d, material);
    loading |= IsPending(status);
    if (IsDone(status)) overlays.push_back(d);
  }
  if (loading) return false;
  // The input is written only here, once nothing is pending, so a false answer never leaves it
  // half filled.
  input.underlayDefinitions = std::move(underlays);
  input.overlayDefinitions = std::move(overlays);
  input.terrainFiles = std::move(files);
  return true;
}

}  // namespace hlx
