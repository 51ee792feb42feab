// HashTable find and insert against std::unordered_map, and Whirlpool bytes
// per second.
#include "core/containers/HashTable.h"
#include "core/hash/Whirlpool.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

using Table = hlx::HashTable<uint32_t, uint64_t, hlx::IntegerKeyHash, hlx::HeapHashAlloc>;

// Xorshift from a fixed nonzero seed, so both containers get the same keys on every run. With the
// shifts 13, 17 and 5 the 32-bit state passes through all nonzero values before it repeats, so the
// keys are distinct and never 0.
std::vector<uint32_t> Keys(int64_t count) {
  std::vector<uint32_t> keys(static_cast<size_t>(count));
  uint32_t x = 2463534242u;
  for (auto& k : keys) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    k = x;
  }
  return keys;
}

void BM_HashTableInsert(benchmark::State& state) {
  const auto keys = Keys(state.range(0));
  for (auto _ : state) {
    // The table is made and destroyed inside the timed loop, so growth from empty and teardown
    // count towards the insert cost, as they do for the map below.
    Table table;
    for (uint32_t k : keys) table.FindOrInsert(k).node->value = k;
    benchmark::DoNotOptimize(table.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableInsert)->Arg(1000)->Arg(100000);

void BM_UnorderedMapInsert(benchmark::State& state) {
  const auto keys = Keys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<uint32_t, uint64_t> map;
    for (uint32_t k : keys) map[k] = k;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapInsert)->Arg(1000)->Arg(100000);

void BM_HashTableFind(benchmark::State& state) {
  const auto keys = Keys(state.range(0));
  Table table;
  for (uint32_t k : keys) table.FindOrInsert(k).node->value = k;
  for (auto _ : state) {
    uint64_t sum = 0;
    // The result is dereferenced unchecked, which relies on the same key list having filled the
    // table before the loop. The sum gives DoNotOptimize a value that depends on every lookup.
    for (uint32_t k : keys) sum += table.Find(k)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableFind)->Arg(1000)->Arg(100000);

void BM_UnorderedMapFind(benchmark::State& state) {
  const auto keys = Keys(state.range(0));
  std::unordered_map<uint32_t, uint64_t> map;
  for (uint32_t k : keys) map[k] = k;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapFind)->Arg(1000)->Arg(100000);

void BM_Whirlpool(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x61);
  uint8_t digest[hlx::kWhirlpoolDigestBytes];
  for (auto _ : state) {
    hlx::WhirlpoolDigest(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// A 64-byte message pads to two 64-byte blocks (64 + 1 + 32 = 97, rounded up to 128), so the small
// case shows the per-call cost that 1 MiB spreads over some 16384 blocks.
BENCHMARK(BM_Whirlpool)->Arg(64)->Arg(1 << 20);

}  // namespace
