#include "cache/BackgroundDownload.h"

#include <algorithm>

#include "cache/CacheManager.h"

namespace hlx {

CacheDownloader::CacheDownloader(CacheManager& manager, Clock clock, ByteCounter received, SocketTest holdsSocket)
    : manager_(manager), clock_(std::move(clock)), received_(std::move(received)), holdsSocket_(std::move(holdsSocket)) {
  for (int32_t id = 0; id <= manager_.HighestArchiveId(); ++id) {
    const ArchiveInfo* archive = manager_.Archive(id);
    if (archive != nullptr && archive->UsePriority && archive->Priority->value != 3) archives_.push_back(archive);
  }
  std::stable_sort(archives_.begin(), archives_.end(), [](const ArchiveInfo* a, const ArchiveInfo* b) {
    return a->Priority->value < b->Priority->value;
  });
  progress_.resize(archives_.size());
  for (size_t i = 0; i < archives_.size(); ++i) progress_[i].counts = archives_[i]->InBackgroundDownload != 0;
  lastSampleMs_ = clock_ ? clock_() : 0;
  lastBytes_ = received_ ? received_() : 0;
}

void CacheDownloader::Count(const Check& check) {
  Progress& item = progress_[check.archive];
  ++item.checked;
  if (check.requested && item.requestable > 0) ++item.requested;
  ++groupsDone_;
}

void CacheDownloader::ComputeTotals() {
  totalGroups_ = 0;
  totalSize_ = 0;
  double countedKiB = 0.0;
  for (size_t i = 0; i < archives_.size(); ++i) {
    Progress& item = progress_[i];
    if (item.left_out) continue;
    std::vector<uint32_t> ids;
    uint64_t tableSize = 0;
    manager_.CurrentGroupIds(static_cast<int32_t>(archives_[i]->Id), ids, tableSize);
    item.total = static_cast<int32_t>(ids.size());
    item.requestable = item.total;
    totalGroups_ += item.total;
    totalSize_ += archives_[i]->MasterSize;
    item.size = tableSize > 0 ? tableSize : archives_[i]->MasterSize;
    if (item.counts) countedKiB += static_cast<double>(item.size / 1024);
  }
  // Weights by size in KiB; the last counting archive takes what is left so
  // that they add up to exactly 1.
  float sum = 0.0f;
  int32_t last = -1;
  for (size_t i = 0; i < archives_.size(); ++i) {
    Progress& item = progress_[i];
    if (!item.counts || item.left_out) continue;
    item.weight = countedKiB > 0.0 ? static_cast<float>(static_cast<double>(item.size / 1024) / countedKiB) : 0.0f;
    sum += item.weight;
    last = static_cast<int32_t>(i);
  }
  if (last >= 0) progress_[last].weight = 1.0f - (sum - progress_[last].weight);
}

void CacheDownloader::NextArchive() {
  ++archiveCursor_;
  groups_.clear();
  groupCursor_ = 0;
  groupsLoaded_ = false;
  while (archiveCursor_ < static_cast<int32_t>(archives_.size()) && progress_[archiveCursor_].left_out) ++archiveCursor_;
}

bool CacheDownloader::NextGroup(size_t& archive, int32_t& group) {
  for (;;) {
    if (archiveCursor_ >= static_cast<int32_t>(archives_.size())) {
      state_ = kDrain;
      return false;
    }
    if (!groupsLoaded_) {
      uint64_t ignored = 0;
      if (!IsDone(manager_.IsArchiveReady(*archives_[archiveCursor_]))) return false;  // wait for its index
      manager_.CurrentGroupIds(static_cast<int32_t>(archives_[archiveCursor_]->Id), groups_, ignored);
      groupsLoaded_ = true;
    }
    if (groupCursor_ < groups_.size()) {
      archive = static_cast<size_t>(archiveCursor_);
      group = static_cast<int32_t>(groups_[groupCursor_++]);
      return true;
    }
    NextArchive();
  }
}

void CacheDownloader::Update() {
  if (!enabled_ || limit_ == 0 || state_ == kFinished) return;

  for (size_t i = 0; i < checks_.size();) {
    Check& check = checks_[i];
    bool started = false;
    if (IsPending(manager_.CheckGroup(*archives_[check.archive], check.group, started))) {
      check.requested = check.requested || started;
      ++i;
    } else {
      Count(check);
      checks_.erase(checks_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  const int64_t now = clock_ ? clock_() : 0;
  if (now - lastSampleMs_ > kRateSampleMs - 1) {
    const uint64_t bytes = received_ ? received_() : 0;
    rate_ = 0.0f;
    if (holdsSocket_ && holdsSocket_() && now > lastSampleMs_) {
      rate_ = static_cast<float>(static_cast<double>(bytes - lastBytes_) / 1048576.0 /
                                 (static_cast<double>(now - lastSampleMs_) / 1000.0));
    }
    lastSampleMs_ = now;
    lastBytes_ = bytes;
  }

  if (state_ == kDrain) {
    if (!checks_.empty()) return;
    groupsDone_ = totalGroups_;
    doneSize_ = totalSize_;
    for (Progress& item : progress_) {
      if (!item.counts) continue;
      item.checked = item.total;
      item.requested = item.requestable;
    }
    state_ = kFinished;
    return;
  }
  if (checks_.size() >= static_cast<size_t>(limit_)) return;

  if (state_ == kWaitForIndexes) {
    // Every archive is asked each time, so that all their indexes load at
    // once; stopping at the first pending one would load them one by one, a
    // store round trip and a tick each.
    bool pending = false;
    for (size_t i = 0; i < archives_.size(); ++i) {
      const AssetStatus& ready = manager_.IsArchiveReady(*archives_[i]);
      if (IsPending(ready)) {
        pending = true;
        continue;
      }
      // An archive whose index cannot be had is left out of the walk.
      progress_[i].left_out = IsFailed(ready);
    }
    if (pending) return;
    ComputeTotals();
    rate_ = 0.0f;
    state_ = kReadStoreFigures;
  }
  if (state_ == kReadStoreFigures) {
    // Each archive in turn, once the disk store has settled its figures:
    // the groups it already holds and the ones that will have to be asked for.
    // Archives are taken in order, but every one not yet settled is asked,
    // so that the store counts them all at once instead of one per tick.
    bool waiting = false;
    for (int32_t i = archiveCursor_ + 1; i < static_cast<int32_t>(archives_.size()); ++i) {
      Progress& item = progress_[i];
      StoreArchiveFigures figures;
      if (!item.left_out && manager_.StoreFigures(static_cast<int32_t>(archives_[i]->Id), figures)) {
        if (!figures.ready || figures.busy) {
          waiting = true;  // a later tick
          continue;
        }
        if (waiting) continue;  // taken at its turn
        item.stored = figures.stored;
        item.requestable = std::max(figures.missing, 0);
      }
      if (!waiting) archiveCursor_ = i;
    }
    if (waiting) return;
    archiveCursor_ = -1;
    NextArchive();
    state_ = kWalk;
  }
  while (state_ == kWalk || state_ == kWalkMore) {
    size_t archive = 0;
    int32_t group = 0;
    if (!NextGroup(archive, group)) return;
    bool started = false;
    Check check{archive, group, false};
    if (IsPending(manager_.CheckGroup(*archives_[archive], group, started))) {
      check.requested = started;
      checks_.push_back(check);
    } else {
      Count(check);
    }
    if (checks_.size() >= static_cast<size_t>(limit_)) {
      state_ = kWalk;
      return;
    }
    state_ = kWalkMore;
  }
}

}  // namespace hlx
