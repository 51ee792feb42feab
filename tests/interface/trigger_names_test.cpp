// Trigger scripts found by the group names of the scripts archive's table.
#include <gtest/gtest.h>

#include "cache/CacheManager.h"
#include "cache/ReferenceTable.h"
#include "interface/CacheTriggerNames.h"

namespace hlx {
namespace {

// Looks up trigger scripts by name hash, first directly in a hand-made reference table and then
// through a cache manager, where a missing archive and a table still to be loaded must give
// different answers.
TEST(CacheTriggerNames, TheFirstGroupWithTheNameInTableOrder) {
  ReferenceTable table;
  table.GroupIds = {3, 9, 12};
  const uint32_t open = 30 | 0xFFFFu << 10;
  const uint32_t keyed = 30 | 5u << 10;
  // Entry i names GroupIds[i]. The open hash stands at groups 9 and 12, and the lookup must stop
  // at 9.
  table.NameHashes = {keyed, open, open};
  struct Case {
    uint32_t hash;
    bool found;
    uint32_t group;
  };
  for (const Case& c : {Case{keyed, true, 3}, Case{open, true, 9}, Case{30 | 6u << 10, false, 0}}) {
    uint32_t group = 0;
    EXPECT_EQ(CacheTriggerNames::FindInTable(table, c.hash, group), c.found) << c.hash;
    if (c.found) { EXPECT_EQ(group, c.group) << c.hash; }
  }
  ReferenceTable unnamed;
  unnamed.GroupIds = {1, 2};
  uint32_t group = 0;
  EXPECT_FALSE(CacheTriggerNames::FindInTable(unnamed, 0, group)) << "a table without names names nothing";
}

TEST(CacheTriggerNames, PendingWhileTheTableIsNotLoadedFailedWithoutTheArchive) {
  int32_t group = -1;
  EXPECT_EQ(CacheTriggerNames(nullptr).FindGroupByName(30, group), InterfaceStatus::Failed);
  CacheManager cache(nullptr, nullptr);
  EXPECT_EQ(CacheTriggerNames(&cache).FindGroupByName(30, group), InterfaceStatus::Failed) << "no scripts archive";
  // Declaring the archive without loading its table turns the answer from Failed into Pending, and
  // group keeps its -1.
  cache.DeclareArchiveTable(nullptr, false, false);
  ASSERT_NE(cache.Archive(CacheTriggerNames::kScriptsArchive), nullptr);
  CacheTriggerNames names(&cache);
  EXPECT_EQ(names.FindGroupByName(30, group), InterfaceStatus::Pending);
  EXPECT_EQ(group, -1);
}

}  // namespace
}  // namespace hlx
