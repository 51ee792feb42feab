/*
 * Fetches single files of a map square's archive group and hands them on as raw bytes or decoded
 * records. RequestMapSquareFile is the one way into the archive, and the other functions differ in
 * how they treat its answer. Terrain fails as a whole when one file fails, whereas locations,
 * volumes and environment carry on without the file, so a caller waits only for data that is still
 * pending.
 */
#include "world/mapsquare/MapSquareFiles.h"

#include <utility>

namespace hlx {

// `out` is written only when the answer is Done.
const AssetStatus& RequestMapSquareFile(ArchiveSet& cache, const ArchiveInfo& archive, int32_t x, int32_t y,
                                        uint32_t file, std::vector<uint8_t>& out) {
  SharedByteArray bytes;
  const AssetStatus& status =
      cache.RequestGroup(bytes, archive, MapSquareGroup(x, y), file, archive.EffectivePriority(), false);
  if (!IsDone(status)) return status;
  // A finished request without bytes counts as a failure, so Done means there was an array to
  // copy.
  if (!bytes) return kAssetFailed;
  const uint8_t* data = bytes->Data();
  out.assign(data, data + bytes->Capacity());
  return kAssetDone;
}

const AssetStatus& LoadSquareFiles(LocationPlacementList& list, WallTileTable& walls, DecorationList& decorations,
                                   ArchiveSet& cache, const ArchiveInfo& archive, int32_t x, int32_t y) {
  std::vector<uint8_t> files[2];
  const AssetStatus* status[2];
  // Both files are requested before either status is looked at, so that their loads can overlap.
  for (uint32_t f = 0; f < 2; ++f) status[f] = &RequestMapSquareFile(cache, archive, x, y, f, files[f]);
  // Nothing is decoded until neither file is pending; otherwise a repeated call would enter the
  // same walls and decorations twice.
  if (IsPending(*status[0]) || IsPending(*status[1])) return kAssetPending;
  list.clear();
  for (int32_t f = 0; f < 2; ++f) {
    // A failed file is skipped and the answer is still Done, possibly with an empty list.
    if (IsDone(*status[f])) DecodeLocationFile(files[f].data(), files[f].size(), f, list, walls, decorations);
  }
  return kAssetDone;
}

bool LoadMapVolumes(std::vector<MapVolume>& records, std::vector<uint16_t>& ids, ArchiveSet& cache,
                    const ArchiveInfo& archive, int32_t x, int32_t y, const float referenceDirection[3]) {
  std::vector<uint8_t> bytes;
  const AssetStatus& status = RequestMapSquareFile(cache, archive, x, y, kMapFileVolumes, bytes);
  if (IsPending(status)) return false;
  if (IsDone(status)) DecodeMapVolumeFile(bytes.data(), bytes.size(), records, ids, referenceDirection);
  // True means there is nothing left to wait for, also when the request failed and nothing was
  // decoded.
  return true;
}

const AssetStatus& RequestTerrainFiles(ArchiveSet& cache, const ArchiveInfo& archive, int32_t x, int32_t y,
                                       const std::vector<std::pair<int32_t, int32_t>>& sources,
                                       std::vector<std::vector<uint8_t>>& out) {
  std::vector<std::pair<int32_t, int32_t>> squares = sources;
  // Without source squares the terrain comes from the square itself.
  if (squares.empty()) squares.emplace_back(x, y);
  std::vector<std::vector<uint8_t>> files(squares.size());
  bool pending = false;
  for (size_t i = 0; i < squares.size(); ++i) {
    const AssetStatus& status =
        RequestMapSquareFile(cache, archive, squares[i].first, squares[i].second, kMapFileTerrain, files[i]);
    // Ends at once, leaving later squares unrequested and `out` unchanged.
    if (IsFailed(status)) return kAssetFailed;
    pending |= IsPending(status);
  }
  if (pending) return kAssetPending;
  // Reached only with every file present, in the order of the squares; a pending call drops its
  // local copies and the next one fetches them again.
  out = std::move(files);
  return kAssetDone;
}

}  // namespace hlx

namespace hlx {

SharedRef<EnvironmentRecord> GetMapSquareEnvironment(ArchiveSet& cache, const ArchiveInfo& archive, int32_t x,
                                                     int32_t y) {
  std::vector<uint8_t> bytes;
  const AssetStatus& status = RequestMapSquareFile(cache, archive, x, y, kMapFileEnvironment, bytes);
  // An empty reference means "ask again", so a failed request has to answer with the default
  // record instead.
  if (IsPending(status)) return SharedRef<EnvironmentRecord>();
  if (!IsDone(status)) return EnvironmentRecord::Default();
  SharedRef<EnvironmentRecord> record = EnvironmentRecord::Decode(bytes.data(), bytes.size());
  // A file that does not decode leaves the square with the default lighting
  // rather than waiting for data that will never change.
  return record ? record : EnvironmentRecord::Default();
}

}  // namespace hlx
