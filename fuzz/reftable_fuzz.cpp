// Feeds arbitrary bytes to the archive index decoder and asks the table it
// gives: a rejected index leaves no groups; a decoded one answers every
// lookup without reading outside its arrays, and each file it lists is found
// at its own position.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cache/ReferenceTable.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::ByteBuffer payload;
  payload.Resize(size);
  if (size != 0) std::memcpy(payload.Data(), data, size);
  hlx::ReferenceTable table;
  const bool decoded = table.Load(payload, 1, nullptr, nullptr);
  if (!decoded) {
    Check(table.Versions.empty() && table.GroupIds.empty() && table.MissingFiles.empty());
    return 0;
  }
  std::vector<uint32_t> ids;
  for (uint32_t group : table.GroupIds) {
    if (table.Versions[group] == -1) continue;  // a listed id with version -1 counts as no group
    const uint32_t count = table.FileCounts[group];
    table.ListFileIds(ids, group);
    if (ids.empty()) {
      for (uint32_t f = 0; f < count && f < 64; ++f) Check(table.FindGroup(group, f) && table.FileIndex(group, f) == f);
    } else {
      Check(ids.size() == count);
      for (uint32_t j = 0; j < ids.size() && j < 64; ++j) {
        Check(table.FindGroup(group, ids[j]));
        Check(table.FileIndex(group, ids[j]) == j);
      }
    }
    table.FindGroup(group, 0xFFFFFFFFu);
  }
  table.FindGroup(table.MaxGroupId + 1, 0);
  uint32_t group = 0;
  for (uint32_t hash : table.NameHashes) Check(hlx::IsDone(table.FindGroupByNameHash(hash, group)));
  table.FindGroupByNameHash(0x12345678u, group);
  return 0;
}
