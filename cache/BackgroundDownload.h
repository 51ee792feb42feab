// CacheDownloader: fills the disk cache in the background while the player
// is on the login and lobby screens.
//
// Once every archive's index is loaded, it takes from the disk store how
// many groups of each archive are stored and how many are missing (waiting
// until the store has counted them). Each Update then walks the groups of
// every archive that takes part (archives whose requests use their own level
// and whose level is not 3, lowest level first), asks the cache manager whether each group is present (which
// requests it at level 2 when it is not), keeps at most `limit` such checks
// outstanding and re-checks them every tick. It keeps per-archive progress
// figures, weighted by size so that the weights add up to exactly 1, and a
// download rate in MiB per second. A limit of 0 pauses the walk; the client
// sets 500 on the login and lobby screens and 0 elsewhere.
//
// Ownership: the downloader refers to the cache manager (which outlives it)
// and owns its figures. Threads: main thread only (the game tick); the byte
// counter it samples is the sockets' process-wide atomic.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hlx {

class CacheManager;
struct ArchiveInfo;

class CacheDownloader {
 public:
  static constexpr int32_t kDefaultLimit = 500;
  static constexpr int64_t kRateSampleMs = 2500;

  enum State : int32_t {
    kWaitForIndexes = 0,
    kReadStoreFigures = 1,
    kWalk = 2,
    kWalkMore = 3,
    kDrain = 4,
    kFinished = 5,
  };

  struct Progress {
    bool counts = true;          // the archive's InBackgroundDownload
    uint64_t size = 0;           // bytes
    int32_t checked = 0;
    int32_t total = 0;
    int32_t requested = 0;
    int32_t requestable = 0;     // groups the disk store lacks (all of them without a store)
    int32_t stored = 0;          // groups the disk store held when the walk began
    float weight = 0.0f;         // share of the total size
    bool left_out = false;       // its index could not be loaded
  };

  using Clock = std::function<int64_t()>;            // steady ms
  using ByteCounter = std::function<uint64_t()>;     // bytes received so far
  using SocketTest = std::function<bool()>;          // the update worker holds a socket

  // Archives are taken from the manager's declarations now.
  CacheDownloader(CacheManager& manager, Clock clock, ByteCounter received, SocketTest holdsSocket);

  void Update();
  void SetLimit(int32_t limit) { limit_ = limit; }
  int32_t Limit() const { return limit_; }

  int32_t CurrentState() const { return state_; }
  const std::vector<Progress>& Items() const { return progress_; }
  const std::vector<const ArchiveInfo*>& Archives() const { return archives_; }
  float Rate() const { return rate_; }
  uint64_t TotalSize() const { return totalSize_; }
  uint64_t DoneSize() const { return doneSize_; }
  int32_t GroupsDone() const { return groupsDone_; }
  int32_t TotalGroups() const { return totalGroups_; }
  size_t Outstanding() const { return checks_.size(); }

 private:
  struct Check {
    size_t archive;     // index into archives_
    int32_t group;
    bool requested;
  };

  void Count(const Check& check);
  bool NextGroup(size_t& archive, int32_t& group);
  void NextArchive();
  void ComputeTotals();

  CacheManager& manager_;
  Clock clock_;
  ByteCounter received_;
  SocketTest holdsSocket_;
  std::vector<const ArchiveInfo*> archives_;
  bool enabled_ = true;
  int32_t limit_ = kDefaultLimit;
  int32_t archiveCursor_ = -1;
  std::vector<uint32_t> groups_;  // of the current archive
  size_t groupCursor_ = 0;
  bool groupsLoaded_ = false;
  std::vector<Check> checks_;
  uint64_t totalSize_ = 0;
  uint64_t doneSize_ = 0;
  float rate_ = 0.0f;
  int64_t lastSampleMs_ = 0;
  uint64_t lastBytes_ = 0;
  std::vector<Progress> progress_;
  int32_t state_ = kWaitForIndexes;
  int32_t groupsDone_ = 0;
  int32_t totalGroups_ = 0;
};

}  // namespace hlx
