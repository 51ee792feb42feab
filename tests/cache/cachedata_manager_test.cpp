// The cache manager between a memory disk store and a local update peer that
// serves a generated cache.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "cache/ArchiveSet.h"
#include "cache/CacheManager.h"
#include "cache/GroupUnpack.h"
#include "cache/CacheStore.h"
#include "tests/core/ThreadAllocationWatch.h"
#include "tests/support/CacheManagerPeers.h"

namespace hlx {
namespace {

using test::LocalUpdatePeer;
using test::MemoryCacheStore;
using test::MemoryStoreRows;

// Archive 2: six groups of mixed files; archive 3: three groups of exactly
// three files 0, 1, 2; archive 47 (kept as downloaded containers); archive
// 54: image sets, one file per group.
const std::string& CacheFolder() {
  // A function-local static, so the generator runs once per process and the tests of both fixtures
  // share one read-only folder. An empty string means the generator failed; each SetUp checks for
  // that before using the path.
  static const std::string folder = test::FixtureFolder(
      "managercache",
      {{"cache", "--out", "{out}/c", "--archives", "2,3,47,54", "--seed", "7", "--set-archive", "2:groups=6-6",
        "--set-archive", "3:groups=3-3,files=3-3,file-gap=0", "--set-archive", "54:groups=2-2,image-size=2-3"}});
  return folder;
}

// Drives one manager step by step on the test's own thread. Nothing moves until a test calls
// store->Answer(), manager->Tick() or peer->Serve(), so the state between two steps can be checked
// exactly.
class CachedataManager : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CacheFolder().empty()) << "the fixture generator failed";
    Start();
  }

  // A new session over the same disk rows.
  void Start() {
    // The set was built on a reference to the manager, so it has to go first.
    set.reset();
    // Ends the old session before the new one is built. Assigning alone would construct the second
    // manager over the same rows while the first is still alive.
    manager.reset();
    // Also refills peer and store, which belong to the new session from here on. Request logs and
    // counters read through them start afresh.
    manager = MakeLocalCacheManager(CacheFolder() + "/c", disk, peer, store);
    set = std::make_unique<ArchiveSet>(*manager);
  }

  // Brings a session to the point where archives can be asked for. The tick sends the master
  // request; the entries are then handed over directly, which is also when the store comes into
  // being.
  void Boot() {
    manager->Tick();
    manager->OnMasterIndex(peer->MasterEntries());
  }

  // Runs the store, the tick and the peer until the archive is ready.
  void LoadIndex(int32_t archive) {
    // The loop condition does the asking: IsArchiveReady queues the index read the first time. One
    // round then covers a disk miss: Answer reports nothing, Tick turns that into a request, Serve
    // delivers the index.
    for (int round = 0; round < 4 && !IsDone(manager->IsArchiveReady(*manager->Archive(archive))); ++round) {
      store->Answer();
      manager->Tick();
      peer->Serve(*manager);
    }
    // A fatal assertion leaves only this helper, so the calling test goes on to its next line even
    // when the index never came.
    ASSERT_TRUE(IsDone(manager->IsArchiveReady(*manager->Archive(archive))));
  }

  // Asks first and pumps only while the answer is pending, so a cached file costs no round. A disk
  // miss needs one pump and a second ask. After four rounds the result is pending, which fails the
  // caller's check instead of hanging the test.
  const AssetStatus& Fetch(SharedByteArray& out, int32_t archive, int32_t group, uint32_t file) {
    for (int round = 0; round < 4; ++round) {
      const AssetStatus& status = set->RequestGroup(out, *manager->Archive(archive), group, file, kPriorityLevels[1], false);
      if (!IsPending(status)) return status;
      store->Answer();
      manager->Tick();
      peer->Serve(*manager);
    }
    return kAssetPending;
  }

  // Turns a position in the generated list into the group's real id. The tests go through it
  // because the generator chooses the ids.
  int32_t GroupId(int32_t archive, int index) {
    return (*peer->ArchiveEntry(archive))["groups"][index]["id"].asInt();
  }

  // Shared with each manager in turn, so the rows outlive a session. That is what makes a second
  // Start() behave like a restart over a filled disk.
  std::shared_ptr<MemoryStoreRows> disk = std::make_shared<MemoryStoreRows>();
  LocalUpdatePeer* peer = nullptr;
  // Stays null until the master index has arrived, so it must not be used before Boot().
  MemoryCacheStore* store = nullptr;
  std::unique_ptr<CacheManager> manager;
  // Declared after manager, and members are destroyed in reverse order, so the set is gone before
  // the manager it refers to.
  std::unique_ptr<ArchiveSet> set;
};

