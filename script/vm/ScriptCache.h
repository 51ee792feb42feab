// ScriptCache: decoded client scripts by id, shared by every run.
//
// A miss takes the script's file from the ScriptFileSource (the definition
// layer holds one buffer per script id), decodes it into a Script taken from
// a pool of 1024 reusable objects (the heap beyond that) and caches it. The
// cache keeps at most 1024 entries in least-recently-used order and a
// per-tick Sweep drops entries unused for 500 ticks that nothing else holds.
// Dropping an entry drops only the cache's reference: states and call frames
// that hold the script keep it.
//
// Ownership: the cache owns its entries and the pool; a pooled Script
// returns to the pool when its last reference goes (the pool lives as long
// as any of its scripts). The cache runs on the main thread; the pool has
// its own mutex because references may be dropped elsewhere.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>

#include "script/vm/Script.h"

namespace hlx {

class ByteBuffer;

class ScriptFileSource : public ScriptVariableSource {
 public:
  // The file of a script id; null or an empty buffer when it is not loaded.
  virtual ByteBuffer* GetScriptFile(uint32_t id) = 0;
};

class ScriptPool;

class ScriptCache {
 public:
  static constexpr int32_t kCapacity = 1024;
  static constexpr uint64_t kSweepAge = 500;
  static constexpr int32_t kPoolSize = 1024;

  explicit ScriptCache(ScriptFileSource& files, int32_t capacity = kCapacity);
  ~ScriptCache();
  ScriptCache(const ScriptCache&) = delete;
  ScriptCache& operator=(const ScriptCache&) = delete;

  // Ready with the script, or Failed with an empty reference (no file, or a
  // file that does not decode).
  ScriptLoad GetScript(uint32_t id, std::shared_ptr<const Script>& script);
  // The same lookup without a reference of the caller's own: the cache's
  // reference to the script, null when it is not Ready. The pointer is good
  // until the next call into the cache (a call path that resolves its
  // callee on every call pays no reference count for it).
  const std::shared_ptr<const Script>* Find(uint32_t id) {
    // The common case of a call: the script found last, already the most
    // recent entry, needs no table and no move.
    const Recent& recent = recent_[id % kRecentSlots];
    if (recent.valid && recent.id == id && std::next(recent.entry) == lru_.end() && recent.entry->script != nullptr) {
      recent.entry->lastUse = useStamp_;
      return &recent.entry->script;
    }
    return FindAndTouch(id);
  }
  // Once per tick: advances the use stamp and drops old entries.
  void Sweep();
  // Drops every entry (the client's reset); scripts held elsewhere live on.
  void Clear();

  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  // The source of the scripts and of the variable definitions they name.
  ScriptFileSource& Files() { return files_; }
  bool Contains(uint32_t id) const { return entries_.count(id) != 0; }
  uint64_t UseStamp() const { return useStamp_; }
  int32_t PooledInUse() const;
  uint64_t DecodeCount() const { return decodeCount_; }
  // The bytes of every file decoded so far: a call that missed the cache
  // charges its run for the decode by the growth of this count.
  uint64_t DecodedBytes() const { return decodedBytes_; }

 private:
  struct Entry {
    uint32_t id;
    std::shared_ptr<const Script> script;
    uint64_t lastUse;
  };
  using Lru = std::list<Entry>;  // least recently used first

  const std::shared_ptr<const Script>* FindAndTouch(uint32_t id);
  void Remove(Lru::iterator it);
  // Remembers a hit so the next lookup of that id skips the hash table.
  void Remember(uint32_t id, Lru::iterator it);

  // The last entries found, by the id's low bits; an id whose slot is
  // empty or holds another id takes the table. Remove forgets its entry.
  static constexpr uint32_t kRecentSlots = 16;
  struct Recent {
    bool valid = false;
    uint32_t id = 0;
    Lru::iterator entry;
  };

  ScriptFileSource& files_;
  int32_t capacity_;
  int32_t budget_;
  Lru lru_;
  std::unordered_map<uint32_t, Lru::iterator> entries_;
  uint64_t useStamp_ = 0;
  uint64_t decodeCount_ = 0;
  uint64_t decodedBytes_ = 0;
  std::shared_ptr<ScriptPool> pool_;
  Recent recent_[kRecentSlots];
};

}  // namespace hlx
