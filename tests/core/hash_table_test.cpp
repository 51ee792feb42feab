/*
 * Exercises the hash table and the maps, set and cache built around it through their public calls,
 * with counts small enough to follow by hand. Bucket counts come from a table of primes, the slot
 * after the last bucket holds an end marker, and an empty table points at a shared bucket array.
 * The allocator decides where nodes and buckets live: on the heap, in inline buffers, in storage
 * lent by the caller, or in a bounded stock of kept nodes. Tests compare addresses and node counts
 * to tell these apart.
 */
#include "core/containers/HashTable.h"
#include "core/containers/KeyedMaps.h"
#include "core/containers/PointerHashSet.h"
#include "core/containers/SharedRef.h"

#include <gtest/gtest.h>

#include "tests/core/ThreadAllocationWatch.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace hlx {
namespace {

using IntTable = HashTable<int32_t, int64_t, IntegerKeyHash, HeapHashAlloc>;

TEST(RehashPolicy, PrimeTableAndLookups) {
  // The strict order cannot take in entry 256, which repeats the prime at 255.
  for (int i = 0; i < kPrimeCount - 1; ++i) ASSERT_LT(kPrimeTable[i], kPrimeTable[i + 1]) << i;
  EXPECT_EQ(kPrimeTable[0], 2u);
  EXPECT_EQ(kPrimeTable[59], 953u);
  EXPECT_EQ(kPrimeTable[60], 1031u);
  EXPECT_EQ(kPrimeTable[249], 2767159799u);
  EXPECT_EQ(kPrimeTable[255], 4294967291u);
  EXPECT_EQ(kPrimeTable[256], 4294967291u);

  struct Case {
    uint64_t n;
    uint64_t prev;
    uint64_t next;
  };
  // Both lookups are inclusive, so 2 gives 2 either way, while 1025 falls between 953 and 1031.
  // Below the first prime the lower lookup answers 1, the bucket count of an empty table. A
  // request of 5000000000 is past the last prime and is held at 4294967291.
  const Case cases[] = {{1025, 953, 1031}, {2049, 2029, 2179}, {65, 61, 67}, {1000, 953, 1031},
                        {2, 2, 2},         {1, 1, 2},          {0, 1, 2},   {5000000000ull, 4294967291ull, 4294967291ull}};
  for (const Case& c : cases) {
    EXPECT_EQ(RehashPolicy::GetPrevBucketCount(c.n), c.prev) << c.n;
    RehashPolicy policy;
    EXPECT_EQ(policy.GetBucketCount(c.n), c.next) << c.n;
  }
  RehashPolicy policy;
  // nextResize is the bucket count times the load factor, 1031 * 2 = 2062. The request is not
  // divided by that factor: 1000 still gives 1031.
  policy.maxLoadFactor = 2.0f;
  EXPECT_EQ(policy.GetBucketCount(1000), 1031u);
  EXPECT_EQ(policy.nextResize, 2062u);
}

TEST(HashTable, BucketGrowthOneTwoFive) {
  IntTable table;
  EXPECT_EQ(table.BucketCount(), 1u);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Buckets(), SharedEmptyBuckets());
  // A full table doubles its count and rounds up to a prime. The third key overfills 2 buckets, so
  // 4 becomes 5; the sixth overfills 5, so 10 becomes 11.
  const uint64_t expected[] = {2, 2, 5, 5, 5, 11};
  for (int i = 0; i < 6; ++i) {
    auto result = table.FindOrInsert(i);
    EXPECT_TRUE(result.inserted);
    EXPECT_EQ(table.BucketCount(), expected[i]) << "after insertion " << i + 1;
    // The marker's index depends on the bucket count, so it must be written anew at each growth.
    EXPECT_EQ(table.Buckets()[table.BucketCount()], HashEndMarker());
  }
  EXPECT_EQ(table.GetRehashPolicy().nextResize, 11u);
  EXPECT_FALSE(table.FindOrInsert(3).inserted);
  EXPECT_EQ(table.Size(), 6u);
}