TEST_F(CachedataManager, BeforeTheMasterIndexEverythingIsPendingAndNothingIsQueued) {
  SharedByteArray out;
  const ArchiveInfo& archive = *manager->Archive(2);
  EXPECT_TRUE(IsPending(set->RequestGroup(out, archive, 0, 0, kPriorityLevels[0], true)));
  EXPECT_TRUE(IsPending(set->FileExists(archive, 0, kPriorityLevels[0], true)));
  EXPECT_FALSE(manager->IsArchiveLoaded(archive));
  EXPECT_EQ(store, nullptr);  // the disk store comes with the master index
  EXPECT_TRUE(peer->indexRequests.empty());
  EXPECT_TRUE(peer->groupRequests.empty());
  manager->Tick();
  manager->Tick();
  // The second tick finds the first request still unanswered and does not repeat it.
  EXPECT_EQ(peer->masterRequests, 1);
}

TEST_F(CachedataManager, ArchiveTable) {
  struct Case {
    int32_t id;
    int32_t level, kind, storeMode, aux;
    uint8_t auxFlag, http;
  };
  // Columns follow Case. The row for 8, for example, means priority level 2, kind 0, store mode 2,
  // aux number 15 and both flags clear.
  const Case cases[] = {{1, 0, 0, 1, 99, 0, 0},  {2, 0, 0, 1, 16, 1, 0},  {8, 2, 0, 2, 15, 0, 0},
                        {16, 0, 0, 1, 99, 1, 0}, {40, 3, 0, 1, 99, 0, 1}, {47, 1, 0, 2, 99, 0, 0},
                        {52, 3, 2, 1, 99, 0, 0}, {54, 2, 3, 1, 99, 0, 0}, {55, 3, 4, 1, 99, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ArchiveInfo* info = manager->Archive(c.id);
    ASSERT_NE(info, nullptr);
    // Compares addresses: an archive must point at the shared level and kind entries, and an equal
    // copy would not pass.
    EXPECT_EQ(info->Priority, &kPriorityLevels[c.level]);
    EXPECT_EQ(info->Kind, &kArchiveKinds[c.kind]);
    EXPECT_EQ(info->StoreMode, c.storeMode);
    EXPECT_EQ(info->AuxNumber, static_cast<uint32_t>(c.aux));
    EXPECT_EQ(info->AuxFlag, c.auxFlag);
    EXPECT_EQ(info->Http, c.http);
  }
  // Ids may have holes below the highest one, so a loop up to HighestArchiveId() has to expect
  // null from Archive().
  for (int32_t id : {0, 4, 30, 53}) EXPECT_EQ(manager->Archive(id), nullptr);
  EXPECT_EQ(manager->HighestArchiveId(), 57);

  // No link and no store factory are needed as long as only the table is declared and read.
  CacheManager textures(nullptr, nullptr);
  textures.DeclareArchiveTable(nullptr, true, false);
  // With the second argument set, 52 has priority value 2 while 55 has 3; in the table above both
  // sit at level 3.
  EXPECT_EQ(textures.Archive(52)->Priority->value, 2);
  EXPECT_EQ(textures.Archive(55)->Priority->value, 3);
  // Indexed by archive id, so 58 entries cover ids 0 to 57. With only 3 let through, the highest
  // id drops to 3 as well.
  std::vector<bool> filter(58, false);
  filter[3] = true;
  CacheManager filtered(nullptr, nullptr);
  filtered.DeclareArchiveTable(&filter, false, true);
  EXPECT_NE(filtered.Archive(3), nullptr);
  EXPECT_EQ(filtered.Archive(2), nullptr);
  EXPECT_EQ(filtered.HighestArchiveId(), 3);
}

TEST_F(CachedataManager, IndexFromTheUpdateSideThenFromTheDisk) {
  Boot();
  ASSERT_NE(store, nullptr);
  const ArchiveInfo& archive = *manager->Archive(2);
  EXPECT_EQ(manager->Archive(2)->MasterSize, (*peer->ArchiveEntry(2))["size"].asUInt());
  EXPECT_TRUE(IsPending(manager->IsArchiveReady(archive)));
  // The disk is tried before the update side. The state moves from disk read to requested to
  // loaded, and each step needs the call that precedes it here.
  EXPECT_EQ(manager->IndexState(2), kIndexDiskRead);
  EXPECT_EQ(store->Queued(), 1u);
  store->Answer();  // the disk has nothing yet
  manager->Tick();
  EXPECT_EQ(manager->IndexState(2), kIndexRequested);
  ASSERT_EQ(peer->indexRequests.size(), 1u);
  EXPECT_EQ(peer->indexRequests[0].digest.size(), 64u);
  peer->Serve(*manager);
  EXPECT_EQ(manager->IndexState(2), kIndexLoaded);
  EXPECT_TRUE(IsDone(manager->IsArchiveReady(archive)));
  // The downloaded index was written to the disk, which is what the second half of the test relies
  // on.
  EXPECT_EQ(store->writes, 1);
  EXPECT_EQ(manager->OutstandingReads(0), 0);

  // Starts at a value the lookup must overwrite, so an untouched result cannot pass for the right
  // id.
  uint32_t group = 99;
  EXPECT_TRUE(IsDone(manager->FindGroupByName(archive, "main", group)));
  EXPECT_EQ(static_cast<int32_t>(group), GroupId(2, 0));

  Start();  // a new session finds the index on the disk
  Boot();
  EXPECT_TRUE(IsPending(manager->IsArchiveReady(*manager->Archive(2))));
  store->Answer();
  manager->Tick();
  EXPECT_TRUE(IsDone(manager->IsArchiveReady(*manager->Archive(2))));
  // The new session's peer has logged no index request, so the table can only have come from the
  // rows the first session left.
  EXPECT_TRUE(peer->indexRequests.empty());
}

TEST_F(CachedataManager, FilesArriveExactlyAndOneReadServesTwoRequests) {
  Boot();
  LoadIndex(3);
  const ArchiveInfo& archive = *manager->Archive(3);
  const int32_t group = GroupId(3, 1);
  SharedByteArray out;
  EXPECT_TRUE(IsPending(set->RequestGroup(out, archive, group, 1, kPriorityLevels[1], false)));
  // A second file of the same group joins the read already under way: one queued read, one pending
  // entry and one outstanding read at level 1, not two.
  EXPECT_TRUE(IsPending(set->RequestGroup(out, archive, group, 2, kPriorityLevels[1], false)));
  EXPECT_EQ(store->Queued(), 1u);
  EXPECT_EQ(manager->PendingReads(3), 1u);
  EXPECT_EQ(manager->OutstandingReads(1), 1);
  store->Answer();
  manager->Tick();
  // Not on the disk: downloaded as an urgent request although the caller asked for a normal one.
  ASSERT_EQ(peer->groupRequests.size(), 1u);
  EXPECT_TRUE(peer->groupRequests[0].urgent);
  EXPECT_EQ(peer->groupRequests[0].fileCount, 3u);
  EXPECT_EQ(manager->OutstandingReads(1), 0);
  // The pending entry ends with the disk's answer, not with the download. From here the group is
  // tracked by NetworkRequests until the peer has served it.
  EXPECT_EQ(manager->PendingReads(3), 0u);
  peer->Serve(*manager);
  EXPECT_EQ(manager->NetworkRequests(3), 0u);

  // For a group of several files this is the unpacked whole, from which CopyFile cuts a single
  // file.
  ByteBuffer expected = test::ToBuffer(peer->Expected(3, group));
  for (uint32_t file = 0; file < 3; ++file) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(IsDone(set->RequestGroup(out, archive, group, file, kPriorityLevels[1], false)));
    ByteBuffer want;
    ASSERT_TRUE(UnpackedGroup::CopyFile(want, expected, file));
    EXPECT_EQ(test::ToVector(*out), test::ToVector(want));
  }
  // Once the index is loaded, an unknown file or group fails at once. Pending would make a caller
  // wait for something that cannot arrive.
  EXPECT_TRUE(IsFailed(set->RequestGroup(out, archive, group, 5, kPriorityLevels[1], false)));
  EXPECT_TRUE(IsFailed(set->RequestGroup(out, archive, 100000, 0, kPriorityLevels[1], false)));
  EXPECT_TRUE(IsDone(set->FileExists(archive, group, kPriorityLevels[1], false)));
  EXPECT_EQ(store->writes, 2);  // the index and the group

  // Every group of every archive arrives whole.
  for (int32_t a : {2, 54}) {
    LoadIndex(a);
    for (const Json::Value& g : (*peer->ArchiveEntry(a))["groups"]) {
      const int32_t id = g["id"].asInt();
      SCOPED_TRACE(std::to_string(a) + "/" + std::to_string(id));
      ByteBuffer whole = test::ToBuffer(peer->Expected(a, id));
      // CopyFile goes by position in the group, not by file id. With file ids 0, 2 and 5, file 5
      // would be cut out at position 2.
      uint32_t position = 0;
      for (const Json::Value& fileId : g["file_ids"]) {
        ASSERT_TRUE(IsDone(Fetch(out, a, id, fileId.asUInt())));
        // A group with a single file is that file, with nothing to cut, so its bytes are compared
        // as they stand.
        if (g["file_ids"].size() == 1) {
          EXPECT_EQ(test::ToVector(*out), test::ToVector(whole));
        } else {
          ByteBuffer want;
          ASSERT_TRUE(UnpackedGroup::CopyFile(want, whole, position));
          EXPECT_EQ(test::ToVector(*out), test::ToVector(want));
        }
        ++position;
      }
    }
  }
}

