// Moving the cache folder while the store keeps serving requests.
#include <fstream>

#include "tests/cache/cachedb_fixture.h"

namespace hlx {
namespace {

using namespace cachetest;

TEST(CacheMoveTest, FolderNotInUseIsIgnored) {
  StoreRig rig;
  rig.host.Declare(1, 9);
  TempDir other;
  TestMoveReporter reporter;
  auto store = rig.Make();
  store->Open();
  std::string before = store->CurrentDirectory();
  // The folder being left comes first and the new one second. The store runs on rig.folder, not on
  // other, so this announces a move away from a folder it does not use; with the arguments swapped
  // it would be a real move.
  store->OnCacheFolderChanged(other.Path(), rig.folder.Path());
  // Waits out any move that was started after all, so the checks below cannot pass merely because
  // one is still running.
  store->JoinMove();
  EXPECT_EQ(store->CurrentDirectory(), before);
  EXPECT_TRUE(reporter.reports.empty());
}

TEST(CacheMoveTest, EveryRowEndsInTheNewFolderWhileReadsGoOn) {
  struct Case {
    const char* name;
    bool otherFileInOldFolder;
  } cases[] = {{"old folder left empty", false}, {"old folder keeps a foreign file", true}};
  for (const Case& c : cases) {
    StoreRig rig;
    TempDir target;
    TestMoveReporter reporter;
    for (int32_t a = 1; a <= 3; ++a) {
      rig.host.Declare(a, 20);
    }
    auto store = rig.Make();
    store->Open();
    for (int32_t a = 1; a <= 2; ++a) {  // archive 3 never gets a file
      std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
      for (int32_t g = 0; g < 8; ++g) {
        // The seed carries both archive and group, so bytes from the wrong file show up: archive
        // 2, group 5 gets 205, the seed expected again after the move.
        rows.push_back({g, Pattern(200, a * 100 + g)});
      }
      WriteAndSettle(*store, a, rows);
    }
    if (c.otherFileInOldFolder) {
      std::ofstream(rig.CacheDir() + "/notes.txt") << "not ours";
    }
    std::string newDir = target.Path() + "/cache";
    std::filesystem::create_directories(newDir);
    // A plain text file already holds the name that archive 2's database must take; the count of 8
    // rows below passes only if the moved database replaced it.
    std::ofstream(newDir + "/vs5-2.vcache") << "an older file in the way";

    for (int32_t g = 0; g < 8; ++g) {
      // Archive 1's reads are queued before the change is announced and archive 2's after it, so
      // requests from both sides must be answered.
      store->EnqueueRead(1, g, 1000 + g, 1, 1, 2, false, false);
    }
    FolderListener::NotifyCacheFolderChanged(rig.folder.Path(), target.Path());  // the store listens
    for (int32_t g = 0; g < 8; ++g) {
      store->EnqueueRead(2, g, 1000 + g, 1, 1, 1, true, false);
    }
    std::vector<CacheResult> results = TakeResults(*store, 16);
    store->JoinMove();
    ASSERT_EQ(results.size(), 16u) << c.name;
    for (const CacheResult& r : results) {
      EXPECT_EQ(r.state, kStoreResultFound) << c.name;
      EXPECT_EQ(Vec(r.bytes), Pattern(200, r.request.archive * 100 + r.request.group)) << c.name;
    }
    EXPECT_EQ(store->CurrentDirectory(), newDir) << c.name;
    EXPECT_TRUE(std::filesystem::exists(newDir + "/vs5-1.vcache")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(rig.WritablePath(1))) << c.name;
    // The old folder may disappear only when nothing foreign is left in it, so notes.txt must keep
    // it in the second case.
    EXPECT_EQ(std::filesystem::exists(rig.CacheDir()), c.otherFileInOldFolder) << c.name;
    {
      Db moved(newDir + "/vs5-2.vcache");
      EXPECT_EQ(moved.Int("SELECT count(*) FROM cache"), 8) << c.name;
    }
    int started = 0;
    int finished = 0;
    for (const TestMoveReporter::Report& report : reporter.reports) {
      (report.finished ? finished : started) += 1;
      EXPECT_EQ(report.error, 0) << c.name << " " << report.oldPath;
    }
    EXPECT_EQ(started, 3) << c.name;
    EXPECT_EQ(finished, 3) << c.name;

    // Afterwards the store reads and writes in the new folder.
    EXPECT_EQ(Vec(ReadOne(*store, 2, 5, 1005, 1, 1).bytes), Pattern(200, 205)) << c.name;
    // Archive 3 had no file to move, so its first write must create one in the new folder.
    WriteAndSettle(*store, 3, {{1, Pattern(10, 1)}});
    EXPECT_TRUE(std::filesystem::exists(newDir + "/vs5-3.vcache")) << c.name;
  }
}

}  // namespace
}  // namespace hlx
