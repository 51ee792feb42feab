/*
 * Covers the table of draw queues, one for each pair of pass kind and slot, from setup to release.
 * Overrides choose sort modes and reserved room per kind, sort keys turn a mode and an item's
 * properties into one 64-bit order, and pushed records belong to the table until they are erased
 * or released. The records used here report their own release and drawing through a counter or log
 * that the test owns, so ownership and order can be checked after the records are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/draw/DrawQueueTable.h"

namespace hlx {
namespace {

// Deletes itself on release, so it must come from new, and nobody may touch it after handing it to
// a queue. The counter it points to has to outlive the table.
class CountedRecord final : public DrawItem {
 public:
  explicit CountedRecord(int* released) : released_(released) {}
  void Release() override {
    ++*released_;
    delete this;
  }
  void Draw(const QueueDrawArguments&) override {}

 private:
  int* released_;
};

std::vector<uint32_t> ModesOfKind(const DrawQueueTable& table, uint32_t kind) {
  std::vector<uint32_t> modes;
  for (uint32_t s = 0; s < DrawQueueTable::kSlots; ++s) modes.push_back(table.Queue(kind, s).sortMode);
  return modes;
}

TEST(DrawQueueTable, WithoutOverridesEveryKindHasTheDefaultModes) {
  DrawQueueTable table;
  table.Init(nullptr, {}, 0, nullptr);
  // Indexed by slot: slots 2 and 3 use mode 1, slot 7 uses mode 5 and the others use mode 2.
  const std::vector<uint32_t> expected = {2, 2, 1, 1, 2, 2, 2, 5, 2, 2};
  for (uint32_t kind = 0; kind < DrawQueueTable::kPassKinds; ++kind) {
    EXPECT_EQ(ModesOfKind(table, kind), expected) << kind;
    for (uint32_t s = 0; s < DrawQueueTable::kSlots; ++s) EXPECT_EQ(table.Queue(kind, s).slot, s);
  }
  // Kind-major: queue (k, s) is the (10 k + s)-th.
  EXPECT_EQ(&table.Queue(3, 7), &table.queues[37]);
}

TEST(DrawQueueTable, AnOverrideChangesOnlyTheFourMainSlotsOfItsKind) {
  DrawQueueTable table;
  // The fields are the kind, the entries to reserve and the sort mode. Mode 0 replaces the default
  // in slots 0, 1, 4 and 5 of kind 3, and the neighbouring kind 2 must not change.
  const DrawQueueOverride overrides[] = {{3, 0, 0}};
  table.Init(nullptr, overrides, 0, nullptr);
  EXPECT_EQ(ModesOfKind(table, 3), (std::vector<uint32_t>{0, 0, 1, 1, 0, 0, 2, 5, 2, 2}));
  EXPECT_EQ(ModesOfKind(table, 2), (std::vector<uint32_t>{2, 2, 1, 1, 2, 2, 2, 5, 2, 2}));
}

TEST(DrawQueueTable, SpriteAndSceneTablesReserveAndSortAsGiven) {
  int owner = 0, state = 0;
  DrawQueueTable sprite;
  sprite.Init(&owner, kSpriteTableOverrides, 0, &state);
  // The reserve reaches every slot of the overridden kind, unlike the sort mode, which changes in
  // four of them only.
  for (uint32_t s = 0; s < DrawQueueTable::kSlots; ++s) EXPECT_GE(sprite.Queue(3, s).entries.capacity(), 16u);
  EXPECT_EQ(sprite.Queue(2, 0).entries.capacity(), 0u);
  EXPECT_EQ(sprite.owner, &owner);
  EXPECT_EQ(sprite.sharedDrawState, &state);

  SceneQueueTables scene;
  scene.InitQueues(&owner, &state, 48);
  EXPECT_GE(scene.first.objectReferences.capacity(), 2048u);
  EXPECT_GE(scene.second.objectReferences.capacity(), 2048u);
  struct Case {
    const DrawQueueTable* table;
    uint32_t kind;
    uint32_t opaqueMode;
    size_t reserve;
  };
  const Case cases[] = {{&scene.first, 0, 0, 768},  {&scene.first, 1, 2, 768},  {&scene.first, 5, 2, 256},
                        {&scene.first, 6, 2, 16},   {&scene.second, 2, 0, 1024}, {&scene.second, 8, 0, 256},
                        {&scene.second, 3, 2, 1024}, {&scene.second, 4, 2, 384}, {&scene.second, 7, 5, 256}};
  for (const Case& c : cases) {
    // Slots 0 and 5 are the first and last that an override's mode reaches; slot 2 keeps mode 1
    // even for kind 7, whose override is mode 5.
    EXPECT_EQ(c.table->Queue(c.kind, 0).sortMode, c.opaqueMode) << c.kind;
    EXPECT_EQ(c.table->Queue(c.kind, 5).sortMode, c.opaqueMode) << c.kind;
    EXPECT_EQ(c.table->Queue(c.kind, 2).sortMode, 1u) << c.kind;
    EXPECT_GE(c.table->Queue(c.kind, 9).entries.capacity(), c.reserve) << c.kind;
  }
  for (const auto& records : scene.recordArrays) {
    // The last argument of InitQueues sets the size: 48 gives 256 * 48 = 12288 zeroed entries per
    // array.
    ASSERT_EQ(records.size(), 256u * 48u);
    EXPECT_EQ(std::count(records.begin(), records.end(), 0), static_cast<std::ptrdiff_t>(records.size()));
  }
}

TEST(DrawQueueTable, QueuesOwnTheirRecordsAndErasingReleasesThem) {
  int released = 0;
  {
    DrawQueueTable table;
    table.Init(nullptr, {}, 0, nullptr);
    DrawQueue& queue = table.Queue(0, 0);
    // Push takes the slot before the kind, the reverse of Queue(kind, slot). The two zeros here
    // hide that; the later pushes with 9, 4 and 4, 2 do not.
    for (uint64_t k = 0; k < 5; ++k) table.Push(k, new CountedRecord(&released), nullptr, nullptr, 0, 0);
    EXPECT_EQ(queue.entries.capacity(), 8u);  // 1, 2, 4, 8
    // The range is half-open: indices 1 and 2 go and keys 0, 3 and 4 close up.
    queue.Erase(1, 3);
    EXPECT_EQ(released, 2);
    ASSERT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.entries[0].key, 0u);
    EXPECT_EQ(queue.entries[1].key, 3u);
    EXPECT_EQ(queue.entries[2].key, 4u);
    // Index 2 holds key 4, the only entry left in the clamped range, so the count rises by one.
    queue.Erase(2, 100);  // clamped
    EXPECT_EQ(released, 3);
    const size_t capacity = queue.entries.capacity();
    // Releases the remaining two records but keeps the memory, so refilling the queue need not
    // grow it again.
    table.ReleaseAll();
    EXPECT_EQ(released, 5);
    EXPECT_EQ(queue.entries.capacity(), capacity);
    table.Push(1, new CountedRecord(&released), nullptr, nullptr, 9, 4);
  }
  EXPECT_EQ(released, 6);  // the table's end releases what it still held
}

// Logs -id when released and id * 10 + pass kind when drawn, so record 1 drawn in kind 3 logs 13
// and its release logs -1. One log therefore shows both events in order.
struct CountingRecord final : public DrawItem {
  explicit CountingRecord(std::vector<int>* log, int id) : log(log), id(id) {}
  void Release() override {
    log->push_back(-id);
    delete this;
  }
  void Draw(const QueueDrawArguments& arguments) override { log->push_back(id * 10 + int(arguments.passKind)); }
  std::vector<int>* log;
  int id;
};

TEST(SortKey, SixLayouts) {
  struct Case {
    uint32_t mode;
    uint8_t group, layer;
    uint16_t program;
    float depth;
    uint64_t key;
  };
  // Depth is rounded to a whole number, so 100.4 gives 100 and 100.6 gives 101. Modes 1, 3 and 5
  // subtract it from 0xFFFFFFFF to put far items first; modes 0, 2 and 4 instead store the layer
  // as 255 - 3 = 252. Modes 2 and 3 place the program above the depth, which groups items by
  // program first, and modes 4 and 5 place the depth above the group. A negative depth counts as
  // zero, and mode 6 has no layout and yields 0.
  const Case cases[] = {
      {0, 2, 3, 0x1234, 100.4f, (2ull << 56) | (100ull << 24) | (252ull << 16) | 0x1234},
      {1, 2, 3, 0x1234, 100.6f, (2ull << 56) | ((0xFFFFFFFFull - 101) << 24) | (3ull << 16) | 0x1234},
      {1, 2, 3, 0x1234, 0.0f, (2ull << 56) | (0xFFFFFFFFull << 24) | (3ull << 16) | 0x1234},
      {2, 2, 3, 0x1234, 7.0f, (2ull << 56) | (0x1234ull << 40) | (7ull << 8) | 252},
      {3, 2, 3, 0x1234, 7.0f, (2ull << 56) | (0x1234ull << 40) | ((0xFFFFFFFFull - 7) << 8) | 3},
      {3, 2, 3, 0x1234, -5.0f, (2ull << 56) | (0x1234ull << 40) | (0xFFFFFFFFull << 8) | 3},
      {4, 16, 3, 0x1234, 9.0f, (9ull << 32) | (16ull << 24) | (252ull << 16) | 0x1234},
      {5, 16, 3, 0x1234, 9.0f, ((0xFFFFFFFFull - 9) << 32) | (16ull << 24) | (3ull << 16) | 0x1234},
      {5, 16, 3, 0x1234, 0.0f, (0xFFFFFFFFull << 32) | (16ull << 24) | (3ull << 16) | 0x1234},
      {6, 2, 3, 0x1234, 9.0f, 0},
      // Depth beyond 32 bits saturates instead of spilling into the group.
      {0, 1, 0, 0, 1e20f, (1ull << 56) | (0xFFFFFFFFull << 24) | (255ull << 16)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeSortKey(c.mode, c.group, c.layer, c.program, c.depth), c.key) << "mode " << c.mode;
  }
  // Near first in modes 0 and 2, far first in 1, 3 and 5.
  EXPECT_LT(MakeSortKey(0, 2, 0, 1, 10), MakeSortKey(0, 2, 0, 1, 20));
  EXPECT_GT(MakeSortKey(1, 2, 0, 1, 10), MakeSortKey(1, 2, 0, 1, 20));
  EXPECT_GT(MakeSortKey(5, 2, 0, 1, 10), MakeSortKey(5, 2, 0, 1, 20));
}

TEST(DrawQueueTable, DefaultModesAndOverrides) {
  // Here the constructor alone sets the default modes; Init is not called.
  DrawQueueTable plain;
  const uint32_t expected[10] = {2, 2, 1, 1, 2, 2, 2, 5, 2, 2};
  for (uint32_t k = 0; k < kDrawPassKinds; ++k) {
    for (uint32_t s = 0; s < kDrawQueueSlots; ++s) {
      EXPECT_EQ(plain.SortMode(k, s), expected[s]);
      EXPECT_EQ(plain.Queue(k, s).slot, s);
    }
  }
  const DrawQueueOverride kind3[] = {{3, 16, 0}};
  DrawQueueTable sprite(nullptr, kind3, 0);
  const uint32_t modes3[10] = {0, 0, 1, 1, 0, 0, 2, 5, 2, 2};
  for (uint32_t s = 0; s < kDrawQueueSlots; ++s) {
    EXPECT_EQ(sprite.SortMode(3, s), modes3[s]);
    EXPECT_EQ(sprite.SortMode(2, s), expected[s]);
    EXPECT_GE(sprite.Queue(3, s).entries.capacity(), 16u);
  }
  DrawQueueTable second(nullptr, kSceneSecondTableOverrides, DrawQueueTable::kSceneObjectReserve);
  EXPECT_EQ(second.SortMode(2, 0), 0u);
  EXPECT_EQ(second.SortMode(7, 4), 5u);
  EXPECT_EQ(second.SortMode(7, 2), 1u);
  EXPECT_GE(second.objectReferences.capacity(), 2048u);
}

TEST(DrawQueueTable, ExecuteAndReleaseAll) {
  std::vector<int> log;
  DrawQueueTable table;
  uint32_t flagsA = 0;
  uint32_t flagsB = 1;
  QueueDrawArguments args;
  args.passKind = 3;
  table.ExecuteQueue(args, 0);  // empty: nothing drawn, nothing marked
  EXPECT_TRUE(log.empty());
  // Keys 5 and 1 are pushed out of order on purpose: drawing before the sort must follow push
  // order, and release after it must follow key order.
  table.Push(5, new CountingRecord(&log, 1), nullptr, &flagsA, 0, 3);
  table.Push(1, new CountingRecord(&log, 2), nullptr, &flagsB, 0, 3);
  table.Push(9, nullptr, nullptr, nullptr, 0, 3);
  // Slots run from 0 to 9. The table has taken ownership even though it can't store the record, so
  // it has to release it, which logs -4.
  table.Push(9, new CountingRecord(&log, 4), nullptr, nullptr, 10, 3);  // no such slot: released at once
  EXPECT_EQ(log, (std::vector<int>{-4}));
  log.clear();
  table.ExecuteQueue(args, 0);
  // Drawing doesn't consume entries, so a second run logs the same pair again.
  table.ExecuteQueue(args, 0);
  EXPECT_EQ(log, (std::vector<int>{13, 23, 13, 23}));
  EXPECT_EQ(flagsA, kDrawExecutedFlag);
  // The executed mark is added with OR, so the bit already set in flagsB survives.
  EXPECT_EQ(flagsB, 1u | kDrawExecutedFlag);
  table.SortQueue(3, 0);
  EXPECT_EQ(table.Queue(3, 0).entries[0].key, 1u);
  log.clear();
  const size_t capacity = table.Queue(3, 0).entries.capacity();
  table.ReleaseAll();
  // After the sort, record 2 with key 1 comes before record 1 with key 5.
  EXPECT_EQ(log, (std::vector<int>{-2, -1}));  // the null record is skipped
  EXPECT_EQ(table.EntryCount(), 0u);
  EXPECT_EQ(table.Queue(3, 0).entries.capacity(), capacity);
  log.clear();
  table.ExecuteQueue(args, 0);
  EXPECT_TRUE(log.empty());
}

TEST(DrawQueueTable, PushDoublesAndEraseReleasesTail) {
  std::vector<int> log;
  DrawQueueTable table;
  std::vector<size_t> capacities;
  for (int i = 0; i < 5; ++i) {
    table.Push(i, new CountingRecord(&log, i + 1), nullptr, nullptr, 4, 2);
    capacities.push_back(table.Queue(2, 4).entries.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
  // Takes kind, slot and first index, and releases from there to the end: indices 3 and 4 hold
  // records 4 and 5.
  table.EraseFrom(2, 4, 3);
  EXPECT_EQ(log, (std::vector<int>{-4, -5}));
  EXPECT_EQ(table.Queue(2, 4).entries.size(), 3u);
}

}  // namespace
}  // namespace hlx