TEST(HashTable, RehashKeepsEveryKeyInItsBucket) {
  IntTable table;
  for (int32_t k = -50; k < 250; ++k) table.FindOrInsert(k).node->value = k * 3;
  table.Rehash(1031);
  EXPECT_EQ(table.Size(), 300u);
  EXPECT_EQ(table.Buckets()[1031], HashEndMarker());
  for (int32_t k = -50; k < 250; ++k) {
    auto it = table.Find(k);
    ASSERT_NE(it, table.end()) << k;
    EXPECT_EQ(it->value, k * 3);
    // Works out the bucket without Find and walks its chain to the null link, so a node hung in
    // the wrong chain is reported directly.
    const uint64_t bucket = IntegerKeyHash()(k) % 1031;
    bool found = false;
    for (auto* n = static_cast<IntTable::Node*>(table.Buckets()[bucket]); n != nullptr; n = n->next) found |= n->key == k;
    EXPECT_TRUE(found) << k;
  }
  EXPECT_EQ(table.Find(999), table.end());
}

TEST(HashTable, EraseDuringIteration) {
  IntTable table;
  for (int32_t k = 0; k < 100; ++k) table.FindOrInsert(k);
  std::set<int32_t> seen;
  for (auto it = table.begin(); it != table.end();) {
    seen.insert(it->key);
    if (it->key % 3 == 0) {
      // Erase returns the iterator to the next node, since the erased node can no longer lead
      // there. Of the keys 0 to 99, 34 are multiples of 3, which leaves 66, and all 100 must still
      // be seen.
      it = table.Erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(table.Size(), 66u);
  for (int32_t k = 0; k < 100; ++k) EXPECT_EQ(table.Contains(k), k % 3 != 0) << k;
  uint64_t count = 0;
  for (auto& node : table) count += node.key % 3 != 0;
  EXPECT_EQ(count, 66u);
  EXPECT_TRUE(table.Erase(1));
  EXPECT_FALSE(table.Erase(1));
  table.Clear();
  // Clear gives up the grown bucket array for the shared empty one, whereas ClearBuckets in the
  // pooled map test keeps its buckets.
  EXPECT_EQ(table.Buckets(), SharedEmptyBuckets());
  EXPECT_EQ(table.begin(), table.end());
}

TEST(StringHashMap, KeysHashUpToZeroButCompareWholeLength) {
  StringHashMap map;
  map.FindOrInsert("volume").node->value.AssignCString("80");
  const String a(std::string_view("ab\0x", 4));
  const String b(std::string_view("ab\0y", 4));
  // The hash stops at the zero byte, so both keys fall into the same chain and the comparison over
  // all four bytes has to separate them. The key "ab" has that hash too, yet must not be found.
  EXPECT_EQ(TextKeyHash()(a), TextKeyHash()(b));
  EXPECT_EQ(TextKeyHash()(a), HashFnv1("ab"));
  map.FindOrInsert(a).node->value.AssignCString("first");
  map.FindOrInsert(b).node->value.AssignCString("second");
  EXPECT_EQ(map.Size(), 3u);
  EXPECT_EQ(map.Find(a)->value.View(), "first");
  EXPECT_EQ(map.Find(b)->value.View(), "second");
  EXPECT_EQ(map.Find("volume")->value.View(), "80");
  EXPECT_EQ(map.Find(std::string_view("ab")), map.end());
}

TEST(U32HashMap, ValuesStartAtZero) {
  U32HashMap map;
  auto result = map.FindOrInsert(uint32_t{0xFFFFFFFF});
  EXPECT_EQ(result.node->value.first, 0u);
  EXPECT_EQ(result.node->value.second, 0u);
  EXPECT_EQ(sizeof(U32HashMap::Node), 32u);
  // An unsigned key is widened without a sign, so this one counts as 4294967295.
  EXPECT_EQ(map.BucketOf(IntegerKeyHash()(uint32_t{0xFFFFFFFF})), 0xFFFFFFFFull % map.BucketCount());
}

TEST(PointerHashSet, RegistersAndErases) {
  PointerHashSet set;
  int a = 0, b = 0;
  EXPECT_TRUE(set.Insert(&a));
  EXPECT_FALSE(set.Insert(&a));
  EXPECT_TRUE(set.Insert(&b));
  set.Erase(&a);
  set.Erase(&a);  // absent: nothing changes
  EXPECT_FALSE(set.Contains(&a));
  EXPECT_TRUE(set.Contains(&b));
  EXPECT_EQ(set.Size(), 1u);
}

TEST(PointerHashSet, AnyOfStopsAtTheFirstYesAndClearEmpties) {
  PointerHashSet set;
  int values[40] = {};
  for (int& v : values) set.Insert(&v);
  int visited = 0;
  EXPECT_FALSE(set.AnyOf([&](const void*) { return ++visited, false; }));
  EXPECT_EQ(visited, 40) << "a walk that finds nothing sees every address once";
  visited = 0;
  const void* found = nullptr;
  EXPECT_TRUE(set.AnyOf([&](const void* address) {
    ++visited;
    found = address;
    // No visiting order is assumed, so the number of calls is only bounded by 40. The variable
    // found keeps the last address passed in, so a walk that went on after the yes would overwrite
    // it.
    return address == &values[17];
  }));
  EXPECT_EQ(found, &values[17]);
  EXPECT_LE(visited, 40);
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.AnyOf([](const void*) { return true; })) << "an empty set answers no";
  EXPECT_TRUE(set.Insert(&values[0])) << "a cleared set takes addresses again";
}

TEST(LruCache, BudgetEvictsTheOldest) {
  LruCache<SharedRef<int>> cache;
  // The budget counts down from 2 as entries go in; once it is 0, a new id pushes out the oldest
  // entry.
  cache.SetBudget(true, 2);
  auto one = MakeShared<int>(1);
  cache.Insert(1, one);
  cache.Insert(2, MakeShared<int>(2));
  EXPECT_EQ(one.UseCount(), 2);
  cache.Insert(3, MakeShared<int>(3));
  EXPECT_EQ(cache.Find(1), nullptr);
  EXPECT_EQ(one.UseCount(), 1);  // the evicted entry released its reference
  EXPECT_EQ(cache.Budget(), 0);
  EXPECT_EQ(cache.Oldest()->id, 2u);
  // Id 2 is already present: its value is replaced and it becomes the newest, with nothing evicted
  // and no budget spent. That leaves id 3 as the oldest.
  cache.Insert(2, MakeShared<int>(22));
  EXPECT_EQ(cache.Budget(), 0);
  EXPECT_EQ(cache.Newest()->id, 2u);
  EXPECT_EQ(cache.Oldest()->id, 3u);
  EXPECT_EQ(*cache.Find(2)->ref, 22);
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_TRUE(cache.Erase(3));
  EXPECT_EQ(cache.Budget(), 1);
  EXPECT_EQ(cache.Oldest()->id, 2u);
  EXPECT_TRUE(cache.Erase(2));
  EXPECT_EQ(cache.Oldest(), nullptr);
}

TEST(PooledHashMap, StaysInItsInlineBuffers) {
  PooledHashMap<uint64_t, int64_t, 17, 17> map;
  EXPECT_EQ(map.BucketCount(), 17u);
  EXPECT_TRUE(map.UsesInlineBuckets());
  // At 10000 entries per bucket, 17 buckets serve 170000 entries, so the 18 inserts below cause no
  // growth.
  EXPECT_EQ(map.GetRehashPolicy().maxLoadFactor, 10000.0f);
  EXPECT_EQ(map.GetRehashPolicy().nextResize, 0u);
  for (uint64_t k = 0; k < 17; ++k) {
    auto result = map.FindOrInsert(k * 1000);
    EXPECT_TRUE(map.GetAllocator().Pool().Owns(result.node)) << k;
  }
  auto extra = map.FindOrInsert(uint64_t{999999});  // past the node buffer: a heap node
  EXPECT_FALSE(map.GetAllocator().Pool().Owns(extra.node));
  EXPECT_EQ(map.BucketCount(), 17u);
  EXPECT_TRUE(map.UsesInlineBuckets());
  // Drops the entries but keeps the 17 buckets. All 17 pool nodes were taken before, so a pool
  // node for key 5 proves that clearing gave nodes back.
  map.ClearBuckets();
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_EQ(map.BucketCount(), 17u);
  EXPECT_TRUE(map.GetAllocator().Pool().Owns(map.FindOrInsert(uint64_t{5}).node));  // reused from the free list
  map.Destroy();
  EXPECT_EQ(map.Size(), 0u);

  // A hint below 2 starts on the empty table; setting the policy then asks
  // for the smallest prime, 2, which no longer fits the inline buffer.
  PooledHashMap<int32_t, int32_t, 4, 1> tiny;
  EXPECT_EQ(tiny.BucketCount(), 2u);
  EXPECT_FALSE(tiny.UsesInlineBuckets());
  tiny.FindOrInsert(7);
  EXPECT_EQ(tiny.BucketCount(), 2u);
}

// A table started over caller storage: its buckets in the caller's bucket
// buffer while they fit, its first 7271 nodes from the caller's node region.
TEST(HashTableBuffers, ATableStartsOverTheCallersStorage) {
  using Table = HashTable<int32_t, int32_t, IntegerKeyHash, BufferHashAlloc>;
  constexpr uint64_t kSlots = 64;
  // The region has room for 100 nodes more than the table may use, so the count taken further down
  // shows the table's own limit and not the end of the storage.
  const uint64_t nodeBytes = (Table::kBufferNodes + 100) * sizeof(Table::Node) + 8;  // more than it takes
  std::vector<uint8_t> nodes(nodeBytes);
  void* buckets[kSlots];
  // Marks slots the table has not written; it is compared but never dereferenced.
  void* const kUntouched = reinterpret_cast<void*>(uintptr_t{0x5a5a5a5a});

  struct Case {
    uint64_t hint;
    uint64_t buckets;
    bool inCallerBuffer;
  };
  // The end marker needs a slot of its own: 53 buckets take 54 of the 64 slots, while 62 rounds up
  // to 67 and does not fit. Hints 0 and 1 use the shared empty array and must leave the buffer
  // alone.
  const Case cases[] = {{0, 1, false}, {1, 1, false}, {2, 2, true}, {10, 11, true}, {53, 53, true}, {62, 67, false}};
  for (const Case& c : cases) {
    for (void*& slot : buckets) slot = kUntouched;
    Table table;
    table.InitWithBuffers(c.hint, HashTableBuffers{nodes.data(), nodeBytes, buckets, kSlots});
    EXPECT_EQ(table.Size(), 0u) << c.hint;
    EXPECT_EQ(table.BucketCount(), c.buckets) << c.hint;
    EXPECT_EQ(table.GetRehashPolicy().maxLoadFactor, 1.0f);
    EXPECT_EQ(table.GetRehashPolicy().growthFactor, 2.0f);
    EXPECT_EQ(table.Buckets() == buckets, c.inCallerBuffer) << c.hint;
    if (c.buckets == 1) {
      EXPECT_EQ(table.Buckets(), SharedEmptyBuckets()) << c.hint;
      for (void* slot : buckets) EXPECT_EQ(slot, kUntouched) << "hint " << c.hint << " wrote the bucket buffer";
    } else if (c.inCallerBuffer) {
      for (uint64_t i = 0; i < c.buckets; ++i) EXPECT_EQ(buckets[i], nullptr) << c.hint << " bucket " << i;
      EXPECT_EQ(buckets[c.buckets], HashEndMarker()) << c.hint;
      EXPECT_EQ(buckets[c.buckets + 1], kUntouched) << c.hint;
    }
  }

  // Nodes: the region's first 7271, then the heap; a node given back is
  // the next one taken. Growth beyond the bucket buffer moves to the heap.
  Table table;
  table.InitWithBuffers(10, HashTableBuffers{nodes.data(), nodeBytes, buckets, kSlots});
  // 7271 + 5 = 7276 keys, so the last five nodes must come from outside the region.
  const int32_t total = static_cast<int32_t>(Table::kBufferNodes) + 5;
  int32_t inRegion = 0;
  for (int32_t k = 0; k < total; ++k) {
    auto result = table.FindOrInsert(k);
    ASSERT_TRUE(result.inserted);
    result.node->value = -k;
    inRegion += table.GetAllocator().Pool().Owns(result.node) ? 1 : 0;
  }
  EXPECT_EQ(inRegion, static_cast<int32_t>(Table::kBufferNodes));
  EXPECT_NE(table.Buckets(), static_cast<void* const*>(buckets)) << "grown past the bucket buffer";
  for (int32_t k = 0; k < total; k += 997) EXPECT_EQ(table.Find(k)->value, -k) << k;
  Table::Node* first = table.Find(0).GetNode();
  ASSERT_TRUE(table.Erase(0));
  EXPECT_EQ(table.FindOrInsert(123456).node, first);
  EXPECT_EQ(table.Size(), static_cast<uint64_t>(total));
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
}

TEST(IdPairHashMap, FindOrInsertZeroes) {
  IdPairHashMap map;
  auto result = map.FindOrInsert(-3);
  EXPECT_TRUE(result.inserted);
  EXPECT_EQ(result.node->value.first, 0);
  result.node->value.second = 9;
  EXPECT_EQ(map.FindOrInsert(-3).node->value.second, 9);
  // A negative key is widened with its sign, so -3 counts as 2^64 - 3 before the remainder is
  // taken.
  EXPECT_EQ(map.BucketOf(IntegerKeyHash()(int32_t{-3})), uint64_t(int64_t{-3}) % map.BucketCount());
}

// The same operations on std::unordered_map give the same contents.
TEST(HashTable, AgreesWithStandardMap) {
  IntTable table;
  std::unordered_map<int32_t, int64_t> reference;
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    // The seed is fixed and unsigned arithmetic wraps, so each run repeats the same steps. The top
    // 12 bits give keys from -2048 to 2047, few enough to recur in 5000 steps. An odd factor and
    // an odd addend flip the low bit each time, so erases and inserts alternate, beginning with an
    // erase.
    x = x * 1103515245u + 12345u;
    int32_t key = static_cast<int32_t>(x >> 20) - 2048;
    if (x & 1) {
      table.FindOrInsert(key).node->value = i;
      reference[key] = i;
    } else {
      EXPECT_EQ(table.Erase(key), reference.erase(key) == 1);
    }
  }
  // Equal sizes make the one-way loop below enough: once each reference key is matched, the table
  // has no room for an extra one.
  ASSERT_EQ(table.Size(), reference.size());
  for (auto& [key, value] : reference) EXPECT_EQ(table.Find(key)->value, value);
}

