// FetchDefinitionRecords: the files of group 0 of a definition archive, one
// record per file, the file number the record's index.
//
// The renderer's definition tables (materials, texture parameters) are each
// decoded in one go once their archive is local. This fetches every file of
// the group when the archive's index and the group are ready; a file that
// cannot be had is left null and its record stays invalid. The file count is
// bounded by `maxRecords`: a larger archive is refused, so nothing is
// allocated from a count in the data. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/SharedByteArray.h"

namespace hlx {

class ByteBuffer;
class CacheManager;

enum class DefinitionFetch : uint8_t {
  kPending,      // the archive, its index or the group is still on its way
  kUnavailable,  // the archive is absent, lists no record or too many
  kReady,        // `files` holds one entry per record (null: not fetched)
};

DefinitionFetch FetchDefinitionRecords(CacheManager& cache, int32_t archiveId, uint32_t maxRecords,
                                       std::vector<SharedByteArray>& files);

// A readable copy of a fetched file, positioned at its start.
ByteBuffer DefinitionRecordBuffer(const SharedByteArray& bytes);

}  // namespace hlx