TEST_F(CachedataManager, ReleaseAfterDropsOnlyOneFileGroups) {
  Boot();
  LoadIndex(54);
  LoadIndex(3);
  SharedByteArray out;
  const int32_t image = GroupId(54, 0);
  const int32_t multi = GroupId(3, 0);
  // Both groups must be in the memory cache beforehand, or the checks below could not tell dropped
  // from never loaded.
  ASSERT_TRUE(IsDone(Fetch(out, 54, image, 0)));
  ASSERT_TRUE(IsDone(Fetch(out, 3, multi, 0)));
  EXPECT_TRUE(IsDone(set->RequestFile(out, *manager->Archive(54), image, kPriorityLevels[2], true, false)));
  // The bytes handed out stay readable although the cache has let the group go.
  EXPECT_EQ(test::ToVector(*out), peer->Expected(54, image));
  EXPECT_FALSE(manager->IsGroupCached(54, image));
  EXPECT_TRUE(IsDone(set->RequestFile(out, *manager->Archive(3), multi, kPriorityLevels[2], true, false)));
  // The request took one of three files. The group stays, so the other two can still be answered
  // from memory.
  EXPECT_TRUE(manager->IsGroupCached(3, multi));
}

TEST_F(CachedataManager, CacheHitsStillAnswerWithTooManyReadsOutstanding) {
  Boot();
  LoadIndex(3);
  const ArchiveInfo& archive = *manager->Archive(3);
  SharedByteArray out;
  const int32_t cached = GroupId(3, 0);
  ASSERT_TRUE(IsDone(Fetch(out, 3, cached, 0)));
  // Fills level 0 with reads nobody has answered yet, using ids 1000 to 10998. At this count a
  // further request at that level is put off.
  for (int32_t i = 0; i < 9999; ++i) manager->QueueStoreRead(archive, 1000 + i, kPriorityLevels[0], false);
  ASSERT_EQ(manager->OutstandingReads(0), 9999);
  const size_t queued = store->Queued();
  EXPECT_TRUE(IsPending(set->RequestGroup(out, archive, GroupId(3, 1), 0, kPriorityLevels[0], false)));
  EXPECT_EQ(store->Queued(), queued);  // deferred, not queued
  // File 1 was never asked for before, but the cache holds whole groups, so it needs no read and
  // the crowded level does not matter.
  EXPECT_TRUE(IsDone(set->RequestGroup(out, archive, cached, 1, kPriorityLevels[0], false)));
  store->Answer();
  manager->Tick();
  // One tick takes in all 9999 answers and brings the count back to zero; a count left over would
  // go on holding back later reads.
  EXPECT_EQ(manager->OutstandingReads(0), 0);
}