// Keys that come and go: once the table has held its largest count, the
// nodes of the keys that left serve the keys that arrive without the heap,
// each new key with a fresh value, and no more nodes are kept than the bound.
TEST(KeptNodeHashAlloc, KeysThatComeBackTakeTheNodesOfThoseThatLeftWithFreshValues) {
  using Kept = HashTable<int32_t, std::string, IntegerKeyHash, KeptNodeHashAlloc<16>>;
  Kept table;
  const std::string longName(64, 'n');  // too long for the text's own storage
  for (int32_t k = 0; k < 16; ++k) table.FindOrInsert(k).node->value = longName + std::to_string(k);
  for (int32_t k = 0; k < 16; ++k) EXPECT_TRUE(table.Erase(k));
  EXPECT_EQ(table.GetAllocator().KeptCount(), 16u);
  // Where counting is not supported the total is taken as 0, and the checks on insertion and fresh
  // values still run.
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  for (int round = 0; round < 3; ++round) {
    if (counted) watch.Start();
    for (int32_t k = 100; k < 116; ++k) {
      auto inserted = table.FindOrInsert(k + round);
      EXPECT_TRUE(inserted.inserted);
      EXPECT_TRUE(inserted.node->value.empty()) << "a kept node carries no value of its last key";
      // Eight characters fit inside the string object in the common standard libraries, so the
      // assignment itself adds nothing to the count.
      inserted.node->value.assign(8, 'v');
    }
    for (int32_t k = 100; k < 116; ++k) EXPECT_TRUE(table.Erase(k + round));
    const uint64_t allocations = counted ? watch.Stop() : 0;
    EXPECT_EQ(allocations, 0u) << "round " << round;
  }
  // The bound: the nodes of a larger count beyond it go back to the heap.
  for (int32_t k = 0; k < 40; ++k) table.FindOrInsert(k);
  // The 40 inserts use up the 16 kept nodes and need 24 more; the erases then keep 16 and release
  // the other 24.
  EXPECT_EQ(table.GetAllocator().KeptCount(), 0u);
  for (int32_t k = 0; k < 40; ++k) table.Erase(k);
  EXPECT_EQ(table.GetAllocator().KeptCount(), 16u);
  EXPECT_EQ(table.Size(), 0u);
  // A table moved hands its kept nodes on.
  Kept moved(std::move(table));
  EXPECT_EQ(moved.GetAllocator().KeptCount(), 16u);
  moved.FindOrInsert(7).node->value = "seven";
  EXPECT_EQ(moved.Find(7)->value, "seven");
  EXPECT_EQ(moved.GetAllocator().KeptCount(), 15u);
}

}  // namespace
}  // namespace hlx
