// ArchiveLoader: a job of the definition manager that loads a whole archive,
// group by group, one step per game tick, until every group its table lists
// is dealt with. GroupPreloader keeps the first file of every group of its
// archive as raw bytes (client scripts), FilePreloader every file of every
// group (interfaces, tables), FontLoader decodes every group into a Font.
//
// A step first waits for the archive's table (then sizes the result, marks
// every listed group due and counts the groups into the manager's loader
// steps), then for the cache manager's read of the archive from its disk
// store (taking the groups that read has handed over so far as they come),
// then takes each due group out of the cache manager. A group still
// on its way is asked for again after its countdown; a group the cache
// manager lacks or whose bytes do not decode leaves its entry empty, is
// reported once per loader, and counts as done, so that no bad group keeps
// the client from starting.
//
// The manager owns the jobs and their results; a job writes only its own
// result, which the manager reads once Step has answered true. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cache/CacheManager.h"
#include "definitions/stores/IdStateMap.h"

namespace hlx {

// The counters the manager shows as loading progress.
struct LoaderProgress {
  int64_t stepsTotal = 0;
  int64_t stepsDone = 0;
  int32_t waiting = -1;  // jobs whose archive is not ready yet; -1 before the jobs exist
};

class ArchiveLoader {
 public:
  ArchiveLoader(CacheManager& cache, const ArchiveInfo* archive, LoaderProgress& progress)
      : cache_(cache), archive_(archive), progress_(progress) {}
  virtual ~ArchiveLoader() = default;
  ArchiveLoader(const ArchiveLoader&) = delete;
  ArchiveLoader& operator=(const ArchiveLoader&) = delete;

  // One step; true once every listed group is done.
  bool Step();
  uint32_t Loaded() const { return loaded_; }
  uint32_t Listed() const { return static_cast<uint32_t>(listed_.size()); }
  uint32_t Malformed() const { return malformed_; }
  const ArchiveInfo* Archive() const { return archive_; }

 protected:
  // The archive's table is loaded: size the result for group ids 0 to maxGroup.
  virtual void Size(uint32_t groupSlots) = 0;
  // A group's decoded bytes (one-file group: the file; else the unpacked
  // layout of fileCount files). False when they do not decode; the entry
  // then stays empty.
  virtual bool Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) = 0;
  // The bytes of file position `index` of a group (bounded), false when cut.
  static bool FileOf(const ByteBuffer& group, uint32_t fileCount, uint32_t index, ByteBuffer& file);
  // The same file's bounds in the group's bytes, [start, end), without a copy.
  static bool FileSpan(const ByteBuffer& group, uint32_t fileCount, uint32_t index, uint32_t& start,
                       uint32_t& end);

 private:
  bool FirstReadiness();
  // Takes the groups the store's read of the archive has delivered so far.
  void TakeDelivered();
  // A group's bytes are in (null: the group is missing): accepted or
  // reported, and counted as done.
  void Finish(size_t position, const SharedByteArray& bytes);

  CacheManager& cache_;
  const ArchiveInfo* archive_;
  LoaderProgress& progress_;
  bool ready_ = false;
  std::vector<uint32_t> listed_;     // group ids in the table's order
  std::vector<uint32_t> fileCounts_;  // by listed position
  std::unique_ptr<IdStateMap> idStates_;  // by group id
  uint32_t loaded_ = 0;
  uint32_t malformed_ = 0;
  uint64_t deliveredSeen_ = UINT64_MAX;  // the answer count TakeDelivered last looked at
};

// The first file of every group, as raw bytes, by group id.
class GroupPreloader final : public ArchiveLoader {
 public:
  GroupPreloader(CacheManager& cache, const ArchiveInfo* archive, LoaderProgress& progress,
                 std::vector<std::vector<uint8_t>>& table)
      : ArchiveLoader(cache, archive, progress), table_(table) {}

 private:
  void Size(uint32_t groupSlots) override;
  bool Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) override;
  std::vector<std::vector<uint8_t>>& table_;
};

// Every file of every group, in file order, by group id.
class FilePreloader final : public ArchiveLoader {
 public:
  using FileTable = std::vector<std::vector<std::vector<uint8_t>>>;
  FilePreloader(CacheManager& cache, const ArchiveInfo* archive, LoaderProgress& progress, FileTable& table)
      : ArchiveLoader(cache, archive, progress), table_(table) {}

 private:
  void Size(uint32_t groupSlots) override;
  bool Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) override;
  FileTable& table_;
};

}  // namespace hlx
