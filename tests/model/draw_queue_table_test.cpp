#include <gtest/gtest.h>

#include <algorithm>

#include "model/draw/DrawQueueTable.h"

namespace hlx {
namespace {

class CountedRecord final : public DrawItem {
 public:
  explicit CountedRecord(int* released) : released_(released) {}
  void Release() override {
    ++*released_;
    delete this;
  }
  Drawer& GetDrawer(DrawerHost& renderer) const override { return renderer.FirstDrawer(); }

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
  table.Init(nullptr, nullptr, 0, 0, nullptr);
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
  const DrawQueueOverride overrides[] = {{3, 0, 0}};
  table.Init(nullptr, overrides, 1, 0, nullptr);
  EXPECT_EQ(ModesOfKind(table, 3), (std::vector<uint32_t>{0, 0, 1, 1, 0, 0, 2, 5, 2, 2}));
  EXPECT_EQ(ModesOfKind(table, 2), (std::vector<uint32_t>{2, 2, 1, 1, 2, 2, 2, 5, 2, 2}));
}

TEST(DrawQueueTable, SpriteAndSceneTablesReserveAndSortAsGiven) {
  int owner = 0, state = 0;
  DrawQueueTable sprite;
  sprite.Init(&owner, kSpriteTableOverrides, std::size(kSpriteTableOverrides), 0, &state);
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
    EXPECT_EQ(c.table->Queue(c.kind, 0).sortMode, c.opaqueMode) << c.kind;
    EXPECT_EQ(c.table->Queue(c.kind, 5).sortMode, c.opaqueMode) << c.kind;
    EXPECT_EQ(c.table->Queue(c.kind, 2).sortMode, 1u) << c.kind;
    EXPECT_GE(c.table->Queue(c.kind, 9).entries.capacity(), c.reserve) << c.kind;
  }
  for (const auto& records : scene.recordArrays) {
    ASSERT_EQ(records.size(), 256u * 48u);
    EXPECT_EQ(std::count(records.begin(), records.end(), 0), static_cast<std::ptrdiff_t>(records.size()));
  }
}

TEST(DrawQueueTable, QueuesOwnTheirRecordsAndErasingReleasesThem) {
  int released = 0;
  {
    DrawQueueTable table;
    table.Init(nullptr, nullptr, 0, 0, nullptr);
    DrawQueue& queue = table.Queue(0, 0);
    for (uint64_t k = 0; k < 5; ++k) table.Push(0, 0, k, new CountedRecord(&released));
    EXPECT_EQ(queue.entries.capacity(), 8u);  // 1, 2, 4, 8
    queue.Erase(1, 3);
    EXPECT_EQ(released, 2);
    ASSERT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.entries[0].sortKey, 0u);
    EXPECT_EQ(queue.entries[1].sortKey, 3u);
    EXPECT_EQ(queue.entries[2].sortKey, 4u);
    queue.Erase(2, 100);  // clamped
    EXPECT_EQ(released, 3);
    const size_t capacity = queue.entries.capacity();
    table.ClearQueues();
    EXPECT_EQ(released, 5);
    EXPECT_EQ(queue.entries.capacity(), capacity);
    table.Push(4, 9, 1, new CountedRecord(&released));
  }
  EXPECT_EQ(released, 6);  // the table's end releases what it still held
}

}  // namespace
}  // namespace hlx
