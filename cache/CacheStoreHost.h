// CacheStoreHost: what the disk cache store asks of its owner, the cache
// manager, and CacheTableView, the part of a reference table the store reads.
//
// The store calls the archive declarations from the thread that opens it,
// and the other operations from its worker thread. The host answers them under its own lock or from values it
// publishes for the store; it never calls back into the store from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


namespace hlx {

// What the store needs of one declared archive.
struct CacheStoreArchive {
  uint32_t groupSlots = 0;  // group states kept for groups 0 to groupSlots - 1 (the highest group id + 1)
  uint32_t auxNumber = 99;  // 0xFFFFFFFF (-1) discards the writable database at set-up
  uint8_t storeMode = 1;    // 1 compressed by the store, 2 raw container
};

// The checksums and versions of a reference table, copied for the worker.
struct CacheTableView {
  bool descriptor = false;  // one entry standing for a single item
  bool decoded = false;     // copied from a decoded table, which may hold no group at all
  int32_t crc = 0;
  int32_t version = 0;
  uint32_t maxGroupId = 0;
  std::vector<int32_t> groupIds;
  std::vector<int32_t> crcs;      // indexed by group id
  std::vector<int32_t> versions;  // indexed by group id; -1 for ids that are no group

  // A decoded table without groups is loaded too: its archive is complete.
  bool Loaded() const { return descriptor || decoded || !versions.empty(); }
  // The checksum and version a stored row of the group must carry: the
  // single entry of a descriptor, else the group's entry, -1 past the arrays.
  void Expected(int32_t group, int32_t& expectedCrc, int32_t& expectedVersion) const;
};

class CacheStoreHost {
 public:
  virtual ~CacheStoreHost() = default;

  // Archive declarations, read when the store opens.
  virtual int32_t HighestArchiveId() = 0;
  virtual bool DescribeArchive(int32_t archive, CacheStoreArchive& out) = 0;  // false for holes

  // The archive's current table while a master index is held; false when
  // there is none or the table is not loaded.
  virtual bool CopyCurrentTable(int32_t archive, CacheTableView& out) = 0;
  virtual bool IsArchiveReady(int32_t archive) = 0;
  // Whether the table of the archive's core database is loaded; asks for it
  // when not.
  virtual bool RequestCoreIndex(int32_t archive) = 0;
  // The number of files of a group in the archive's current table, for rows
  // kept as downloaded containers; false when the table is not loaded.
  virtual bool GroupFileCount(int32_t archive, int32_t group, uint32_t& fileCount) = 0;
};

}  // namespace hlx
