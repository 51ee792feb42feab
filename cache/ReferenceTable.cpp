/*
 * Parses the binary table of an archive's groups into arrays and answers lookups by group id, file
 * id and name hash. Load reads the format and version, then Decode fills the groups or leaves
 * none. CRCs, versions, file counts and missing-file lists are indexed by group id, while GroupIds
 * and NameHashes follow payload order. File ids are stored as their gaps only, from which
 * existence and position are worked out. A table may instead be a descriptor, which has no group
 * arrays and answers with its own CRC and version.
 */
#include "cache/ReferenceTable.h"

#include <algorithm>
#include <cstring>

#include "core/hash/NameHash.h"
#include "core/hash/Whirlpool.h"

namespace hlx {

namespace {

// Top bit of the first byte set: a 32-bit value without that bit; else a
// 16-bit value (0x7FFF is 32767, nothing special).
uint32_t ReadUInt16Or32(ByteBuffer& buffer) {
  if (buffer.Remaining() == 0) {
    buffer.MarkFailed();
    return 0;
  }
  // The first byte is only peeked at, so the chosen read still starts with it: 12 34 gives 4660,
  // and 80 01 00 00 gives 65536.
  if (buffer.Data()[buffer.Position()] & 0x80) return buffer.ReadUInt32() & 0x7FFFFFFFu;
  return buffer.ReadUInt16();
}

// First missing entry whose id is not below `file`.
const MissingFile* FirstMissingNotBelow(const std::vector<MissingFile>& list, uint32_t file) {
  // The binary search relies on ascending ids, the order in which DecodeGroups appends them.
  auto it = std::lower_bound(list.begin(), list.end(), file,
                             [](const MissingFile& entry, uint32_t id) { return entry.id < id; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

uint32_t GroupNameHash(const char* name) { return HashName(name); }

// Reads from the buffer's current position, just past the format and version when Load calls it.
// Groups are dropped before and again after a failure, so no half-filled arrays remain for the
// lookups.
bool ReferenceTable::Decode(ByteBuffer& buffer) {
  DropGroups();
  const bool ok = DecodeGroups(buffer);
  if (!ok) DropGroups();
  Decoded = ok;
  return ok;
}

// Clears the groups but keeps the table's own identity. The digest is moved out first because
// Clear would release it.
void ReferenceTable::DropGroups() {
  const int32_t crc = Crc;
  const int32_t version = Version;
  const uint8_t descriptor = IsDescriptor;
  std::vector<uint8_t> digest = std::move(Digest);
  Clear();
  Crc = crc;
  Version = version;
  IsDescriptor = descriptor;
  GroupCount = descriptor ? 1 : 0;
  Digest = std::move(digest);
}

bool ReferenceTable::DecodeGroups(ByteBuffer& buffer) {
  const uint8_t flags = buffer.ReadUInt8();
  const uint32_t count = ReadUInt16Or32(buffer);
  // Every group costs at least the bytes of its id, CRC, version and file count.
  if (buffer.Failed() || uint64_t{count} * 12 > buffer.Remaining()) return false;
  GroupCount = static_cast<int32_t>(count);
  GroupIds.resize(count);
  // 64 bits wide, so adding a delta cannot wrap before the limit is tested. Deltas 3, 1, 4 give
  // the ids 3, 4, 8.
  uint64_t id = 0;
  MaxGroupId = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t delta = ReadUInt16Or32(buffer);
    if (i > 0 && delta == 0) buffer.MarkFailed();  // ids must increase
    id += delta;
    if (id > kMaxGroupIdLimit) buffer.MarkFailed();
    if (buffer.Failed()) return false;
    GroupIds[i] = static_cast<uint32_t>(id);
    MaxGroupId = static_cast<uint32_t>(id);
  }

  // What the rest must hold at least, before anything is sized by group id.
  uint64_t perGroup = 4 + 4 + 2;
  if (flags & kTableNames) perGroup += 4;
  if (flags & kTableExtraChecksums) perGroup += 4;
  if (flags & kTableDigests) perGroup += 64;
  if (flags & kTableSizes) perGroup += 8;
  if (perGroup * count > buffer.Remaining()) return false;
  // One slot for every id up to the highest, used or not: ids 3, 4, 8 make 9 slots. An empty table
  // gets none, although its MaxGroupId is 0.
  const uint64_t slots = count == 0 ? 0 : uint64_t{MaxGroupId} + 1;
  Crcs.assign(slots, 0);
  // Version -1 marks a slot whose id is not in the table; FindGroup relies on it.
  Versions.assign(slots, -1);
  FileCounts.assign(slots, 0);
  if (flags & kTableDigests) Digests.assign(slots, std::vector<uint8_t>());

  if (flags & kTableNames) {
    NameHashes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      NameHashes[i] = buffer.ReadUInt32();
      // Of several groups with the main name, the first in payload order wins.
      if (NameHashes[i] == kMainNameHash && MainGroup < 0) MainGroup = static_cast<int32_t>(GroupIds[i]);
    }
  }
  // The payload stores each property for all groups before the next property, so these loops must
  // keep this order.
  for (uint32_t i = 0; i < count; ++i) Crcs[GroupIds[i]] = static_cast<int32_t>(buffer.ReadUInt32());
  if (flags & kTableExtraChecksums) {
    // The values are not kept, but must be read to reach the next column.
    for (uint32_t i = 0; i < count; ++i) buffer.ReadUInt32();
  }
  if (flags & kTableDigests) {
    for (uint32_t i = 0; i < count; ++i) {
      if (buffer.Remaining() < kWhirlpoolDigestBytes) {
        buffer.MarkFailed();
        break;
      }
      const uint8_t* p = buffer.Data() + buffer.Position();
      Digests[GroupIds[i]].assign(p, p + kWhirlpoolDigestBytes);
      buffer.SetPosition(buffer.Position() + kWhirlpoolDigestBytes);
    }
  }
  if (flags & kTableSizes) {
    for (uint32_t i = 0; i < count; ++i) {
      // Only the first of the two sizes counts towards the total; the second is read to step over
      // it.
      TotalSize += buffer.ReadUInt32();
      buffer.ReadUInt32();
    }
  }
  for (uint32_t i = 0; i < count; ++i) Versions[GroupIds[i]] = static_cast<int32_t>(buffer.ReadUInt32());
  for (uint32_t i = 0; i < count; ++i) FileCounts[GroupIds[i]] = static_cast<uint16_t>(ReadUInt16Or32(buffer));

  for (uint32_t i = 0; i < count && !buffer.Failed(); ++i) {
    const uint32_t group = GroupIds[i];
    const uint32_t n = FileCounts[group];
    if (n == 0) continue;
    // Every file id takes at least 2 bytes, so a count that cannot fit is refused before the loop.
    if (uint64_t{n} * 2 > buffer.Remaining()) {
      buffer.MarkFailed();
      break;
    }
    // The ids are read twice: first to check them and find the last one, then from here again to
    // list the gaps.
    const uint64_t start = buffer.Position();
    uint64_t file = 0;
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t delta = ReadUInt16Or32(buffer);
      if (j > 0 && delta == 0) buffer.MarkFailed();  // ids must increase
      file += delta;
    }
    if (buffer.Failed()) break;
    const uint64_t last = file;
    // Since ids strictly increase, n of them ending at n - 1 must be exactly 0 to n - 1. Such a
    // group needs no list.
    if (last == n - 1) continue;
    // The ids 0 to last that are not files; their ranks must fit 16 bits.
    if (last + 1 - n > kMaxMissingFiles + 1) {
      buffer.MarkFailed();
      break;
    }
    if (MissingFiles.empty()) MissingFiles.resize(slots);
    std::vector<MissingFile>& list = MissingFiles[group];
    list.reserve(static_cast<size_t>(last + 1 - n));
    buffer.SetPosition(start);
    uint64_t expected = 0;  // next id if there were no gap
    file = 0;
    for (uint32_t j = 0; j < n; ++j) {
      file += ReadUInt16Or32(buffer);
      for (uint64_t gap = expected; gap < file; ++gap) {
        // The rank is the entry's index in the list, which equals the number of missing ids below
        // it. Files 0, 2, 5 give the entries 1, 3, 4 with ranks 0, 1, 2.
        list.push_back({static_cast<uint32_t>(gap), static_cast<uint16_t>(list.size())});
      }
      expected = file + 1;
    }
  }
  return !buffer.Failed();
}

// The CRC and digest are stored even when the result is false, and so is the version if decoding
// was tried. A wrong format or an unwanted version leaves Version at 0. A null requiredVersion
// accepts any version; a non-null digest must point to kWhirlpoolDigestBytes bytes.
bool ReferenceTable::Load(ByteBuffer& payload, int32_t crc, const uint8_t* digest, const int32_t* requiredVersion) {
  Clear();
  payload.ClearFailure();
  payload.SetPosition(0);
  const uint8_t format = payload.ReadUInt8();
  bool decoded = false;
  if (!payload.Failed() && format == kReferenceTableFormat) {
    const int32_t version = static_cast<int32_t>(payload.ReadUInt32());
    if (!payload.Failed() && (requiredVersion == nullptr || *requiredVersion == version)) {
      decoded = Decode(payload);
      Version = version;
    }
  }
  Crc = crc;
  if (digest != nullptr) Digest.assign(digest, digest + kWhirlpoolDigestBytes);
  return decoded;
}

// Builds a table with no group arrays. GroupCount is 1 because GroupFileCount returns it as the
// file count of a descriptor.
void ReferenceTable::MakeDescriptor(int32_t crc, int32_t version, const uint8_t* digest) {
  Clear();
  Crc = crc;
  Version = version;
  IsDescriptor = 1;
  GroupCount = 1;
  if (digest != nullptr) Digest.assign(digest, digest + kWhirlpoolDigestBytes);
}

// Gives -1 only for ids outside the array; an unused id inside it reads as 0. With ids 3, 4, 8,
// group 5 gives 0 and group 9 gives -1.
int32_t ReferenceTable::GroupCrc(int32_t group) const {
  if (IsDescriptor) return Crc;
  return group >= 0 && static_cast<uint64_t>(group) < Crcs.size() ? Crcs[group] : -1;
}

int32_t ReferenceTable::GroupVersion(int32_t group) const {
  if (IsDescriptor) return Version;
  return group >= 0 && static_cast<uint64_t>(group) < Versions.size() ? Versions[group] : -1;
}

uint32_t ReferenceTable::GroupFileCount(int32_t group) const {
  if (IsDescriptor) return static_cast<uint32_t>(GroupCount);
  return group >= 0 && static_cast<uint64_t>(group) < FileCounts.size() ? FileCounts[group] : 0;
}

// True when the group exists and holds this file id. A descriptor has an empty Versions array, so
// the answer is false for any group.
bool ReferenceTable::FindGroup(uint32_t group, uint32_t file) const {
  if (group > MaxGroupId || Versions.empty() || group >= Versions.size() || Versions[group] == -1 ||
      group >= FileCounts.size()) {
    return false;
  }
  const uint32_t n = FileCounts[group];
  if (HasMissingList(group)) {
    const std::vector<MissingFile>& list = MissingFiles[group];
    // File count plus missing count is one past the last id. With files 0, 2, 5 that is 3 + 2 + 1
    // = 6, so id 6 is refused here, and id 3 below because it is itself a missing entry.
    if (uint64_t{file} >= uint64_t{n} + list.back().rank + 1) return false;
    const MissingFile* missing = FirstMissingNotBelow(list, file);
    return missing == nullptr || file < missing->id;
  }
  return file < n;
}

// Turns a file id into its position among the group's files by subtracting the missing ids below
// it. With files 0, 2, 5, id 2 gives 2 - 1 = 1 and id 5 gives 5 - 2 - 1 = 2. Existence is not
// checked: missing id 3 also gives 2, so callers that need certainty ask FindGroup first.
uint32_t ReferenceTable::FileIndex(uint32_t group, uint32_t file) const {
  if (!GroupExists(group) || !HasMissingList(group)) return file;
  const std::vector<MissingFile>& list = MissingFiles[group];
  const MissingFile* missing = FirstMissingNotBelow(list, file);
  if (missing != nullptr) return file - missing->rank;
  return file - list.back().rank - 1;
}

// Builds the sorted NameIndex on the first lookup that needs it, so this call can change the
// table. `group` is left untouched on failure.
const AssetStatus& ReferenceTable::FindGroupByNameHash(uint32_t hash, uint32_t& group) {
  if (MainGroup >= 0 && hash == kMainNameHash) {
    group = static_cast<uint32_t>(MainGroup);
    return kAssetDone;
  }
  if (NameIndex.empty()) {
    if (NameHashes.empty() || GroupIds.empty()) return kAssetFailed;
    // Decoded tables hold a name for every group; a table filled by hand
    // may not, and only the pairs both arrays hold are indexed.
    const size_t count = NameHashes.size() < GroupIds.size() ? NameHashes.size() : GroupIds.size();
    NameIndex.reserve(count);
    for (size_t i = 0; i < count; ++i) NameIndex.emplace_back(NameHashes[i], GroupIds[i]);
    // Stable: of equal hashes the first in payload order stays first.
    std::stable_sort(NameIndex.begin(), NameIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Lands on the first of equal hashes, which the stable sort keeps as the first in payload order.
  auto it = std::lower_bound(NameIndex.begin(), NameIndex.end(), hash,
                             [](const auto& entry, uint32_t h) { return entry.first < h; });
  if (it == NameIndex.end() || it->first != hash) return kAssetFailed;
  group = it->second;
  return kAssetDone;
}

// A linear search that leaves NameIndex alone and so works on a const table. It also returns the
// first match in payload order.
bool ReferenceTable::FindNamedGroup(uint32_t hash, uint32_t& group) const {
  const size_t count = NameHashes.size() < GroupIds.size() ? NameHashes.size() : GroupIds.size();
  for (size_t i = 0; i < count; ++i) {
    if (NameHashes[i] == hash) {
      group = GroupIds[i];
      return true;
    }
  }
  return false;
}

// Lists the existing ids only for a group with gaps. An empty output can therefore mean either an
// unknown group or one whose ids simply run from 0.
void ReferenceTable::ListFileIds(std::vector<uint32_t>& output, uint32_t group) const {
  output.clear();
  if (!GroupExists(group) || !HasMissingList(group) || group >= FileCounts.size()) return;
  const std::vector<MissingFile>& list = MissingFiles[group];
  output.reserve(FileCounts[group]);
  // One past the last file id: files 0, 2, 5 give 3 + 3 = 6, so ids 0 to 5 are tried.
  const uint64_t end = uint64_t{FileCounts[group]} + list.size();
  for (uint64_t id = 0; id < end; ++id) {
    const MissingFile* missing = FirstMissingNotBelow(list, static_cast<uint32_t>(id));
    if (missing == nullptr || missing->id != id) output.push_back(static_cast<uint32_t>(id));
  }
}

void ReferenceTable::MoveAssign(ReferenceTable& source) {
  // Without this test the final Clear would wipe the table when it is assigned to itself.
  if (this == &source) return;
  Crc = source.Crc;
  Digest = std::move(source.Digest);
  Version = source.Version;
  IsDescriptor = source.IsDescriptor;
  Decoded = source.Decoded;
  GroupCount = source.GroupCount;
  GroupIds = std::move(source.GroupIds);
  NameHashes = std::move(source.NameHashes);
  NameIndex = std::move(source.NameIndex);
  MainGroup = source.MainGroup;
  MaxGroupId = source.MaxGroupId;
  TotalSize = source.TotalSize;
  Crcs = std::move(source.Crcs);
  Digests = std::move(source.Digests);
  Versions = std::move(source.Versions);
  FileCounts = std::move(source.FileCounts);
  MissingFiles = std::move(source.MissingFiles);
  // Resets the copied scalars too, so the source does not keep counts for arrays it has given
  // away.
  source.Clear();
}

void ReferenceTable::Clear() {
  // Every container is swapped out so that its storage is really given back.
  std::vector<std::vector<MissingFile>>().swap(MissingFiles);
  std::vector<uint16_t>().swap(FileCounts);
  std::vector<int32_t>().swap(Versions);
  std::vector<std::vector<uint8_t>>().swap(Digests);
  std::vector<int32_t>().swap(Crcs);
  std::vector<std::pair<uint32_t, uint32_t>>().swap(NameIndex);
  std::vector<uint32_t>().swap(NameHashes);
  std::vector<uint32_t>().swap(GroupIds);
  std::vector<uint8_t>().swap(Digest);
  Crc = 0;
  Version = 0;
  IsDescriptor = 0;
  Decoded = false;
  GroupCount = 0;
  // -1 means no main group, because 0 is a valid group id.
  MainGroup = -1;
  MaxGroupId = 0;
  TotalSize = 0;
}

}  // namespace hlx
