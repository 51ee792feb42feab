#include <gtest/gtest.h>

#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

class ScriptCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto files = Assemble(R"(
script 1 "plain"
  op @ReturnFromScript
end
script 2 "bad"
  op 1600
end
)");
    plain = new std::vector<uint8_t>(files.at(1));
    bad = new std::vector<uint8_t>(files.at(2));
  }
  static void TearDownTestSuite() {
    delete plain;
    delete bad;
  }
  void AddScripts(uint32_t count) {
    for (uint32_t id = 0; id < count; ++id) source.Add(id, *plain);
  }
  std::shared_ptr<const Script> Get(uint32_t id) {
    std::shared_ptr<const Script> script;
    cache.GetScript(id, script);
    return script;
  }

  static std::vector<uint8_t>* plain;
  static std::vector<uint8_t>* bad;
  MemoryScriptSource source;
  ScriptCache cache{source};
};
std::vector<uint8_t>* ScriptCacheTest::plain = nullptr;
std::vector<uint8_t>* ScriptCacheTest::bad = nullptr;

TEST_F(ScriptCacheTest, HitSharesTheDecodedScript) {
  AddScripts(1);
  auto first = Get(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 0u);
  EXPECT_EQ(Get(0), first);
  EXPECT_EQ(cache.DecodeCount(), 1u);
}

TEST_F(ScriptCacheTest, The1025thScriptEvictsTheLeastRecentlyUsed) {
  AddScripts(1025);
  for (uint32_t id = 0; id < 1024; ++id) ASSERT_NE(Get(id), nullptr);
  Get(0);  // 0 becomes recent, so 1 is now the oldest
  ASSERT_NE(Get(1024), nullptr);
  EXPECT_EQ(cache.Size(), 1024);
  EXPECT_TRUE(cache.Contains(0));
  EXPECT_FALSE(cache.Contains(1));
  const uint64_t decodes = cache.DecodeCount();
  ASSERT_NE(Get(1), nullptr);  // decoded again
  EXPECT_EQ(cache.DecodeCount(), decodes + 1);
}

TEST_F(ScriptCacheTest, SweepDropsScriptsUnusedFor500Ticks) {
  AddScripts(3);
  Get(0);
  Get(1);
  auto held = Get(2);
  for (int tick = 0; tick < 499; ++tick) {
    cache.Sweep();
    Get(1);  // used every tick
  }
  EXPECT_TRUE(cache.Contains(0));  // 499 ticks old
  cache.Sweep();
  EXPECT_FALSE(cache.Contains(0));  // 500 ticks old
  EXPECT_TRUE(cache.Contains(1));
  EXPECT_TRUE(cache.Contains(2));  // old, but a holder keeps it
  held.reset();
  cache.Sweep();
  EXPECT_FALSE(cache.Contains(2));
}

TEST_F(ScriptCacheTest, HeldScriptSurvivesEvictionByCapacity) {
  AddScripts(1025);
  auto held = Get(0);
  for (uint32_t id = 1; id <= 1024; ++id) Get(id);
  EXPECT_FALSE(cache.Contains(0));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->id, 0u);
  EXPECT_EQ(held->InstructionCount(), 1);
}

// Lookups the cache remembers (ids sharing a slot, the most recent entry)
// still follow eviction, recency and sweeping exactly.
TEST_F(ScriptCacheTest, RememberedLookupsFollowEvictionAndRecency) {
  AddScripts(1025);
  // 0, 16, 32... share a remembered slot; 1024 ids fill the cache.
  for (uint32_t id = 0; id < 1024; ++id) ASSERT_NE(cache.Find(id), nullptr);
  for (uint32_t id : {16u, 0u, 0u, 32u}) {
    const std::shared_ptr<const Script>* found = cache.Find(id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)->id, id);
  }
  // 1 is now the oldest: the next new script evicts it, not 0, 16 or 32.
  ASSERT_NE(cache.Find(1024), nullptr);
  EXPECT_FALSE(cache.Contains(1));
  for (uint32_t id : {0u, 16u, 32u}) EXPECT_TRUE(cache.Contains(id)) << id;
  // An evicted remembered entry is decoded again, not answered from memory.
  const uint64_t decodes = cache.DecodeCount();
  const std::shared_ptr<const Script>* again = cache.Find(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ((*again)->id, 1u);
  EXPECT_EQ(cache.DecodeCount(), decodes + 1);
  // The sweep drops a script found only through the remembered slot.
  for (int tick = 0; tick < 500; ++tick) cache.Sweep();
  EXPECT_EQ(cache.Size(), 0);
  const uint64_t beforeMissing = cache.DecodeCount();
  EXPECT_EQ(cache.Find(5000), nullptr);
  ASSERT_NE(cache.Find(1), nullptr);
  EXPECT_EQ(cache.DecodeCount(), beforeMissing + 1);
}

TEST_F(ScriptCacheTest, MissingOrBadFilesFailAndLeaveTheCacheUnchanged) {
  source.Add(7, *bad);
  source.Add(8, std::vector<uint8_t>());
  for (uint32_t id : {6u, 7u, 8u}) {
    std::shared_ptr<const Script> script;
    EXPECT_EQ(cache.GetScript(id, script), ScriptLoad::Failed) << id;
    EXPECT_EQ(script, nullptr);
    EXPECT_EQ(cache.GetScript(id, script), ScriptLoad::Failed) << id;
  }
  EXPECT_EQ(cache.Size(), 0);
  EXPECT_EQ(cache.PooledInUse(), 0);  // failed decodes went back to the pool
}

TEST_F(ScriptCacheTest, PooledScriptsReturnAndComeBackCleared) {
  AddScripts(2);
  source.Add(5, *bad);
  {
    auto first = Get(0);
    EXPECT_EQ(cache.PooledInUse(), 1);
  }
  cache.Sweep();
  for (int tick = 0; tick < 500; ++tick) cache.Sweep();
  EXPECT_EQ(cache.PooledInUse(), 0);
  // The reused object decodes a failing file: nothing of the old script shows.
  std::shared_ptr<const Script> script;
  EXPECT_EQ(cache.GetScript(5, script), ScriptLoad::Failed);
  auto next = Get(1);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->id, 1u);
}

}  // namespace
}  // namespace hlx::test
