/*
 * Exercises SettingsStore over a SQLite file in a temporary home. Init starts loading one table
 * into a map; getters called straight after it wait for the rows, while tests that care about the
 * moment of loading pump the file stores themselves. Setters change the map and pass the write on
 * to a shared file store. Raw queries therefore come after the settings store, and any file store
 * handle the test holds, has been let go.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "settings/ConsoleHistory.h"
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
    // In SQL, joining text with NULL gives NULL, so coalesce keeps the key of such a row visible.
    // The ordering makes the result comparable as one string.
    return test::RawQueryText(SettingsPath(), "SELECT KEY||'='||coalesce(DATA,'NULL') FROM Config ORDER BY KEY");
  }
  test::TempHome home;
};

TEST_F(SettingsStoreTest, IntegersReadFromText) {
  // Parsing skips leading blanks and stops at the first character that is no digit. Numbers too
  // wide for 32 bits keep their low half: 4294967297 is 2^32 + 1 and reads as 1.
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
    // 999 is expected by no case, so a getter that reports success without writing is noticed.
    int32_t out = 999;
    EXPECT_TRUE(store.GetInt(out, c.name)) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
  // An absent name returns false and leaves the output alone, unlike the text abc, which returns
  // true with 0.
  int32_t untouched = 999;
  EXPECT_FALSE(store.GetInt(untouched, "absent"));
  EXPECT_EQ(untouched, 999);
}

TEST_F(SettingsStoreTest, SetIntWritesDecimalTextOncePerChange) {
  {
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    // A name that is not yet stored must not be taken for 0, or this first write would be skipped.
    store.SetInt("zero", 0);
    store.SetInt("negative", -5);
    store.SetInt("same", 5);
    // A write that bypasses the settings store: if the second SetInt wrote
    // again, its row would replace this one.
    auto file = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
    file->SubmitWrite("Config/same", test::StoreRecorder::Bytes("9"), nullptr, nullptr);
    // The comparison is with the 5 in this store's map, not with the 9 now in the file, so nothing
    // is written.
    store.SetInt("same", 5);
  }
  EXPECT_EQ(StoredRows(), "negative=-5|same=9|zero=0");
}

TEST_F(SettingsStoreTest, GetStringAndGetLength) {
  Seed({{"name", "abcd"}, {"empty", ""}});
  SettingsStore store;
  store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
  char buffer[8] = "zzzzzzz";
  // Four characters need five bytes with the closing zero. A buffer of 4 is refused and left
  // untouched, not filled with a cut text.
  uint64_t length = 4;
  EXPECT_FALSE(store.GetString(buffer, length, "name"));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(buffer[0], 'z');
  length = 5;
  EXPECT_TRUE(store.GetString(buffer, length, "name"));
  EXPECT_STREQ(buffer, "abcd");
  // For an absent name the length drops to 0, which tells this failure from a buffer that is too
  // small.
  length = 8;
  EXPECT_FALSE(store.GetString(buffer, length, "absent"));
  EXPECT_EQ(length, 0u);
  // GetLength alone cannot tell an absent name from an empty value; both give 0.
  EXPECT_EQ(store.GetLength("absent"), 0u);
  EXPECT_EQ(store.GetLength("empty"), 0u);
  EXPECT_EQ(store.GetLength("name"), 4u);
}

TEST_F(SettingsStoreTest, FlushOfAnAbsentNameDeletesItsRow) {
  {
    SettingsStore early;  // loaded before the rows exist: its map lacks them
    early.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    // Without this wait the load could still pick up the rows seeded next, and the name would no
    // longer be absent from the map.
    early.WaitLoaded();
    Seed({{"gone", "1"}, {"kept", "2"}});
    // Only the named row goes. The row kept is missing from this map as well and still survives.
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
  // More pumping after the load gives a second, unwanted call the chance to show up.
  for (int i = 0; i < 5; ++i) PumpFileSystemStores();
  EXPECT_EQ(calls, 1);
}

TEST_F(SettingsStoreTest, LoadThatFinishesAfterTheStoreIsGoneTouchesNothing) {
  int calls = 0;
  // This handle keeps the file store alive after the settings store is gone, so the load can still
  // finish and its completion can be counted.
  auto keep = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  {
    SettingsStore store;
    GetSettingsNode(store, kGameFolder, "Config", [&](SettingsStore&) { ++calls; });
  }
  // Waits without pumping, so the completion is still queued here. The next line delivers it after
  // its settings store has been destroyed, and the callback must not run.
  ASSERT_TRUE(test::WaitUntil([&] { return keep->CompletionCount() > 0; }));
  PumpFileSystemStores();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST_F(SettingsStoreTest, ConsoleHistoryReadsUpToTheFirstGapAndNeverPast99) {
  // An empty line counts as a gap: of five lines with number 3 empty, only 0 to 2 are read. Of 120
  // lines, the names 0 to 99 give 100.
  struct Case {
    int stored;
    int gapAt;  // -1: none
    size_t want;
  } cases[] = {{0, -1, 0}, {5, 3, 3}, {120, -1, 100}};  // each case writes over the last
  for (const Case& c : cases) {
    {
      SettingsStore seed;
      // Seeds under the literal name but reads through the constant, so the test fails if the
      // constant changes.
      seed.Init(kGameFolder, SettingsStore::kUserKind, "console");
      for (int i = 0; i < c.stored; ++i) {
        std::string name = std::to_string(i);
        std::string line = i != c.gapAt ? "line " + name : "";
        seed.SetString(name, line.data(), line.size());
      }
    }
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, kConsoleHistoryTable);
    std::vector<std::string> lines = ReadConsoleHistory(store);
    ASSERT_EQ(lines.size(), c.want) << c.stored;
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "line 0");
      EXPECT_EQ(lines.front(), "line " + std::to_string(c.want - 1));
    }
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Holds the file store's worker inside a folder move until released.
class BlockingMoveReporter : public FileMoveReporter {
 public:
  void SendFileMoveStarted(const std::string&, const std::string&) override {
    std::unique_lock<std::mutex> lock(mutex);
    blocked = true;
    signal.notify_all();
    // Waiting gives up the mutex, which lets WaitBlocked and Release in while the worker is held
    // here.
    signal.wait(lock, [&] { return released; });
  }
  void SendFileMoveFinished(int, const std::string&, const std::string&) override {}
  void WaitBlocked() {
    std::unique_lock<std::mutex> lock(mutex);
    // The flag is tested before sleeping, so it does not matter whether the worker got there
    // first.
    signal.wait(lock, [&] { return blocked; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    signal.notify_all();
  }
  std::mutex mutex;
  // Serves both the blocked and the released signal, so each waiter checks its own flag after
  // waking.
  std::condition_variable signal;
  bool blocked = false;
  bool released = false;
};

// The load cannot finish within the wait limit, so the setter goes on alone;
// the older row that arrives afterwards must not replace the newer value.
TEST_F(SettingsStoreTest, RowsArrivingAfterASetterKeepTheNewerValue) {
  Seed({{"x", "old"}, {"y", "kept"}});
  auto file = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  BlockingMoveReporter reporter;
  FileMoveReporter::Install(&reporter);
  // The move needs its own thread, since this one must stay free to call the setter and release
  // the reporter.
  std::thread mover([&] { file->MoveTo(home.root + "/moved/" + kGameFolder); });
  reporter.WaitBlocked();
  {
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    store.SetString("x", "new", 3);  // waits out the limit, then sets
    EXPECT_FALSE(store.Loaded());
    // Must come before the join: the mover cannot finish while the worker is held. The reporter is
    // uninstalled only after the join, when the move no longer needs it.
    reporter.Release();
    mover.join();
    FileMoveReporter::Install(nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return store.Loaded(); }));
    char buffer[16];
    uint64_t length = sizeof buffer;
    ASSERT_TRUE(store.GetString(buffer, length, "x"));
    // The late row old is dropped for x because a setter was there first, while y, which nobody
    // set, is filled in from the file.
    EXPECT_STREQ(buffer, "new");
    EXPECT_EQ(store.GetLength("y"), 4u);
  }
  // The move changed the folder, so SettingsPath() no longer applies and the file store has to be
  // asked before it is let go.
  std::string path = file->FilePath();
  file.reset();
  EXPECT_EQ(test::RawQueryText(path, "SELECT DATA FROM Config WHERE KEY='x'"), "new");
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST_F(SettingsStoreTest, KindsChooseTheirFileStore) {
  // Separate folders prove that the kind decides both the place and the file name: the cache kind
  // goes to GlobalSettings.vcache, the user kind to Settings.vcache.
  UserFolders::SetCacheFolder(home.root + "/cache");
  UserFolders::SetUserFolder(home.root + "/user");
  {
    SettingsStore global;
    global.Init(kGameFolder, SettingsStore::kCacheKind, "login");
    global.SetInt("remember", 1);
    SettingsStore user;
    user.Init(kGameFolder, SettingsStore::kUserKind, "directlogin");
    user.SetInt("enabled", 0);
  }
  EXPECT_EQ(test::RawQueryText(home.root + "/cache/Tamberlot/GlobalSettings.vcache", "SELECT DATA FROM login"), "1");
  EXPECT_EQ(test::RawQueryText(home.root + "/user/Tamberlot/Settings.vcache", "SELECT DATA FROM directlogin"), "0");
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST_F(SettingsStoreTest, RowKeysNearTheEndMarkerAndZeroBytes) {
  // The length 6 is given explicitly, because a string built from the bare literal would end at
  // the zero byte and never carry the tail.
  Seed({{"--end-", "short"}, {"--end--x", "long"}, {std::string("k\0tail", 6), "cut"}});
  SettingsStore store;
  int ready = 0;
  store.InitWithCallback(kGameFolder, "Config", [&](SettingsStore&) { ++ready; });
  ASSERT_TRUE(test::PumpUntil([&] { return store.Loaded(); }));
  // One call shows that neither key resembling the marker was taken for the end of the rows.
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(store.GetLength("--end-"), 5u);   // ordinary keys, one byte either side of the marker
  EXPECT_EQ(store.GetLength("--end--x"), 4u);
  EXPECT_EQ(store.GetLength("k"), 3u);        // the key cut at its zero byte
}

}  // namespace
}  // namespace hlx