TEST_F(CachedataManager, WaitingRequests) {
  Boot();
  LoadIndex(3);
  SharedByteArray out;
  const int32_t group = GroupId(3, 2);
  ASSERT_TRUE(IsDone(Fetch(out, 3, group, 0)));  // now on the disk too

  // Empties the memory cache but keeps the rows, so the group can only come from the disk.
  Start();
  Boot();
  LoadIndex(3);
  const ArchiveInfo& archive = *manager->Archive(3);
  // Level 3 reads leave no pending entry, so even a waiting request does not wait.
  EXPECT_TRUE(IsPending(manager->RequestFile(out, archive, group, 0, kPriorityLevels[3], true, false, true)));
  EXPECT_EQ(manager->PendingReads(3), 0u);
  // The read still counts at its level although there is no pending entry, and the tick below has
  // to take it off again.
  EXPECT_EQ(manager->OutstandingReads(3), 1);
  store->Answer();
  manager->Tick();
  EXPECT_EQ(manager->OutstandingReads(3), 0);

  Start();
  Boot();
  LoadIndex(3);
  store->answerAtOnce = true;  // the store's worker answers before the request looks
  const ArchiveInfo& again = *manager->Archive(3);
  // Done on the first call, with no tick in between: a waiting request takes in the store's answer
  // itself.
  EXPECT_TRUE(IsDone(set->RequestFile(out, again, group, kPriorityLevels[1], false, true)));
  EXPECT_TRUE(peer->groupRequests.empty());
  // A group the disk lacks ends the wait and is downloaded.
  const int32_t other = GroupId(3, 0);
  EXPECT_TRUE(IsPending(set->RequestFile(out, again, other, kPriorityLevels[1], false, true)));
  // The download was already asked for inside the waiting call, again without a tick.
  ASSERT_EQ(peer->groupRequests.size(), 1u);
  EXPECT_EQ(peer->groupRequests[0].group, other);
}

