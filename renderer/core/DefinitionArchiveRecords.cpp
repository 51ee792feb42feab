/*
 * Turns group 0 of an archive into a vector indexed by file id, once the archive is ready, its ids
 * are within bounds and the group is local. The output is cleared first and filled only on kReady,
 * so a caller told kPending can call again.
 */
#include "renderer/core/DefinitionArchiveRecords.h"

#include <algorithm>
#include <cstring>

#include "cache/ArchiveInfo.h"
#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "cache/ReferenceTable.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

DefinitionFetch FetchDefinitionRecords(CacheManager& cache, int32_t archiveId, uint32_t maxRecords,
                                       std::vector<SharedByteArray>& files) {
  files.clear();
  const ArchiveInfo* archive = cache.Archive(archiveId);
  if (archive == nullptr) return DefinitionFetch::kUnavailable;
  if (!IsDone(cache.IsArchiveReady(*archive))) return DefinitionFetch::kPending;
  std::vector<uint32_t> ids;
  cache.VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
    table.ListFileIds(ids, 0);
    if (!ids.empty() || !table.GroupExists(0)) return;
    // With no ids listed, files number from 0. One id beyond the limit is enough for the check
    // below to refuse the table: 5000 files against a limit of 100 give 101 ids.
    const uint32_t count = std::min(table.GroupFileCount(0), maxRecords + 1);
    for (uint32_t id = 0; id < count; ++id) ids.push_back(id);
  });
  // Highest id plus one, so gaps count: ids 0, 2 and 7 need 8 entries, five left null. The 64-bit
  // sum keeps id 0xFFFFFFFF from wrapping to 0.
  const uint64_t count = ids.empty() ? 0 : uint64_t{*std::max_element(ids.begin(), ids.end())} + 1;
  if (count == 0 || count > maxRecords) return DefinitionFetch::kUnavailable;
  // A record still being fetched would stay invalid for the life of the
  // table; the whole table waits for the group instead.
  const AssetStatus& group = cache.HasFile(*archive, 0, ids.front(), archive->EffectivePriority(), true);
  if (!IsDone(group)) return DefinitionFetch::kPending;
  std::vector<SharedByteArray> fetched(static_cast<size_t>(count));
  for (uint32_t id : ids) {
    SharedByteArray bytes;
    const AssetStatus& status = cache.RequestFile(bytes, *archive, 0, id, archive->EffectivePriority(), true, false, false);
    if (IsPending(status)) return DefinitionFetch::kPending;
    if (IsDone(status) && bytes) fetched[id] = bytes;
  }
  files = std::move(fetched);
  return DefinitionFetch::kReady;
}

ByteBuffer DefinitionRecordBuffer(const SharedByteArray& bytes) {
  ByteBuffer buffer;
  if (!bytes) return buffer;
  buffer.Resize(bytes->Capacity());
  // memcpy needs valid pointers even for zero bytes, so an empty file skips it.
  if (bytes->Capacity() != 0) std::memcpy(buffer.Data(), bytes->Data(), bytes->Capacity());
  buffer.SetPosition(0);
  return buffer;
}

}  // namespace hlx
