// The provider caches' id-keyed least-recently-used map: a hit (find, two
// list relinks) and a miss that evicts, against the standard-library LRU
// (unordered_map of list iterators, list of shared_ptr entries) doing the
// same work; and a hit that re-inserts the entry, as the caches did before
// Get relinked in place.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/common/BenchTable.h"
#include "core/containers/LruIdHashMap.h"

namespace {

struct LruBuilt {
  int32_t id = 0;
};

constexpr int32_t kCapacity = 64;

// The standard-library LRU with the same budget, eviction order and use
// stamp (the tick of the last use, which the sweeps read).
class StdLru {
 public:
  struct Entry {
    uint64_t first;
    std::shared_ptr<LruBuilt> second;
    uint64_t stamp = 0;
  };
  explicit StdLru(size_t capacity) : capacity_(capacity) { index_.reserve(capacity * 2); }
  LruBuilt* Get(uint64_t key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.end(), order_, it->second);
    it->second->stamp = tick_;
    return it->second->second.get();
  }
  void Insert(const std::shared_ptr<LruBuilt>& object, uint64_t key) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
    while (index_.size() >= capacity_) {
      index_.erase(order_.front().first);
      order_.pop_front();
    }
    order_.push_back(Entry{key, object, tick_});
    index_[key] = std::prev(order_.end());
  }

 private:
  size_t capacity_;
  uint64_t tick_ = 0;
  std::list<Entry> order_;
  std::unordered_map<uint64_t, std::list<Entry>::iterator> index_;
};

std::vector<uint64_t> LruKeys(size_t count, uint64_t range) {
  std::vector<uint64_t> keys(count);
  uint32_t x = 2463534242u;
  for (auto& k : keys) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    k = x % range;
  }
  return keys;
}

void BM_LruIdHashMapHit(benchmark::State& state) {
  hlx::LruIdHashMap<LruBuilt, kCapacity> map(kCapacity);
  for (int32_t i = 0; i < kCapacity; ++i) map.Insert(hlx::SharedRef<LruBuilt>(hlx::MakeShared<LruBuilt>()), i);
  const auto keys = LruKeys(4096, kCapacity);
  for (auto _ : state) {
    for (uint64_t k : keys) benchmark::DoNotOptimize(map.Get(k).ref.get());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_LruIdHashMapHit);

// The earlier hit: find, copy the reference, erase and insert it again.
void BM_LruReinsertOnHit(benchmark::State& state) {
  hlx::LruCache<hlx::SharedRef<LruBuilt>> cache;
  cache.SetBudget(true, kCapacity);
  for (int32_t i = 0; i < kCapacity; ++i) cache.Insert(i, hlx::SharedRef<LruBuilt>(hlx::MakeShared<LruBuilt>()));
  const auto keys = LruKeys(4096, kCapacity);
  for (auto _ : state) {
    for (uint64_t k : keys) {
      auto* entry = cache.Find(k);
      hlx::SharedRef<LruBuilt> ref = entry->ref;
      cache.Insert(k, ref);
      benchmark::DoNotOptimize(ref.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_LruReinsertOnHit);

void BM_StdLruHit(benchmark::State& state) {
  StdLru lru(kCapacity);
  for (int32_t i = 0; i < kCapacity; ++i) lru.Insert(std::make_shared<LruBuilt>(), i);
  const auto keys = LruKeys(4096, kCapacity);
  for (auto _ : state) {
    for (uint64_t k : keys) benchmark::DoNotOptimize(lru.Get(k));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_StdLruHit);

// Get, and on a miss insert (evicting once full): keys over twice the budget.
void BM_LruIdHashMapChurn(benchmark::State& state) {
  hlx::LruIdHashMap<LruBuilt, kCapacity> map(kCapacity);
  const hlx::SharedRef<LruBuilt> object(hlx::MakeShared<LruBuilt>());
  const auto keys = LruKeys(4096, kCapacity * 2);
  for (auto _ : state) {
    for (uint64_t k : keys) {
      if (!map.Get(k).ref) map.Insert(object, k);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_LruIdHashMapChurn);

void BM_StdLruChurn(benchmark::State& state) {
  StdLru lru(kCapacity);
  const auto object = std::make_shared<LruBuilt>();
  const auto keys = LruKeys(4096, kCapacity * 2);
  for (auto _ : state) {
    for (uint64_t k : keys) {
      if (lru.Get(k) == nullptr) lru.Insert(object, k);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_StdLruChurn);

const bool kLruVerdictRows[] = {
    hlx::bench::Compare({"provider cache hit vs std LRU", "BM_LruIdHashMapHit", "BM_StdLruHit", 1.0}),
    hlx::bench::Compare({"provider cache hit vs re-insert on hit", "BM_LruIdHashMapHit", "BM_LruReinsertOnHit", 1.0}),
    hlx::bench::Compare({"provider cache miss+evict vs std LRU", "BM_LruIdHashMapChurn", "BM_StdLruChurn", 1.0}),
};

}  // namespace
