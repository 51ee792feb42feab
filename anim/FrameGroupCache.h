// FrameGroupCache: the loaded frame groups of animation sequences, shared by
// every sequence that uses them. A frame group is the set of frame files of
// one group of the frame archive; each file names (at bytes 1-2, big-endian)
// the group of its base in the base archive.
//
// GetFrameGroup is asked every frame until it answers a loaded record; each
// call advances the loading as far as the cache allows without waiting, and
// a record that is not loaded is worked on at most once every 5 ms. A group
// is decoded only when all of its files and all the bases they use are in
// memory; each distinct base is decoded once per group. A frame file too
// short for its base id, or one that fails to decode, leaves its entry empty.
//
// The cache keeps up to kCapacity records (least recently used evicted);
// records are shared references, so an evicted record lives on with its
// holders. Files come through AnimationFileSource, which the client
// implements over its cache manager. Main thread only; loaded records are
// read-only and may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/AnimationFrame.h"
#include "core/containers/KeyedMaps.h"

namespace hlx {

class AnimationFileSource {
 public:
  enum class State { Pending, Done, Failed };
  static constexpr int32_t kBaseArchive = 1;
  static constexpr int32_t kFrameArchive = 48;
  static constexpr int32_t kSkeletalArchive = 56;
  virtual ~AnimationFileSource() = default;
  virtual State ArchiveReady(int32_t archive) = 0;
  // The file ids of a group from the archive's reference table (empty when
  // the table knows the group neither way).
  virtual void GroupFileIds(int32_t archive, int32_t group, std::vector<uint32_t>& ids) = 0;
  // Presence of one file of a group; asks the cache to fetch a missing one.
  virtual State HasFile(int32_t archive, int32_t group, uint32_t file) = 0;
  // Presence of a single-file group; asks for it when missing.
  virtual State GroupExists(int32_t archive, int32_t group) = 0;
  // The bytes of a file that is present; false when it cannot be had.
  virtual bool FetchFile(int32_t archive, int32_t group, uint32_t file, std::vector<uint8_t>& out) = 0;
};

struct FrameGroupRecord {
  uint64_t lastAttempt = 0;
  uint8_t loaded = 0;
  std::vector<std::shared_ptr<const AnimationFrame>> frames;  // by file id
  int32_t groupId = -1;
  uint32_t largestFileId = 0;
  std::vector<uint32_t> fileIds;
  std::vector<std::vector<uint8_t>> files;
  uint8_t fetched = 0;
  bool idsListed = false;
};

class FrameGroupCache {
 public:
  static constexpr size_t kCapacity = 256;
  static constexpr uint64_t kRetryMs = 5;
  // A group naming a file id beyond this is bad data: it never loads.
  static constexpr uint32_t kMaxFileId = 65535;

  explicit FrameGroupCache(AnimationFileSource* source) : source_(source) {
    records_.SetBudget(true, static_cast<int32_t>(kCapacity));
  }

  // The loaded record of the group, or null while it is still loading.
  std::shared_ptr<const FrameGroupRecord> GetFrameGroup(int32_t groupId, uint64_t nowMs);
  size_t Size() const { return static_cast<size_t>(records_.Size()); }

 private:
  bool Advance(FrameGroupRecord& record);
  std::shared_ptr<FrameGroupRecord> Find(int32_t groupId);

  AnimationFileSource* source_;
  // By group id; the budget of kCapacity records evicts the least recently used.
  LruCache<std::shared_ptr<FrameGroupRecord>, kCapacity + 1, kCapacity + 3> records_;
};

}  // namespace hlx
