/*
 * Drives a file system store through its public requests and then checks the database file on disk
 * with raw queries. Requests are submitted with callbacks from a recorder, and pumping the stores
 * turns finished work into recorded events that the tests compare. Tests that inspect the file
 * usually let go of the store first, so that it is closed. Covered are the file's header and
 * modes, migration, replacement of foreign files, the two key layouts, clearing and symbolic
 * links.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "cache/FileSystemStore.h"
#include "tests/support/StoreRecorder.h"
#include "tests/support/FileStoreTestSupport.h"

namespace hlx {
namespace {

using test::PumpUntil;
using test::StoreRecorder;

constexpr const char* kGameFolder = "Tamberlot";

// The two helpers open the two layouts. Settings has named tables, so its keys read "table/row";
// ObjCache has a single table and takes the whole key as the row.
class FsStoreDatabase : public ::testing::Test {
 protected:
  std::string Folder() const { return home.Base() + "/" + kGameFolder; }
  std::string SettingsPath() const { return Folder() + "/Settings.vcache"; }
  std::shared_ptr<FileSystemSqlStore> Settings() {
    return FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
  }
  std::shared_ptr<FileSystemSqlStore> ObjCache() {
    return FileSystemSqlStore::Acquire("ObjCache", FolderKind::Cache, kGameFolder, false);
  }
  // Submits and waits until the recorder holds n more events.
  void Wait(StoreRecorder& recorder, size_t n) {
    // Counts from the events already recorded, so it has to be called after submitting and before
    // anything else pumps. A failed ASSERT leaves only this helper; the test body goes on, which
    // is why some tests check the count again.
    size_t want = recorder.events.size() + n;
    ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() >= want; }));
  }
  void WriteText(FileSystemSqlStore& store, StoreRecorder& recorder, const std::string& key, const std::string& value) {
    store.SubmitWrite(key, StoreRecorder::Bytes(value), recorder.Done(), recorder.Error());
    Wait(recorder, 1);
  }

  // A member of the fixture, so it outlives the stores, which are locals of the test bodies.
  test::TempStoreHome home;
};

TEST_F(FsStoreDatabase, NewFileGetsTheHeaderAndPrivateModes) {
  {
    auto store = Settings();
    StoreRecorder recorder;
    WriteText(*store, recorder, "Config/DrawDistance", "2");
    EXPECT_EQ(recorder.events.back().what, "done");
    EXPECT_GT(store->SizeInBytes(), 0u);
  }
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "PRAGMA application_id"), "1651335508");
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "PRAGMA user_version"), "2");
  // Only the owner may read or write the file and enter the folder, whatever the umask of the
  // process.
  EXPECT_EQ(test::ModeOf(SettingsPath()), 0600u);
  EXPECT_EQ(test::ModeOf(Folder()), 0700u);
}

// The old layout is built by hand. SQLite lets an INTEGER column hold text that is no number, so
// the string keys are valid there and must come through the migration unchanged.
TEST_F(FsStoreDatabase, VersionOneFileIsMigrated) {
  ASSERT_TRUE(StoreFiles::CreateDirectory(Folder()));
  ASSERT_EQ(test::RawExec(SettingsPath(),
                          "PRAGMA application_id=1651335508;PRAGMA user_version=1;"
                          "CREATE TABLE Config(KEY INTEGER, DATA BLOB);"
                          "INSERT INTO Config VALUES('Bloom','3');INSERT INTO Config VALUES('DOF','0');"),
            SQLITE_OK);
  {
    auto store = Settings();
    StoreRecorder recorder;
    store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
    // Two rows and the end marker that closes a whole-table read.
    Wait(recorder, 3);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].key + "=" + recorder.events[0].data, "Bloom=3");
    EXPECT_EQ(recorder.events[1].key + "=" + recorder.events[1].data, "DOF=0");
    EXPECT_EQ(recorder.events[2].key, "--end--");
  }
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "PRAGMA user_version"), "2");
  std::string schema = test::RawQueryText(SettingsPath(), "SELECT sql FROM sqlite_master WHERE name='Config'");
  // The spaces inside the literal count: SQLite keeps the text of a CREATE TABLE statement as it
  // was written, so a change in its layout fails here too.
  EXPECT_NE(schema.find("KEY      STRING PRIMARY KEY UNIQUE"), std::string::npos) << schema;
  EXPECT_NE(schema.find("DATA     TEXT"), std::string::npos) << schema;
  // No table with the OLD prefix may remain once the rows have been carried over.
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'OLD_%'"), "0");
}

TEST_F(FsStoreDatabase, ForeignFileIsReplacedByAnEmptyDatabase) {
  ASSERT_TRUE(StoreFiles::CreateDirectory(Folder()));
  std::ofstream(SettingsPath()) << "this is not a database, just some text that is long enough";
  auto store = Settings();
  StoreRecorder recorder;
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  // The bad file itself is not reported. The error is the ordinary one for a table that does not
  // exist, because the read already runs on the empty replacement.
  EXPECT_EQ(recorder.events[0].what, "error");
  EXPECT_EQ(recorder.events[0].error, ENOENT);
  WriteText(*store, recorder, "Config/a", "1");
  EXPECT_EQ(recorder.events.back().what, "done");
}

TEST_F(FsStoreDatabase, SingleTableRows) {
  auto store = ObjCache();
  StoreRecorder recorder;
  store->SubmitRead("PreloadList", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events[0].error, ENOENT);
  EXPECT_EQ(recorder.events[0].message, std::string(strerror(ENOENT)));

  // Writing an empty value succeeds, yet reading it back gives the same ENOENT as a key that was
  // never written.
  WriteText(*store, recorder, "Empty", "");
  store->SubmitRead("Empty", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events.back().error, ENOENT);

  // The explicit length of 4 keeps the zero byte in the string. In the single-table layout the
  // value comes back whole, unlike in the table reads of the next test.
  std::string binary("a\0b\xff", 4);
  WriteText(*store, recorder, "PreloadList", binary);
  store->SubmitRead("PreloadList", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events.back().what, "row");
  EXPECT_EQ(recorder.events.back().data, binary);
}

// An absent table is an error, but an existing table without rows is a success that delivers only
// the end marker. The delete between the two reads is what turns one case into the other.
TEST_F(FsStoreDatabase, WholeTableReads) {
  auto store = Settings();
  StoreRecorder recorder;
  store->SubmitRead("Missing/*", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].error, ENOENT);

  // A delete in a missing table makes the table and succeeds.
  store->SubmitDelete("Fresh/x", recorder.Done(), recorder.Error());
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events.back().what, "done");
  store->SubmitRead("Fresh/*", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events.back().key, "--end--");

  WriteText(*store, recorder, "Config/zero", std::string("ab\0cd", 5));
  WriteText(*store, recorder, "Config/empty", "");
  WriteText(*store, recorder, "Config/--end--", "x");
  recorder.events.clear();
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  Wait(recorder, 3);
  // One more pump after the expected three events, so that a late fourth would be caught by the
  // count.
  PumpFileSystemStores();
  ASSERT_EQ(recorder.events.size(), 3u);
  // The empty value is stored as NULL and skipped; the zero byte cuts the text;
  // a row named like the end marker cannot be told from it.
  EXPECT_EQ(recorder.events[0].key + "=" + recorder.events[0].data, "zero=ab");
  EXPECT_EQ(recorder.events[1].key + "=" + recorder.events[1].data, "--end--=x");
  EXPECT_EQ(recorder.events[2].key, "--end--");
}

TEST_F(FsStoreDatabase, KeysCannotReachAnotherTable) {
  auto store = Settings();
  StoreRecorder recorder;
  WriteText(*store, recorder, "Config/Bloom", "1");
  // The table part becomes part of the SQL text, where it cannot be bound as a value, so anything
  // beyond a plain name is refused with EINVAL. The last two keys have no table part or an empty
  // one.
  const char* refused[] = {"Con'fig/Bloom", "Config\"/Bloom", "../Config/Bloom", "Config/../x",
                           "Config;DROP TABLE Config/x", "NoTablePart", "/Bloom"};
  for (const char* key : refused) {
    store->SubmitWrite(key, StoreRecorder::Bytes("9"), recorder.Done(), recorder.Error());
    Wait(recorder, 1);
    EXPECT_EQ(recorder.events.back().error, EINVAL) << key;
  }
  // A quote in the row part is only data.
  WriteText(*store, recorder, "Config/it's", "2");
  EXPECT_EQ(recorder.events.back().what, "done");
  store.reset();
  // One table and one unchanged row show that the refused keys had no effect at all.
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            "Config");
  EXPECT_EQ(test::RawQueryText(SettingsPath(), "SELECT KEY||'='||DATA FROM Config ORDER BY KEY"), "Bloom=1|it's=2");
}

TEST_F(FsStoreDatabase, ClearRemovesOnlyTheStoreFile) {
  auto store = Settings();
  StoreRecorder recorder;
  WriteText(*store, recorder, "Config/Bloom", "1");
  std::ofstream(Folder() + "/neighbour.txt") << "keep";
  // Clear has no Submit helper in use here, so the request is filled in by hand, with its own
  // callback for success.
  FileSystemRequest clear;
  clear.kind = FileSystemRequestKind::Clear;
  clear.OnCleared = recorder.Cleared();
  clear.OnError = recorder.Error();
  store->Submit(std::move(clear));
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events.back().what, "cleared");
  EXPECT_TRUE(StoreFiles::IsRegularFile(Folder() + "/neighbour.txt"));
  // The store stays usable after the clear and starts from an empty database, hence ENOENT for the
  // table.
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  EXPECT_EQ(recorder.events.back().error, ENOENT);
}

TEST_F(FsStoreDatabase, LinkedStoreFileIsNeitherFollowedNorDeleted) {
  ASSERT_TRUE(StoreFiles::CreateDirectory(Folder()));
  std::string outside = home.root + "/outside.txt";
  std::ofstream(outside) << "not yours";
  ASSERT_EQ(symlink(outside.c_str(), SettingsPath().c_str()), 0);
  auto store = Settings();
  StoreRecorder recorder;
  store->SubmitRead("Config/*", recorder.Row(), recorder.Error());
  Wait(recorder, 1);
  // EIO and not ENOENT: the store refuses to open the link, where a merely absent table would have
  // been reported as such.
  EXPECT_EQ(recorder.events[0].error, EIO);
  // Closing the store comes before the check, so the link's target must survive that step as well.
  store.reset();
  std::ifstream in(outside);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "not yours");
}

}  // namespace
}  // namespace hlx
