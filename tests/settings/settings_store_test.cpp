#include <gtest/gtest.h>

#include "settings/SettingsStore.h"
#include "tests/support/StoreRecorder.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

constexpr const char* kGameFolder = "Tamberlot";

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::string SettingsPath() const { return home.Base() + "/" + kGameFolder + "/Settings.vcache"; }
  // Writes rows through one settings store and lets the file store finish.
  void Seed(const std::vector<std::pair<std::string, std::string>>& rows) {
    SettingsStore seed;
    seed.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    for (const auto& [name, value] : rows) seed.SetString(name, value.data(), value.size());
  }
  std::string StoredRows() {
    return test::RawQueryText(SettingsPath(), "SELECT KEY||'='||coalesce(DATA,'NULL') FROM Config ORDER BY KEY");
  }
  test::TempHome home;
};

TEST_F(SettingsStoreTest, IntegersReadFromText) {
  Seed({{"plain", "12"}, {"negative", "-7"}, {"trailing", "42abc"}, {"letters", "abc"}, {"blank", "  5"},
        {"wide", "4294967297"}, {"wideNegative", "-4294967297"}});
  SettingsStore store;
  store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
  struct Case {
    const char* name;
    int32_t want;
  } cases[] = {{"plain", 12}, {"negative", -7}, {"trailing", 42}, {"letters", 0},
               {"blank", 5},  {"wide", 1},      {"wideNegative", -1}};
  for (const Case& c : cases) {
    int32_t out = 999;
    EXPECT_TRUE(store.GetInt(out, c.name)) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
  int32_t untouched = 999;
  EXPECT_FALSE(store.GetInt(untouched, "absent"));
  EXPECT_EQ(untouched, 999);
}

TEST_F(SettingsStoreTest, SetIntWritesDecimalTextOncePerChange) {
  {
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    store.SetInt("zero", 0);
    store.SetInt("negative", -5);
    store.SetInt("same", 5);
    // A write that bypasses the settings store: if the second SetInt wrote
    // again, its row would replace this one.
    auto file = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
    file->SubmitWrite("Config/same", test::StoreRecorder::Bytes("9"), nullptr, nullptr);
    store.SetInt("same", 5);
  }
  EXPECT_EQ(StoredRows(), "negative=-5|same=9|zero=0");
}

TEST_F(SettingsStoreTest, GetStringAndGetLength) {
  Seed({{"name", "abcd"}, {"empty", ""}});
  SettingsStore store;
  store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
  char buffer[8] = "zzzzzzz";
  uint64_t length = 4;
  EXPECT_FALSE(store.GetString(buffer, length, "name"));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(buffer[0], 'z');
  length = 5;
  EXPECT_TRUE(store.GetString(buffer, length, "name"));
  EXPECT_STREQ(buffer, "abcd");
  length = 8;
  EXPECT_FALSE(store.GetString(buffer, length, "absent"));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(store.GetLength("absent"), 0u);
  EXPECT_EQ(store.GetLength("empty"), 0u);
  EXPECT_EQ(store.GetLength("name"), 4u);
}

TEST_F(SettingsStoreTest, FlushOfAnAbsentNameDeletesItsRow) {
  {
    SettingsStore early;  // loaded before the rows exist: its map lacks them
    early.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    early.WaitLoaded();
    Seed({{"gone", "1"}, {"kept", "2"}});
    early.Flush("gone");
  }
  EXPECT_EQ(StoredRows(), "kept=2");
}

TEST_F(SettingsStoreTest, FirstRunCallsTheReadyCallbackOnceWithNothingStored) {
  int calls = 0;
  SettingsStore store;
  GetSettingsNode(store, kGameFolder, "player", [&](SettingsStore& ready) {
    ++calls;
    EXPECT_EQ(ready.GetLength("uid"), 0u);
  });
  ASSERT_TRUE(test::PumpUntil([&] { return store.Loaded(); }));
  for (int i = 0; i < 5; ++i) PumpFileSystemStores();
  EXPECT_EQ(calls, 1);
}

TEST_F(SettingsStoreTest, LoadThatFinishesAfterTheStoreIsGoneTouchesNothing) {
  int calls = 0;
  auto keep = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  {
    SettingsStore store;
    GetSettingsNode(store, kGameFolder, "Config", [&](SettingsStore&) { ++calls; });
  }
  ASSERT_TRUE(test::WaitUntil([&] { return keep->CompletionCount() > 0; }));
  PumpFileSystemStores();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace hlx
