// ReferenceTable: an archive's index -- its groups with their CRCs, versions,
// name hashes and Whirlpool digests, and the file ids inside each group -- or
// a one-entry descriptor that stands for a single item (an archive's index as
// the master index describes it).
//
// The table owns every array it holds. Per-group arrays are indexed by group
// id (MaxGroupId + 1 entries); GroupIds and NameHashes keep payload order.
// MissingFiles exists only when some group's file ids have gaps. NameIndex is
// built on the first lookup by name, so lookups by name are not const; the
// cache manager's lock covers them (see CacheManager).
//
// Decode rejects a malformed payload whole: the table is then left without
// groups. Every count is checked against the bytes that remain, group and
// file ids must increase, a group id must keep the cache's group key
// (archive | group << 8, signed 32-bit) positive, and a group may skip at most 65535 file ids (their
// ranks are 16-bit).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

inline constexpr uint8_t kReferenceTableFormat = 7;
inline constexpr uint32_t kMaxGroupIdLimit = 0x7FFFFF;  // keeps archive | group << 8 positive
inline constexpr uint32_t kMaxMissingFiles = 0xFFFF;

enum ReferenceTableFlags : uint8_t {
  kTableNames = 1,
  kTableDigests = 2,
  kTableSizes = 4,
  kTableExtraChecksums = 8,
};

// The name hash of a group name: the index format's own hash (HashName).
uint32_t GroupNameHash(const char* name);

struct MissingFile {
  uint32_t id;    // a file id the group skips
  uint16_t rank;  // how many skipped ids come before it in the group
};

class ReferenceTable {
 public:
  ReferenceTable() = default;
  ReferenceTable(const ReferenceTable&) = delete;
  ReferenceTable& operator=(const ReferenceTable&) = delete;
  ReferenceTable(ReferenceTable&& other) noexcept { MoveAssign(other); }
  ReferenceTable& operator=(ReferenceTable&& other) noexcept {
    MoveAssign(other);
    return *this;
  }

  // Fills the table from the rest of an index payload, the buffer positioned
  // on the flags byte. False (and no groups) when the payload is malformed.
  bool Decode(ByteBuffer& buffer);
  // A whole index payload: the format byte must be 7, and with
  // `requiredVersion` the version must equal it; otherwise the table keeps
  // only its CRC, digest and version. Crc and Digest come from the caller
  // (the master index). True when the payload was decoded, with or without
  // groups.
  bool Load(ByteBuffer& payload, int32_t crc, const uint8_t* digest, const int32_t* requiredVersion);
  // A one-entry descriptor of a single item.
  void MakeDescriptor(int32_t crc, int32_t version, const uint8_t* digest);

  // A decoded table is loaded whatever its group count: an archive without
  // groups is complete, not waiting.
  bool IsLoaded() const { return IsDescriptor != 0 || Decoded; }
  bool GroupExists(uint32_t group) const {
    return group <= MaxGroupId && group < Versions.size() && Versions[group] != -1;
  }
  // The CRC and version a group must carry: the single entry of a
  // descriptor, else the group's entries (-1 past the arrays).
  int32_t GroupCrc(int32_t group) const;
  int32_t GroupVersion(int32_t group) const;
  // The file count of a group (1 for a descriptor), 0 past the arrays.
  uint32_t GroupFileCount(int32_t group) const;

  bool FindGroup(uint32_t group, uint32_t file) const;
  uint32_t FileIndex(uint32_t group, uint32_t file) const;
  const AssetStatus& FindGroupByNameHash(uint32_t hash, uint32_t& group);
  // The first group in payload order whose name hash is `hash`, by a scan
  // that builds nothing (so it may run on a const table); false when none
  // is, or the table has no names.
  bool FindNamedGroup(uint32_t hash, uint32_t& group) const;
  void ListFileIds(std::vector<uint32_t>& output, uint32_t group) const;
  void MoveAssign(ReferenceTable& source);
  void Clear();

  int32_t Crc = 0;
  std::vector<uint8_t> Digest;
  int32_t Version = 0;
  uint8_t IsDescriptor = 0;
  bool Decoded = false;  // an index payload was decoded into this table
  int32_t GroupCount = 0;
  std::vector<uint32_t> GroupIds;                         // payload order
  std::vector<uint32_t> NameHashes;                       // payload order; empty without names
  std::vector<std::pair<uint32_t, uint32_t>> NameIndex;   // (hash, group) by hash
  int32_t MainGroup = -1;
  uint32_t MaxGroupId = 0;
  uint64_t TotalSize = 0;
  std::vector<int32_t> Crcs;                              // by group id
  std::vector<std::vector<uint8_t>> Digests;              // by group id; only with digests
  std::vector<int32_t> Versions;                          // by group id; -1 for no group
  std::vector<uint16_t> FileCounts;                       // by group id
  std::vector<std::vector<MissingFile>> MissingFiles;     // by group id; only with gaps

 private:
  bool DecodeGroups(ByteBuffer& buffer);
  // Clears everything but Crc, Digest, Version and IsDescriptor.
  void DropGroups();
  bool HasMissingList(uint32_t group) const {
    return group < MissingFiles.size() && !MissingFiles[group].empty();
  }
};

}  // namespace hlx
