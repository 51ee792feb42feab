// DecodedGroupCache: decoded groups kept in memory, keyed by archive and
// group, so that loaders take their files without decoding a group again.
//
// Each entry (a pooled DecodedGroup: version, CRC and a shared buffer with
// the unpacked group, or the file itself for a one-file group) sits in a hash
// table whose nodes and first 4097 buckets live inside the cache, and in a
// use order from least to most recently used. A byte budget of 64 MiB evicts
// from the least recently used end on insertion, whoever still holds the
// data; ageing (once per game tick) drops entries unused for 1024 ticks that
// nobody else holds. A single group larger than the whole budget is kept
// alone: the insertion evicts everything else.
//
// The cache owns its nodes and one reference to each entry; callers share
// entries and buffers through SharedRefs. It takes no lock: the cache
// manager's lock covers every call (see CacheManager). Entries and buffers
// may be released on any thread (their pools lock themselves).
#pragma once

#include <cstdint>

#include "cache/CacheTokens.h"
#include "cache/SharedByteArray.h"
#include "core/containers/HashTable.h"
#include "core/memory/FixedPool.h"

namespace hlx {

class ReferenceTable;

struct DecodedGroup {
  int32_t version = 0;
  int32_t crc = 0;
  SharedByteArray data;
};

inline constexpr int32_t kDecodedGroupPoolSlots = 18432;
using DecodedGroupPool = FixedPool<DecodedGroup, kDecodedGroupPoolSlots>;

// The group key shared with the update protocol: archive | group << 8 as a
// signed 32-bit value (group -1 is an archive's own index).
inline int32_t GroupKey(int32_t archive, int32_t group) {
  return static_cast<int32_t>(static_cast<uint32_t>(archive) | (static_cast<uint32_t>(group) << 8));
}

class DecodedGroupCache {
 public:
  static constexpr int32_t kBudgetBytes = 67108864;
  static constexpr int32_t kAgeLimitTicks = 1024;
  static constexpr uint64_t kInlineBuckets = 4097;
  static constexpr uint64_t kInlineNodes = 4096;

  DecodedGroupCache() = default;
  ~DecodedGroupCache() { Clear(); }
  DecodedGroupCache(const DecodedGroupCache&) = delete;
  DecodedGroupCache& operator=(const DecodedGroupCache&) = delete;

  void Insert(int32_t archive, int32_t group, int32_t version, int32_t crc, const SharedByteArray& data);
  void Erase(int32_t key);
  // Once per game tick.
  void Age();
  void Clear();

  // The cached group when its version and CRC still match the table (a
  // stale one is dropped); moves it to the most recently used end.
  SharedRef<DecodedGroup> Lookup(int32_t archive, int32_t group, const ReferenceTable& table);
  // Done with the file in `output`, or Pending when the group is not cached.
  // A one-file group's buffer is shared (and, with releaseAfter, the group
  // leaves the cache); a file of a multi-file group is copied out into a new
  // shared buffer and the group stays. Failed when the cached group does not
  // hold the file's position.
  const AssetStatus& ExtractFile(SharedByteArray& output, int32_t archive, int32_t group, uint32_t file,
                                 const ReferenceTable& table, bool releaseAfter);

  int64_t BytesLeft() const { return bytesLeft_; }
  uint64_t Count() const { return table_.Size(); }
  uint64_t TickCount() const { return tickCount_; }

 private:
  struct Slot;
  using Node = HashNode<uint64_t, Slot>;
  struct Slot {
    SharedRef<DecodedGroup> entry;
    uint32_t key32 = 0;
    uint32_t size = 0;         // bytes counted against the budget
    uint64_t lastUse = 0;      // tick count of the last insertion or lookup
    Node* older = nullptr;     // use order neighbours
    Node* newer = nullptr;
  };
  using Table = HashTable<uint64_t, Slot, IntegerKeyHash, PoolHashAlloc<Node, kInlineNodes>, kInlineBuckets>;

  static uint64_t NodeKey(int32_t key) { return static_cast<uint32_t>(key); }
  void Unlink(Node* node);
  void Append(Node* node);
  void Remove(Node* node);  // gives the bytes back, unlinks and erases

  int32_t budget_ = kBudgetBytes;
  int32_t ageLimit_ = kAgeLimitTicks;
  int32_t budgetEnabled_ = kBudgetBytes;
  int64_t bytesLeft_ = kBudgetBytes;  // negative only while one oversized group is kept alone
  Table table_;
  Node* oldest_ = nullptr;  // least recently used end
  Node* newest_ = nullptr;  // most recently used end
  uint64_t tickCount_ = 0;
};

}  // namespace hlx