TEST_F(CachedataManager, IsArchiveLoadedSequence) {
  Boot();
  LoadIndex(2);
  SharedByteArray out;
  ASSERT_TRUE(IsDone(Fetch(out, 2, GroupId(2, 0), 0)));
  Start();
  Boot();
  const ArchiveInfo& archive = *manager->Archive(2);
  EXPECT_FALSE(manager->IsArchiveLoaded(archive));  // not ready: the index is asked for
  LoadIndex(2);
  EXPECT_FALSE(manager->IsArchiveLoaded(archive));  // the scan starts
  // Further calls while the scan runs report false and start no second scan.
  EXPECT_EQ(store->pendingScans, 1);
  EXPECT_FALSE(manager->IsArchiveLoaded(archive));  // while it runs
  store->FinishScans();
  // The call itself takes in what the scan delivered, with no tick needed. Afterwards the groups
  // are in the memory cache and the answer stays true.
  EXPECT_TRUE(manager->IsArchiveLoaded(archive));  // drains the delivered groups
  EXPECT_EQ(store->pendingScans, 0);
  EXPECT_TRUE(manager->IsGroupCached(2, GroupId(2, 0)));
  EXPECT_TRUE(manager->IsArchiveLoaded(archive));
}

TEST_F(CachedataManager, CheckGroupReadsOrDownloads) {
  Boot();
  LoadIndex(2);
  const ArchiveInfo& archive = *manager->Archive(2);
  // Preset to the opposite of what is expected below, so the check of false shows that CheckGroup
  // writes the flag.
  bool started = true;
  EXPECT_TRUE(IsFailed(manager->CheckGroup(archive, 100000, started)));
  const int32_t group = GroupId(2, 1);
  EXPECT_TRUE(IsPending(manager->CheckGroup(archive, group, started)));
  EXPECT_FALSE(started);  // a disk read first
  store->Answer();
  manager->Tick();
  // The miss found by the tick starts nothing by itself here. It is the next CheckGroup call that
  // sends the download, so a caller has to keep asking.
  EXPECT_TRUE(IsPending(manager->CheckGroup(archive, group, started)));
  EXPECT_TRUE(started);  // not on the disk: downloaded, not urgent
  ASSERT_EQ(peer->groupRequests.size(), 1u);
  EXPECT_FALSE(peer->groupRequests[0].urgent);
  EXPECT_EQ(peer->groupRequests[0].priority, 2);
  peer->Serve(*manager);
  EXPECT_TRUE(IsDone(manager->CheckGroup(archive, group, started)));
  EXPECT_FALSE(manager->IsGroupCached(2, group));  // a normal download is written, not cached
}

TEST_F(CachedataManager, AGroupAnsweredEmptyIsAskedAgainOnlyAfterABackOff) {
  int64_t now = 1000000;
  // Puts a clock the test moves by hand in place of real time, so the spacings are tested without
  // sleeping.
  manager->retryClock = [&now] { return now; };
  Boot();
  LoadIndex(2);
  const ArchiveInfo& archive = *manager->Archive(2);
  const int32_t group = GroupId(2, 1);
  peer->answerEmpty.insert({2, group});
  bool started = false;
  manager->CheckGroup(archive, group, started);  // a disk read first
  store->Answer();
  manager->Tick();
  manager->CheckGroup(archive, group, started);
  ASSERT_EQ(peer->groupRequests.size(), 1u);
  // Each round: the answer fails, then ticks within the spacing ask nothing,
  // and the first tick after it asks once. The spacing doubles.
  for (int64_t spacing : {CacheManager::kFirstRetryMs, 2 * CacheManager::kFirstRetryMs,
                          4 * CacheManager::kFirstRetryMs}) {
    // Taken before the peer answers. The request still open from the previous round gets its empty
    // answer next and starts the new spacing.
    const size_t asked = peer->groupRequests.size();
    peer->Serve(*manager);
    for (int tick = 0; tick < 50; ++tick) {
      // Integer division keeps fifty steps inside the window. For a spacing of 1000 the step is
      // 999 / 50 = 19, and the steps add up to 950.
      now += (spacing - 1) / 50;
      EXPECT_TRUE(IsPending(manager->CheckGroup(archive, group, started)));
    }
    EXPECT_EQ(peer->groupRequests.size(), asked) << "within " << spacing << " ms";
    // A whole further spacing puts the clock past the window, whatever the rounding above left
    // over.
    now += spacing;
    manager->CheckGroup(archive, group, started);
    EXPECT_EQ(peer->groupRequests.size(), asked + 1) << "after " << spacing << " ms";
  }
  // Once answered, the group is done and the back-off forgotten.
  peer->answerEmpty.clear();
  // Answers the request sent at the end of the last round, this time with data, because the group
  // is no longer listed as empty.
  peer->Serve(*manager);
  EXPECT_TRUE(IsDone(manager->CheckGroup(archive, group, started)));
}

