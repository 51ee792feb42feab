/*
 * Checks the memory functions given to SQLite: sizes rounded up to multiples of four, blocks
 * resized in place where they fit, and a set-up that runs once.
 */
#include <gtest/gtest.h>

#include "cache/SqliteMemory.h"

namespace hlx {
namespace {

TEST(SqliteMemory, RoundupToMultiplesOfFour) {
  struct Case {
    int n, want;
  } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}};
  for (const Case& c : cases) EXPECT_EQ(SqliteRoundup(c.n), c.want) << c.n;
}

TEST(SqliteMemory, ReallocWithinTheBlockKeepsTheAddress) {
  void* block = SqliteMalloc(40);
  ASSERT_NE(block, nullptr);
  // The block may be larger than the 40 bytes asked for. Growing to its real size must not move
  // it, while four times that size must keep the content.
  int size = SqliteSize(block);
  ASSERT_GE(size, 40);
  EXPECT_EQ(SqliteRealloc(block, size), block);
  EXPECT_EQ(SqliteRealloc(block, 8), block);
  static_cast<char*>(block)[0] = 'x';
  void* bigger = SqliteRealloc(block, size * 4);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(static_cast<char*>(bigger)[0], 'x');
  EXPECT_GE(SqliteSize(bigger), size * 4);
  SqliteFree(bigger);
  EXPECT_EQ(SqliteSize(nullptr), 0);
}

TEST(SqliteMemory, SetUpRunsOncePerProcess) {
  ASSERT_TRUE(InstallSqliteMemoryHooks());
  int runs = SqliteSetupRuns();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(InstallSqliteMemoryHooks());  // a second store starting later
  EXPECT_EQ(SqliteSetupRuns(), runs);
}

}  // namespace
}  // namespace hlx
