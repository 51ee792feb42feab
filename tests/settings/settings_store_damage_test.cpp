// The settings file against damage: a process killed in a burst of writes, a
// file found damaged in the middle of a read, and tables shaped by something
// else. Real SQLite files in a private temporary home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

constexpr const char* kGameFolder = "Tamberlot";

int gHookFd = -1;  // the pipe end the row hook writes to; set before the fork

void RowHookFunction(sqlite3_context* context, int, sqlite3_value**) {
  if (gHookFd >= 0) {
    const char mark = 'k';
    (void)!write(gHookFd, &mark, 1);
  }
  sqlite3_result_null(context);
}

// A small page cache makes the burst spill changed pages into the file long
// before it commits, as a large burst does with the default cache.
int AddRowHook(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_exec(db, "PRAGMA cache_size=8;", nullptr, nullptr, nullptr);
  return sqlite3_create_function(db, "test_row_hook", 1, SQLITE_UTF8, nullptr, RowHookFunction, nullptr, nullptr);
}

std::string Key(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "k%05d", i);
  return text;
}

class SettingsDamageTest : public ::testing::Test {
 protected:
  std::string SettingsPath() const { return home.Base() + "/" + kGameFolder + "/Settings.vcache"; }
  std::shared_ptr<FileSystemSqlStore> Settings() {
    return FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  }
  // Rows written straight through the file store, then the store let go.
  void Seed(const std::string& table, int count, size_t valueBytes) {
    auto store = Settings();
    int done = 0;
    for (int i = 0; i < count; ++i) {
      const std::string value(valueBytes, static_cast<char>('a' + i % 26));
      store->SubmitWrite(table + "/" + Key(i), FileSystemBytes(value.begin(), value.end()),
                         [&done](const std::string&) { ++done; }, nullptr);
    }
    ASSERT_TRUE(test::PumpUntil([&] { return done == count; }));
  }
  std::string Value(const std::string& table, const std::string& name) {
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, table);
    char buffer[4096];
    uint64_t length = sizeof buffer;
    return store.GetString(buffer, length, name) ? std::string(buffer) : std::string("<none>");
  }
  test::TempHome home;
};

TEST_F(SettingsDamageTest, KilledDuringABurstOfWritesLeavesAnIntactFile) {
  Seed("Config", 50, 64);  // committed before the burst
  ASSERT_EQ(test::RawExec(SettingsPath(), "CREATE TRIGGER hook AFTER INSERT ON Config WHEN NEW.KEY = '" + Key(3500) +
                                              "' BEGIN SELECT test_row_hook(NEW.KEY); END;"),
            SQLITE_OK);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  gHookFd = pipeFds[1];
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddRowHook));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    alarm(120);  // never outlive a parent that failed to kill
    auto store = Settings();
    // One transaction of several megabytes: it spills pages into the file
    // before it commits, which only a journal can take back.
    FileSystemRequest begin;
    begin.kind = FileSystemRequestKind::Begin;
    store->Submit(std::move(begin));
    for (int i = 1000; i < 5000; ++i) {
      const std::string value(2048, static_cast<char>('A' + i % 26));
      store->SubmitWrite("Config/" + Key(i), FileSystemBytes(value.begin(), value.end()), nullptr, nullptr);
    }
    for (;;) pause();
  }
  close(pipeFds[1]);
  char mark = 0;
  const bool reached = read(pipeFds[0], &mark, 1) == 1;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipeFds[0]);
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(AddRowHook));
  gHookFd = -1;
  ASSERT_TRUE(reached) << "the child never reached the burst";
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(test::RawQueryText(SettingsPath(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "SELECT count(*) FROM Config"), "50");
  EXPECT_EQ(Value("Config", Key(49)), std::string(64, 'a' + 49 % 26));
}

TEST_F(SettingsDamageTest, FileDamagedInTheMiddleOfAReadKeepsTheRowsRead) {
  constexpr int kRows = 300;
  Seed("Config", kRows, 100);
  auto keep = Settings();
  // Opened and checked while still whole.
  bool answered = false;
  keep->SubmitRead("Other/*", nullptr, [&answered](const std::string&, int, const std::string&) { answered = true; });
  ASSERT_TRUE(test::PumpUntil([&] { return answered; }));

  // The last page holds the last rows; its page type becomes invalid, and the
  // change counter moves so that no cached copy hides the damage.
  {
    std::fstream file(SettingsPath(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    unsigned char header[32];
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t pageSize = header[16] << 8 | header[17];
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    ASSERT_GT(size / pageSize, 3);
    file.seekp(size - pageSize);
    file.put(0);
    header[27] = static_cast<unsigned char>(header[27] + 1);
    file.seekp(24);
    file.write(reinterpret_cast<const char*>(header + 24), 4);
  }

  {
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    ASSERT_TRUE(test::PumpUntil([&] { return store.Loaded(); }));
    ASSERT_EQ(store.GetLength(Key(0)), 100u) << "the first rows were read";
    EXPECT_EQ(store.GetLength(Key(kRows - 1)), 0u) << "the damaged page was not";
  }
  keep.reset();
  // The file was replaced; what had been read is in the new one.
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Value("Config", Key(0)), std::string(100, 'a'));
}

TEST_F(SettingsDamageTest, TablesOfAnotherShapeAreRebuilt) {
  struct Case {
    const char* table;
    const char* sql;
    const char* kept;  // a row that survives the rebuild, or null
  };
  const Case cases[] = {
      {"Viewed", "CREATE VIEW Viewed AS SELECT 'x' AS KEY, 'y' AS DATA;", nullptr},
      {"Renamed", "CREATE TABLE Renamed(KEY TEXT PRIMARY KEY, VALUE TEXT); INSERT INTO Renamed VALUES('old', '1');",
       nullptr},
      {"Wider", "CREATE TABLE Wider(KEY TEXT PRIMARY KEY, DATA TEXT, EXTRA INT); INSERT INTO Wider VALUES('old', '2', 5);",
       "2"},
  };
  ASSERT_TRUE(StoreFiles::CreateDirectory(home.Base() + "/" + kGameFolder));
  for (const Case& c : cases) ASSERT_EQ(test::RawExec(SettingsPath(), c.sql), SQLITE_OK) << c.table;
  for (const Case& c : cases) {
    {
      SettingsStore store;
      store.Init(kGameFolder, SettingsStore::kUserKind, c.table);
      ASSERT_TRUE(store.SetString("fresh", "value", 5)) << c.table;
    }
    EXPECT_EQ(Value(c.table, "fresh"), "value") << c.table;
    EXPECT_EQ(Value(c.table, "old"), c.kept ? c.kept : "<none>") << c.table;
    EXPECT_EQ(test::RawQueryText(SettingsPath(), std::string("SELECT group_concat(name) FROM pragma_table_info('") +
                                                     c.table + "')"),
              "KEY,DATA")
        << c.table;
  }
}

TEST_F(SettingsDamageTest, DamagedFileIsReplacedAtOpen) {
  Seed("Config", 300, 100);
  {
    // A page in the middle of the table loses its type.
    std::fstream file(SettingsPath(), std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[32];
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t pageSize = header[16] << 8 | header[17];
    file.seekp(static_cast<std::streamoff>(pageSize) * 4);
    file.put(0);
  }
  EXPECT_EQ(Value("Config", Key(0)), "<none>");
  {
    SettingsStore store;
    store.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    store.SetString("after", "1", 1);
  }
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Value("Config", "after"), "1");
}

}  // namespace
}  // namespace hlx