TEST_F(CachedataManager, WorkersAndTheMainThreadShareTheManager) {
  Boot();
  LoadIndex(3);
  SharedByteArray out;
  const int32_t group = GroupId(3, 0);
  // Has to be cached before the threads start. That is why each of the 4 x 500 requests for it
  // must be answered at once and the count must be exactly 2000.
  ASSERT_TRUE(IsDone(Fetch(out, 3, group, 0)));
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      SharedByteArray file;
      for (int i = 0; i < 500; ++i) {
        // The offset by t makes the workers ask for different files of the same group at the same
        // moment.
        if (IsDone(set->RequestGroup(file, *manager->Archive(3), group, (t + i) % 3, kPriorityLevels[1], false))) ++done;
        // Groups 1 and 2 are not cached and the peer is never served here, so the result is
        // ignored. These calls keep workers queueing reads while the other thread takes answers
        // in.
        set->RequestGroup(file, *manager->Archive(3), GroupId(3, 1 + (i & 1)), 0, kPriorityLevels[1], false);
      }
    });
  }
  // Stands in for the thread that ticks the manager, so that answers arrive in the middle of the
  // workers' requests.
  std::thread mainThread([&] {
    while (!stop) {
      manager->Tick();
      store->Answer();
    }
  });
  for (std::thread& worker : workers) worker.join();
  // Set only after the workers have joined, so ticks go on for as long as requests are being made.
  stop = true;
  mainThread.join();
  EXPECT_EQ(done.load(), 2000);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The manager over the SQLite cache store: what one session downloads, the
// next one reads from the disk without asking the update side.
class CachedataManagerSql : public testing::Test {
 protected:
  // Does not call Start(), because a test may first change backgroundAtStart.
  void SetUp() override { ASSERT_FALSE(CacheFolder().empty()) << "the fixture generator failed"; }

  void Start() {
    // The previous store has to be gone before another one opens the same folder.
    manager.reset();
    auto link = std::make_unique<LocalUpdatePeer>(CacheFolder() + "/c");
    // Taken before ownership moves into the manager; the pointer is valid until the next Start().
    peer = link.get();
    // The factory reads the manager member, so it may run only once this assignment is complete.
    // It does: the store is made when the master index arrives, not in the constructor.
    manager = std::make_unique<CacheManager>(std::move(link), [this] {
      CacheStoreOptions options;
      options.cacheFolder = folder.Path();
      options.subFolder = "cache";
      auto made = std::make_unique<SqlCacheStore>(manager->StoreHost(), options);
      made->Open();
      store = made.get();
      return made;
    });
    manager->DeclareArchiveTable(nullptr, false, false);
    manager->Tick();
    // Must come before OnMasterIndex, which creates the store; later it would switch a store that
    // had already opened with background work on.
    if (!backgroundAtStart) manager->SetStoreBackground(false);
    manager->OnMasterIndex(peer->MasterEntries());
  }

  bool backgroundAtStart = true;

