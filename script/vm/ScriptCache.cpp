#include "script/vm/ScriptCache.h"

#include <mutex>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "script/vm/ScriptOpcodeTable.h"

namespace hlx {

// The reusable Script objects, created on first use. Lock: `mutex` guards
// `free` and `taken`; the objects themselves belong to whoever took them.
class ScriptPool : public std::enable_shared_from_this<ScriptPool> {
 public:
  explicit ScriptPool(int32_t size) : size_(size) {}

  // A cleared script, pooled while slots remain, else from the heap.
  std::shared_ptr<Script> Take() {
    Script* script = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (slots_.empty()) slots_.resize(static_cast<size_t>(size_));
      if (!free_.empty()) {
        script = free_.back();
        free_.pop_back();
        ++taken_;
      } else if (next_ < size_) {
        script = &slots_[static_cast<size_t>(next_++)];
        ++taken_;
      }
    }
    if (script == nullptr) return std::make_shared<Script>();
    // A reused object must not carry the previous script's contents.
    script->id = 0;
    script->Clear();
    std::shared_ptr<ScriptPool> self = shared_from_this();
    return std::shared_ptr<Script>(script, [self](Script* s) { self->Give(s); });
  }

  int32_t Taken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
  }

 private:
  void Give(Script* script) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(script);
    --taken_;
  }

  const int32_t size_;
  mutable std::mutex mutex_;
  std::vector<Script> slots_;   // never resized after the first Take
  std::vector<Script*> free_;
  int32_t next_ = 0;
  int32_t taken_ = 0;
};

namespace {

bool IsCoreOpcode(uint16_t opcode) { return ScriptOpcodeTable::IsCore(opcode); }

}  // namespace

ScriptCache::ScriptCache(ScriptFileSource& files, int32_t capacity)
    : files_(files), capacity_(capacity), budget_(capacity), pool_(std::make_shared<ScriptPool>(kPoolSize)) {}

ScriptCache::~ScriptCache() = default;

int32_t ScriptCache::PooledInUse() const { return pool_->Taken(); }

ScriptLoad ScriptCache::GetScript(uint32_t id, std::shared_ptr<const Script>& script) {
  const std::shared_ptr<const Script>* found = Find(id);
  if (found == nullptr) {
    script.reset();
    return ScriptLoad::Failed;
  }
  script = *found;
  return ScriptLoad::Ready;
}

void ScriptCache::Remember(uint32_t id, Lru::iterator it) {
  Recent& slot = recent_[id % kRecentSlots];
  slot.valid = true;
  slot.id = id;
  slot.entry = it;
}

const std::shared_ptr<const Script>* ScriptCache::FindAndTouch(uint32_t id) {
  // 1. A hit moves to the recent end.
  Recent& recent = recent_[id % kRecentSlots];
  Lru::iterator hit = lru_.end();
  if (recent.valid && recent.id == id) {
    hit = recent.entry;
  } else if (auto found = entries_.find(id); found != entries_.end()) {
    hit = found->second;
  }
  if (hit != lru_.end() && hit->script != nullptr) {
    hit->lastUse = useStamp_;
    lru_.splice(lru_.end(), lru_, hit);
    Remember(id, hit);
    return &hit->script;
  }

  // 2. The file; a script that is not loaded is not cached.
  ByteBuffer* file = files_.GetScriptFile(id);
  if (file == nullptr || file->Capacity() == 0) return nullptr;

  // 3. Decode into a pooled object.
  std::shared_ptr<Script> decoded = pool_->Take();
  decoded->id = id;
  file->SetPosition(0);
  ++decodeCount_;
  decodedBytes_ += file->Capacity();
  if (decoded->Decode(*file, &IsCoreOpcode, &files_) != ScriptLoad::Ready) return nullptr;

  // 4. Replace an old entry; 5. make room.
  if (auto old = entries_.find(id); old != entries_.end()) Remove(old->second);
  if (capacity_ != 0) {
    --budget_;
    while (budget_ < 0 && !lru_.empty()) Remove(lru_.begin());
  }
  // 6. Insert at the recent end.
  lru_.push_back(Entry{id, std::move(decoded), useStamp_});
  const Lru::iterator added = std::prev(lru_.end());
  entries_[id] = added;
  Remember(id, added);
  return &added->script;
}

void ScriptCache::Remove(Lru::iterator it) {
  if (capacity_ != 0) ++budget_;
  Recent& recent = recent_[it->id % kRecentSlots];
  if (recent.valid && recent.entry == it) recent.valid = false;
  entries_.erase(it->id);
  lru_.erase(it);
}

void ScriptCache::Sweep() {
  ++useStamp_;
  for (auto it = lru_.begin(); it != lru_.end();) {
    if (useStamp_ - it->lastUse < kSweepAge) break;
    auto next = std::next(it);
    // Held elsewhere (a running or suspended state, a call frame): kept.
    if (it->script.use_count() == 1) Remove(it);
    it = next;
  }
}

void ScriptCache::Clear() {
  // A running or suspended state holds its own reference: only the cache's goes.
  for (auto it = lru_.begin(); it != lru_.end();) {
    auto next = std::next(it);
    Remove(it);
    it = next;
  }
}

}  // namespace hlx