  // Ticks until the request is answered; the store's worker runs meanwhile.
  template <typename Request>
  const AssetStatus& Until(Request request) {
    // The store answers from its own thread, so this polls with a short sleep. After 5000 rounds,
    // at least five seconds, it gives up and reports pending.
    for (int round = 0; round < 5000; ++round) {
      const AssetStatus& status = request();
      if (!IsPending(status)) return status;
      manager->Tick();
      peer->Serve(*manager);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kAssetPending;
  }

  void FetchAll(bool expectDownloads) {
    for (int32_t a : {3, 47}) {
      const ArchiveInfo& archive = *manager->Archive(a);
      // The explicit return type matters. Without it the lambda would return a copy, and Until
      // would hand back a reference to a temporary that is gone.
      ASSERT_TRUE(IsDone(Until([&]() -> const AssetStatus& { return manager->IsArchiveReady(archive); }))) << a;
      for (const Json::Value& g : (*peer->ArchiveEntry(a))["groups"]) {
        const int32_t id = g["id"].asInt();
        // The first listed file lies at position 0 whatever its id is, which is why CopyFile below
        // is given 0.
        const uint32_t file = g["file_ids"][0].asUInt();
        SharedByteArray out;
        ASSERT_TRUE(IsDone(Until([&]() -> const AssetStatus& {
          return manager->RequestFile(out, archive, id, file, kPriorityLevels[1], true, false, false);
        }))) << a << "/" << id;
        ByteBuffer whole = test::ToBuffer(peer->Expected(a, id));
        ByteBuffer want;
        if (g["file_ids"].size() == 1) {
          want = test::ToBuffer(peer->Expected(a, id));
        } else {
          ASSERT_TRUE(UnpackedGroup::CopyFile(want, whole, 0));
        }
        EXPECT_EQ(test::ToVector(*out), test::ToVector(want)) << a << "/" << id;
      }
    }
    // The logs cover the current session only. A warm session must leave both empty, and a cold
    // one must have asked for indexes as well as groups.
    EXPECT_EQ(peer->indexRequests.empty(), !expectDownloads);
    EXPECT_EQ(peer->groupRequests.empty(), !expectDownloads);
    if (!expectDownloads) {
      for (const GroupFetch& f : peer->groupRequests) ADD_FAILURE() << "downloaded " << f.archive << "/" << f.group;
    }
  }

  // The store drops writes still queued when it stops, so the session ends
  // once its queue is empty.
  void SettleWrites() {
    for (int round = 0; round < 5000; ++round) {
      if (store->QueueLength() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the store did not write the downloaded groups";
  }

  // Shared by all sessions of a test and declared before the manager, so it is destroyed only
  // after the store has closed.
  test::ScratchFolder folder;
  LocalUpdatePeer* peer = nullptr;
  SqlCacheStore* store = nullptr;
  std::unique_ptr<CacheManager> manager;
};

TEST_F(CachedataManagerSql, WhatOneSessionDownloadsTheNextReadsFromTheDisk) {
  Start();
  FetchAll(true);
  SettleWrites();
  Start();
  FetchAll(false);
}

// A group read from the disk again (the memory cache had let it go) is
// asked for and answered in the room the reads before it left: the main
// thread's part of a warm disk read takes nothing from the heap.
TEST_F(CachedataManagerSql, AWarmDiskReadTakesNothingFromTheHeapOnTheMainThread) {
  Start();
  FetchAll(true);
  SettleWrites();
  // The new session starts with an empty memory cache, while the rows the first one wrote are
  // still there.
  Start();
  const ArchiveInfo& archive = *manager->Archive(3);
  ASSERT_TRUE(IsDone(Until([&]() -> const AssetStatus& { return manager->IsArchiveReady(archive); })));
  const int32_t group = (*peer->ArchiveEntry(3))["groups"][0]["id"].asInt();
  // Where counting is not supported the sum stays 0, and the test then checks only that the reads
  // are answered from the disk.
  const bool counted = test::ThreadAllocationWatch::Supported();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    uint64_t allocations = 0;
    const auto watched = [&](const auto& step) {
      test::ThreadAllocationWatch watch;
      if (counted) watch.Start();
      step();
      if (counted) allocations += watch.Stop();
    };
    bool queued = false;
    // Queues the read directly, without a look in the memory cache, so each round reads the disk
    // again although the group is cached after the first.
    watched([&] { queued = manager->QueueStoreRead(archive, group, kPriorityLevels[1], true); });
    ASSERT_TRUE(queued);
    ASSERT_EQ(manager->PendingReads(3), 1u);
    for (int wait = 0; wait < 5000 && manager->PendingReads(3) != 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Only the drain is watched. The sleep and the loop's own checks stay outside the count.
      watched([&] { manager->DrainStoreResults(); });
    }
    ASSERT_EQ(manager->PendingReads(3), 0u) << "the read was not answered";
    EXPECT_TRUE(manager->IsGroupCached(3, group));
    EXPECT_TRUE(peer->groupRequests.empty()) << "read from the disk, not downloaded";
    // Round 0 may allocate, since it makes the room the later rounds use again. Rounds 1 to 3 must
    // take nothing.
    if (round > 0) {
      EXPECT_EQ(allocations, 0u) << "main-thread heap allocations of a warm disk read";
    }
  }
}

// Deleting the caches empties the decoded groups and the disk store's
// files: the next session finds nothing on the disk and downloads again.
TEST_F(CachedataManagerSql, DeletingTheCachesMakesTheNextSessionDownloadAgain) {
  Start();
  FetchAll(true);
  // With the queue empty, the rows are really on the disk before the caches are deleted, so there
  // is something to delete.
  SettleWrites();
  EXPECT_TRUE(manager->DeleteCaches());
  EXPECT_EQ(manager->CachedGroupCount(), 0u);
  for (int32_t level = 0; level < 4; ++level) EXPECT_EQ(manager->OutstandingReads(level), 0);
  Start();
  FetchAll(true);
}

TEST_F(CachedataManagerSql, TheStoresBackgroundWorkFollowsTheManagersSwitch) {
  // Switched off before the store exists: the store opens with it off.
  backgroundAtStart = false;
  Start();
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->BackgroundEnabled());
  manager->SetStoreBackground(true);
  EXPECT_TRUE(store->BackgroundEnabled());
  // From another thread, as the store's setter allows.
  std::thread([&] { store->SetBackgroundEnabled(false); }).join();
  EXPECT_FALSE(store->BackgroundEnabled());
  FetchAll(true);  // requests are served whatever the switch says
  SettleWrites();

  // A store that shares its folder with another client keeps it off.
  CacheStoreOptions options;
  options.cacheFolder = folder.Path();
  options.subFolder = "second";
  options.firstInstance = false;
  SqlCacheStore second(manager->StoreHost(), options);
  EXPECT_FALSE(second.BackgroundEnabled());
  // The request is ignored rather than stored for later: a store that is not the first instance
  // reports off both before and after it.
  second.SetBackgroundEnabled(true);
  EXPECT_FALSE(second.BackgroundEnabled());
}

// A cache in which most archives hold no group at all: each empty archive's
// table counts as loaded for the store as it does for the manager, so the
// store's scan runs and the archive's figures become known.
TEST_F(CachedataManagerSql, ArchivesWithoutGroupsAreScannedLikeAnyOther) {
  // Seven archives, of which only 2 has any groups.
  static const std::string emptyFolder = test::FixtureFolder(
      "emptyarchives",
      {{"cache", "--out", "{out}/c", "--archives", "2,3,5,10,16,17,18", "--seed", "11", "--set-archive",
        "2:groups=2-2", "--set-archive", "3:groups=0-0", "--set-archive", "5:groups=0-0", "--set-archive",
        "10:groups=0-0", "--set-archive", "16:groups=0-0", "--set-archive", "17:groups=0-0", "--set-archive",
        "18:groups=0-0"}});
  ASSERT_FALSE(emptyFolder.empty()) << "the fixture generator failed";
  // Repeats the steps of Start(), which is tied to the common fixture folder, with this cache in
  // its place.
  auto link = std::make_unique<LocalUpdatePeer>(emptyFolder + "/c");
  peer = link.get();
  manager = std::make_unique<CacheManager>(std::move(link), [this] {
    CacheStoreOptions options;
    options.cacheFolder = folder.Path();
    options.subFolder = "cache";
    auto made = std::make_unique<SqlCacheStore>(manager->StoreHost(), options);
    made->Open();
    store = made.get();
    return made;
  });
  manager->DeclareArchiveTable(nullptr, false, false);
  manager->Tick();
  manager->OnMasterIndex(peer->MasterEntries());
  for (int32_t a : {2, 3, 5, 10, 16, 17, 18}) {
    ASSERT_NE(manager->Archive(a), nullptr) << a;
    const ArchiveInfo& archive = *manager->Archive(a);
    ASSERT_TRUE(IsDone(Until([&]() -> const AssetStatus& { return manager->IsArchiveReady(archive); }))) << a;
  }
  for (int32_t a : {3, 5, 10, 16, 17, 18}) {
    CacheTableView view;
    // The copy succeeds and is empty. That tells a loaded table without groups from one that is
    // not loaded.
    EXPECT_TRUE(manager->StoreHost().CopyCurrentTable(a, view)) << a;
    EXPECT_TRUE(view.groupIds.empty()) << a;
    StoreArchiveFigures figures;
    bool ready = false;
    for (int round = 0; round < 5000 && !ready; ++round) {
      // Two conditions in this order: the figures are looked at only once the call has filled
      // them, and they count only once marked ready.
      ready = manager->StoreFigures(a, figures) && figures.ready;
      if (!ready) {
        manager->Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_TRUE(ready) << "archive " << a << " was never scanned";
    EXPECT_EQ(figures.missing, 0) << a;
  }
}

}  // namespace
}  // namespace hlx
