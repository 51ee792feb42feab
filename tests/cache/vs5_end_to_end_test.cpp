// From an empty cache to every group on disk: the cache manager with its
// store, the update link and worker, and the local update server over a
// generated cache of mixed compression, multi-file groups and image sets.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "cache/CacheStore.h"
#include "cache/GroupUnpack.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"
#include "net/Socket.h"
#include "tests/support/CacheManagerPeers.h"
#include "tests/support/FileStoreTestSupport.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

TEST(Vs5EndToEnd, EmptyCacheFillsFromTheServerByteForByte) {
  const test::GeneratedCache& cache = test::CacheFor(
      "--archives 2,3,54 --seed 9 --set-archive 2:groups=5-5 --set-archive 3:groups=4-4,files=3-3 "
      "--set-archive 54:groups=2-2,image-size=2-3");
  ASSERT_FALSE(cache.manifest.isNull());
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));

  WorkerRegistry registry;
  auto worker = std::make_shared<Vs5Worker>();
  auto owned = std::make_unique<Vs5UpdateLink>(worker, Vs5PublicKey::Default());
  Vs5UpdateLink* link = owned.get();
  link->SetStartupCommand(Vs5GroupRequests::MakeConfigure(server.Primary().c_str(), "", server.Secondary().c_str(), 0,
                                                          Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords),
                          false);
  auto disk = std::make_shared<test::MemoryStoreRows>();
  test::MemoryCacheStore* store = nullptr;
  CacheManager manager(std::move(owned), [&] {
    auto made = std::make_unique<test::MemoryCacheStore>(disk);
    store = made.get();
    return made;
  });
  link->Attach(&manager);
  // Archive 2 stored decoded, archive 3 kept as downloaded, archive 54 converted images.
  manager.DeclareArchive(2, kPriorityLevels[1], kArchiveKinds[0], false, 1);
  manager.DeclareArchive(3, kPriorityLevels[1], kArchiveKinds[0], false, 2);
  manager.DeclareArchive(54, kPriorityLevels[1], kArchiveKinds[3], false, 1);
  registry.StartThread(Vs5Worker::kRoleName, worker);

  const int ids[] = {2, 3, 54};
  auto allStored = [&] {
    link->PumpVs5();
    registry.DeliverMainThreadMessages();
    if (store != nullptr) store->Answer();
    manager.Tick();
    bool done = true;
    for (int id : ids) {
      for (const Json::Value& g : (*cache.Archive(id))["groups"]) {
        bool started = false;
        done = IsDone(manager.CheckGroup(*manager.Archive(id), g["id"].asInt(), started)) && done;
      }
    }
    return done;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool complete = false;
  while (!(complete = allStored()) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  registry.StopAll();
  ASSERT_TRUE(complete);

  for (int id : ids) {
    for (const Json::Value& g : (*cache.Archive(id))["groups"]) {
      const auto row = disk->rows.find({id, g["id"].asInt()});
      ASSERT_NE(row, disk->rows.end());
      std::vector<uint8_t> expected;
      if (id == 3) {
        expected = cache.File(g["container"]["path"].asString());
        expected.resize(g["container"]["wire_length"].asUInt());
        expected.insert(expected.end(), {0, 0});
      } else {
        expected = cache.File(g["decoded"]["path"].asString());
      }
      const ByteBuffer& data = *row->second.data;
      EXPECT_EQ(std::vector<uint8_t>(data.Data(), data.Data() + data.Capacity()), expected)
          << id << "/" << g["id"].asInt();
      EXPECT_EQ(static_cast<uint32_t>(row->second.crc), g["crc"].asUInt());
    }
  }
  // Every group was asked for once.
  size_t groups = 0;
  for (int id : ids) groups += (*cache.Archive(id))["groups"].size();
  size_t groupRequests = 0;
  for (const Json::Value& r : server.Events("request")) groupRequests += r["archive"].asInt() != 255 ? 1 : 0;
  EXPECT_EQ(groupRequests, groups);
}

// The client's side of a session: manager, link, worker and a memory disk
// store whose rows outlive the session.
struct Session {
  // With a folder, the disk store is the SQLite store in it instead.
  // The worker's clock and the HTTP base may be given too.
  Session(const test::UpdateServer& server, std::shared_ptr<test::MemoryStoreRows> rows,
          const std::string& sqlFolder = "", Vs5Clock workerClock = Vs5SteadyMs, const std::string& httpBase = "")
      : disk(std::move(rows)), worker(std::make_shared<Vs5Worker>(std::move(workerClock))) {
    auto owned = std::make_unique<Vs5UpdateLink>(worker, Vs5PublicKey::Default());
    link = owned.get();
    link->SetStartupCommand(Vs5GroupRequests::MakeConfigure(server.Primary().c_str(), httpBase.c_str(),
                                                            server.Secondary().c_str(), 0,
                                                            Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords),
                            !httpBase.empty());
    manager = std::make_unique<CacheManager>(std::move(owned), [this, sqlFolder]() -> std::unique_ptr<CacheStoreLink> {
      if (!sqlFolder.empty()) {
        CacheStoreOptions options;
        options.cacheFolder = sqlFolder;
        options.subFolder = "cache";
        auto sql = std::make_unique<SqlCacheStore>(manager->StoreHost(), options);
        sql->Open();
        return sql;
      }
      auto made = std::make_unique<test::MemoryCacheStore>(disk);
      store = made.get();
      return made;
    });
    link->Attach(manager.get());
    manager->DeclareArchive(2, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    manager->DeclareArchive(3, kPriorityLevels[0], kArchiveKinds[0], false, 2);
    manager->DeclareArchive(54, kPriorityLevels[2], kArchiveKinds[3], false, 1);
    registry.StartThread(Vs5Worker::kRoleName, worker);
  }
  ~Session() { registry.StopAll(); }

  void Tick() {
    link->PumpVs5();
    registry.DeliverMainThreadMessages();
    if (store != nullptr) store->Answer();
    manager->Tick();
  }

  std::shared_ptr<test::MemoryStoreRows> disk;
  WorkerRegistry registry;
  std::shared_ptr<Vs5Worker> worker;
  Vs5UpdateLink* link = nullptr;
  test::MemoryCacheStore* store = nullptr;
  std::unique_ptr<CacheManager> manager;
};

const test::GeneratedCache& DownloadCache() {
  return test::CacheFor("--archives 2,3,54 --seed 4 --set-archive 3:groups=4-4,files=2-2 "
                        "--set-archive 54:groups=2-2,image-size=2-3");
}

// Until the downloader is in `state` (or past it, with atLeast).
bool RunUntil(Session& session, CacheDownloader& downloader, int32_t state, bool atLeast = false) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (atLeast ? downloader.CurrentState() < state : downloader.CurrentState() != state) {
    if (std::chrono::steady_clock::now() > limit) return false;
    session.Tick();
    downloader.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

size_t GroupRequests(const test::UpdateServer& server) {
  size_t n = 0;
  for (const Json::Value& r : server.Events("request")) n += r["archive"].asInt() != 255 ? 1 : 0;
  return n;
}

TEST(Vs5BackgroundDownload, WalksEveryArchiveThenFindsEverythingPresent) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  auto disk = std::make_shared<test::MemoryStoreRows>();
  size_t groups = 0;
  for (int id : {2, 3, 54}) groups += (*cache.Archive(id))["groups"].size();
  {
    Session session(server, disk);
    session.manager->Tick();
    CacheDownloader downloader(*session.manager, Vs5SteadyMs,
                               [] { return GetSocketStatistics().bytesReceived.load(); },
                               [&] { return session.worker->HoldsSocket(); });
    // Lowest level first.
    ASSERT_EQ(downloader.Archives().size(), 3u);
    EXPECT_EQ(downloader.Archives()[0]->Id, 3u);
    EXPECT_EQ(downloader.Archives()[2]->Id, 54u);
    ASSERT_TRUE(RunUntil(session, downloader, CacheDownloader::kFinished));
    EXPECT_EQ(disk->rows.size() - 3, groups);  // plus the three indexes
    EXPECT_EQ(downloader.GroupsDone(), static_cast<int32_t>(groups));
    float weights = 0.0f;
    for (const CacheDownloader::Progress& item : downloader.Items()) {
      weights += item.weight;
      EXPECT_EQ(item.checked, item.total);
    }
    EXPECT_FLOAT_EQ(weights, 1.0f);
  }
  EXPECT_EQ(GroupRequests(server), groups);
  // A new session over the same disk finds every group and asks for none.
  Session again(server, disk);
  again.manager->Tick();
  CacheDownloader downloader(*again.manager, Vs5SteadyMs, nullptr, nullptr);
  ASSERT_TRUE(RunUntil(again, downloader, CacheDownloader::kFinished));
  EXPECT_EQ(GroupRequests(server), groups);
  for (const CacheDownloader::Progress& item : downloader.Items()) EXPECT_EQ(item.checked, item.total);
}

// The SQLite store behind the link: a background download fills an empty
// cache folder; the walk starts from the store's figures (everything missing
// the first time, nothing the second), and a second session finds every
// file on disk, byte for byte, without asking the server.
TEST(Vs5BackgroundDownload, FillsTheSqliteStoreWhichASecondSessionReadsBack) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  test::ScratchFolder folder;
  size_t groups = 0;
  for (int id : {2, 3, 54}) groups += (*cache.Archive(id))["groups"].size();
  {
    Session session(server, nullptr, folder.Path());
    CacheDownloader downloader(*session.manager, Vs5SteadyMs, nullptr, nullptr);
    ASSERT_TRUE(RunUntil(session, downloader, CacheDownloader::kWalk, true));
    for (const CacheDownloader::Progress& item : downloader.Items()) {
      EXPECT_EQ(item.stored, 0);
      EXPECT_EQ(item.requestable, item.total);
    }
    ASSERT_TRUE(RunUntil(session, downloader, CacheDownloader::kFinished))
        << downloader.CurrentState() << " " << downloader.Outstanding() << " " << GroupRequests(server) << " "
        << downloader.CurrentState();
    EXPECT_EQ(GroupRequests(server), groups);
  }
  Session again(server, nullptr, folder.Path());
  CacheDownloader downloader(*again.manager, Vs5SteadyMs, nullptr, nullptr);
  ASSERT_TRUE(RunUntil(again, downloader, CacheDownloader::kWalk, true));
  for (const CacheDownloader::Progress& item : downloader.Items()) {
    EXPECT_EQ(item.stored, item.total);
    EXPECT_EQ(item.requestable, 0);
  }
  for (int id : {2, 3, 54}) {
    const ArchiveInfo& archive = *again.manager->Archive(id);
    for (const Json::Value& g : (*cache.Archive(id))["groups"]) {
      const int32_t group = g["id"].asInt();
      for (uint32_t file = 0; file < g["file_ids"].size(); ++file) {
        SharedByteArray out;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!IsDone(again.manager->RequestFile(out, archive, group, g["file_ids"][file].asUInt(),
                                                  kPriorityLevels[1], false, false, false)) &&
               std::chrono::steady_clock::now() < limit) {
          again.Tick();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(out) << id << "/" << group;
        ByteBuffer decoded = test::ToBuffer(cache.File(g["decoded"]["path"].asString()));
        ByteBuffer want;
        if (g["file_ids"].size() > 1) {
          ASSERT_TRUE(UnpackedGroup::CopyFile(want, decoded, file));
        } else {
          want = std::move(decoded);
        }
        EXPECT_EQ(test::ToVector(*out), test::ToVector(want)) << id << "/" << group << "/" << file;
      }
    }
  }
  EXPECT_EQ(GroupRequests(server), groups);
}

// Flips one byte in the middle of a row's data, as damage on disk would.
bool FlipByteInside(const std::string& path, int32_t key) {
  sqlite3* db = nullptr;
  sqlite3_blob* blob = nullptr;
  bool done = false;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_blob_open(db, "main", "cache", "DATA", key, 1, &blob) == SQLITE_OK) {
    const int at = sqlite3_blob_bytes(blob) / 2;
    uint8_t byte = 0;
    if (at > 0 && sqlite3_blob_read(blob, &byte, 1, at) == SQLITE_OK) {
      byte ^= 0x5A;
      done = sqlite3_blob_write(blob, &byte, 1, at) == SQLITE_OK;
    }
  }
  sqlite3_blob_close(blob);
  sqlite3_close(db);
  return done;
}

// Rows whose columns say the right group but whose data does not hold it:
// two rows of each archive exchange their data (archive 2 keeps its groups
// compressed by the store, archive 3 the containers as downloaded), and one
// row of each is damaged in the middle of its data. The second session's
// count calls none of them stored, so its background download asks for
// exactly those groups again, and each is read back with its own bytes.
TEST(Vs5BackgroundDownload, RowsThatDoNotHoldTheirGroupAreFetchedAgain) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  test::ScratchFolder folder;
  size_t groups = 0;
  for (int id : {2, 3, 54}) groups += (*cache.Archive(id))["groups"].size();
  {
    Session session(server, nullptr, folder.Path());
    CacheDownloader downloader(*session.manager, Vs5SteadyMs, nullptr, nullptr);
    ASSERT_TRUE(RunUntil(session, downloader, CacheDownloader::kFinished));
  }
  ASSERT_EQ(GroupRequests(server), groups);

  std::set<std::pair<int, int>> damaged;
  for (int id : {2, 3}) {
    const Json::Value& list = (*cache.Archive(id))["groups"];
    ASSERT_GE(list.size(), 3u);
    const int first = list[0]["id"].asInt();
    const int second = list[1]["id"].asInt();
    const int third = list[2]["id"].asInt();
    const std::string path = folder.Path() + "/cache/vs5-" + std::to_string(id) + ".vcache";
    const std::string pair = std::to_string(first) + "," + std::to_string(second);
    ASSERT_EQ(test::RawExec(path, "CREATE TEMP TABLE swapped AS SELECT KEY, DATA FROM cache WHERE KEY IN (" + pair +
                                      ");"
                                      "UPDATE cache SET DATA = (SELECT DATA FROM swapped WHERE swapped.KEY <> "
                                      "cache.KEY) WHERE KEY IN (" + pair + ");"),
              SQLITE_OK);
    ASSERT_TRUE(FlipByteInside(path, third));
    damaged.insert({{id, first}, {id, second}, {id, third}});
  }

  Session again(server, nullptr, folder.Path());
  CacheDownloader downloader(*again.manager, Vs5SteadyMs, nullptr, nullptr);
  ASSERT_TRUE(RunUntil(again, downloader, CacheDownloader::kWalk, true));
  for (size_t i = 0; i < downloader.Items().size(); ++i) {
    const CacheDownloader::Progress& item = downloader.Items()[i];
    const int id = static_cast<int>(downloader.Archives()[i]->Id);
    const int32_t lost = id == 54 ? 0 : 3;
    EXPECT_EQ(item.stored, item.total - lost) << id;
    EXPECT_EQ(item.requestable, lost) << id;
  }
  ASSERT_TRUE(RunUntil(again, downloader, CacheDownloader::kFinished));
  std::set<std::pair<int, int>> askedAgain;
  size_t seen = 0;
  for (const Json::Value& r : server.Events("request")) {
    if (r["archive"].asInt() == 255 || ++seen <= groups) continue;
    askedAgain.insert({r["archive"].asInt(), r["group"].asInt()});
  }
  EXPECT_EQ(GroupRequests(server), groups + damaged.size());
  EXPECT_EQ(askedAgain, damaged);

  for (const auto& [id, group] : damaged) {
    const ArchiveInfo& archive = *again.manager->Archive(id);
    const Json::Value* entry = nullptr;
    for (const Json::Value& g : (*cache.Archive(id))["groups"]) {
      if (g["id"].asInt() == group) entry = &g;
    }
    ASSERT_NE(entry, nullptr);
    SharedByteArray out;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!IsDone(again.manager->RequestFile(out, archive, group, (*entry)["file_ids"][0].asUInt(),
                                              kPriorityLevels[1], false, false, false)) &&
           std::chrono::steady_clock::now() < limit) {
      again.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(out) << id << "/" << group;
    ByteBuffer decoded = test::ToBuffer(cache.File((*entry)["decoded"]["path"].asString()));
    ByteBuffer want;
    if ((*entry)["file_ids"].size() > 1) {
      ASSERT_TRUE(UnpackedGroup::CopyFile(want, decoded, 0));
    } else {
      want = std::move(decoded);
    }
    EXPECT_EQ(test::ToVector(*out), test::ToVector(want)) << id << "/" << group;
  }
}

TEST(Vs5BackgroundDownload, LimitZeroDoesNothing) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  Session session(server, std::make_shared<test::MemoryStoreRows>());
  CacheDownloader downloader(*session.manager, Vs5SteadyMs, nullptr, nullptr);
  downloader.SetLimit(0);
  for (int i = 0; i < 200; ++i) {
    session.Tick();
    downloader.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(downloader.CurrentState(), CacheDownloader::kWaitForIndexes);
  EXPECT_EQ(downloader.Outstanding(), 0u);
  EXPECT_EQ(GroupRequests(server), 0u);
}

// ---- Failures that are retried with back-off and reported once ----

size_t MasterRequests(const test::UpdateServer& server, const char* transport) {
  size_t n = 0;
  for (const Json::Value& r : server.Events("request")) {
    n += r["archive"].asInt() == 255 && r["group"].asInt() == 255 && r["transport"].asString() == transport ? 1 : 0;
  }
  return n;
}

// Ticks the session (for about `ms` of real time, or until `until` holds).
bool TickFor(Session& session, int ms, const std::function<bool()>& until = nullptr) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < limit) {
    session.Tick();
    if (until && until()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A master index whose signature does not verify (socket) or an HTTP copy
// that fails (HTTP): the same request is not repeated on every tick but after
// a spacing that doubles, and the failure is reported once on the console and
// through the update error level.
TEST(Vs5Backoff, AFailingMasterIndexIsAskedForAgainOnlyAfterABackOff) {
  const test::GeneratedCache& cache = DownloadCache();
  struct Case {
    const char* transport;
    std::vector<std::string> faults;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"tcp", {"--bad-master-signature", "socket"}, kUpdateFailureMasterIndex, "master index failed verification"},
      {"http", {"--http-status", "500"}, kUpdateFailureHttpMasterIndex, "master index over HTTP could not be fetched"},
      {"http", {"--bad-master-signature", "http"}, kUpdateFailureHttpMasterIndex, "master index over HTTP failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults[0] + " " + c.faults[1]);
    test::UpdateServer server;
    ASSERT_TRUE(server.Start(cache.dir, c.faults));
    const bool http = std::string(c.transport) == "http";
    test::ManualClock clock;
    testing::internal::CaptureStdout();
    {
      Session session(server, std::make_shared<test::MemoryStoreRows>(), "", Vs5SteadyMs,
                      http ? server.HttpBase() : "");
      session.link->Requests().SetClock(clock.Function());
      session.manager->Tick();
      ASSERT_TRUE(TickFor(session, 30000, [&] { return session.manager->UpdateErrorCode() == c.code; }));
      EXPECT_EQ(session.manager->UpdateErrorLevel(), 1);
      // Many ticks, the clock standing still: no new request.
      TickFor(session, 300);
      EXPECT_EQ(MasterRequests(server, c.transport), 1u);
      clock.now += Vs5GroupRequests::kFirstRetryMs;
      ASSERT_TRUE(TickFor(session, 30000, [&] { return MasterRequests(server, c.transport) == 2u; }));
      // The next spacing is twice the first.
      clock.now += Vs5GroupRequests::kFirstRetryMs;
      TickFor(session, 300);
      EXPECT_EQ(MasterRequests(server, c.transport), 2u);
      // (The second failure may have been noted after the clock moved on.)
      clock.now += 3 * Vs5GroupRequests::kFirstRetryMs;
      ASSERT_TRUE(TickFor(session, 30000, [&] { return MasterRequests(server, c.transport) == 3u; }));
      // A failed HTTP copy leaves the socket's index in use.
      EXPECT_EQ(session.manager->HasMasterIndex(), http);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(console, c.message), 1u) << console;
  }
}

// An index that fails (its container does not match the master index's
// CRC) is asked for again when its back-off ends, by the cache manager
// itself: the requester asked once and waits. The spacing doubles, and the
// failure is reported once.
TEST(Vs5Backoff, AFailingIndexIsAskedForAgainAfterEachBackOffWithoutBeingAskedTwice) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir, {"--corrupt-group", "255/2:crc"}));
  std::atomic<int64_t> now{100000};
  auto indexRequests = [&] {
    size_t n = 0;
    for (const Json::Value& r : server.Events("request")) n += r["archive"].asInt() == 255 && r["group"].asInt() == 2;
    return n;
  };
  testing::internal::CaptureStdout();
  {
    Session session(server, std::make_shared<test::MemoryStoreRows>());
    session.manager->retryClock = [&now] { return now.load(); };
    session.manager->Tick();
    ASSERT_TRUE(TickFor(session, 30000, [&] { return session.manager->HasMasterIndex(); }));
    EXPECT_FALSE(IsDone(session.manager->IsArchiveReady(*session.manager->Archive(2))));
    ASSERT_TRUE(TickFor(session, 30000, [&] { return session.manager->UpdateErrorCode() == kUpdateFailureIndex; }));
    TickFor(session, 300);
    EXPECT_EQ(indexRequests(), 1u);
    now += CacheManager::kFirstRetryMs;
    ASSERT_TRUE(TickFor(session, 30000, [&] { return indexRequests() == 2u; }));
    // The next spacing, counted from the second failure, is twice the first.
    ASSERT_TRUE(TickFor(session, 30000, [&] { return session.manager->IndexState(2) == kIndexNone; }));
    TickFor(session, 300);
    now += CacheManager::kFirstRetryMs;
    TickFor(session, 300);
    EXPECT_EQ(indexRequests(), 2u);
    now += CacheManager::kFirstRetryMs;
    EXPECT_TRUE(TickFor(session, 30000, [&] { return indexRequests() == 3u; }));
    EXPECT_NE(session.manager->IndexState(2), kIndexLoaded);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(console, "the index of archive 2 failed"), 1u) << console;
}

// The update connection closes after 30 seconds without a received byte
// (the worker's clock is moved past them). Indexes asked for while it is
// closed are not failures: they go to the server on the connection opened
// for them, each once, and load, with nobody asking a second time; nothing
// is reported. The same holds for a stream closed by the diagnostic command.
TEST(Vs5Reconnect, IndexesAskedForWhileTheConnectionIsClosedLoadOverTheNextOne) {
  const test::GeneratedCache& cache = DownloadCache();
  for (const bool commanded : {false, true}) {
    SCOPED_TRACE(commanded ? "closed by the command" : "closed as idle");
    test::UpdateServer server;
    ASSERT_TRUE(server.Start(cache.dir));
    std::atomic<int64_t> now{100000};
    testing::internal::CaptureStdout();
    {
      Session session(server, std::make_shared<test::MemoryStoreRows>(), "", [&now] { return now.load(); });
      session.manager->Tick();
      ASSERT_TRUE(TickFor(session, 30000, [&] { return session.manager->HasMasterIndex(); }));
      if (commanded) {
        Vs5Buffer close = AcquireVs5Buffer(2);
        close->WriteUInt8(kVs5CmdCloseStream);
        close->WriteUInt8(0);
        session.worker->Post(std::move(close));
      } else {
        now += kVs5IdleCloseMs + 1;
      }
      ASSERT_TRUE(TickFor(session, 30000, [&] {
        return server.Events("close").size() == 1u && !session.worker->HoldsSocket();
      }));
      TickFor(session, 200);
      ASSERT_EQ(server.Events("connect").size(), 1u);
      for (int id : {2, 3, 54}) EXPECT_FALSE(IsDone(session.manager->IsArchiveReady(*session.manager->Archive(id))));
      EXPECT_TRUE(TickFor(session, 15000, [&] {
        now += 5;
        for (int id : {2, 3, 54}) {
          if (session.manager->IndexState(id) != kIndexLoaded) return false;
        }
        return true;
      }));
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(console, "failed"), 0u) << console;
    EXPECT_EQ(server.Events("connect").size(), 2u);
    for (int id : {2, 3, 54}) {
      size_t asked = 0;
      for (const Json::Value& r : server.Events("request")) {
        if (r["archive"].asInt() != 255 || r["group"].asInt() != id) continue;
        ++asked;
        EXPECT_EQ(r["conn"].asInt(), 2) << id;
      }
      EXPECT_EQ(asked, 1u) << id;
    }
  }
}

// A server that ends the connection on a group it does not know: the group
// fails after a second close instead of being sent on every reconnection,
// the reconnection waits longer after a close that answered nothing, and the
// failure reaches the cache manager (reported once, backed off there).
TEST(Vs5Backoff, AServerThatClosesOnAGroupIsNotReconnectedToInAStorm) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir, {"--missing", "close"}));
  std::atomic<int64_t> now{100000};
  Session session(server, std::make_shared<test::MemoryStoreRows>(), "", [&now] { return now.load(); });
  session.manager->Tick();
  ASSERT_TRUE(TickFor(session, 30000, [&] { return session.manager->HasMasterIndex(); }));
  testing::internal::CaptureStdout();
  GroupFetch fetch;
  fetch.archive = 2;
  fetch.group = 999;
  fetch.fileCount = 1;
  session.link->RequestGroup(fetch);
  // Twenty seconds of the worker's clock in half-second steps.
  for (int step = 0; step < 40; ++step) {
    TickFor(session, 40);
    now += 500;
  }
  TickFor(session, 200);
  const std::string console = testing::internal::GetCapturedStdout();
  size_t asked = 0;
  for (const Json::Value& r : server.Events("request")) asked += r["group"].asInt() == 999 ? 1 : 0;
  EXPECT_EQ(asked, static_cast<size_t>(kVs5ClosesBeforeFailing));
  EXPECT_EQ(server.Events("connect").size(), static_cast<size_t>(kVs5ClosesBeforeFailing));
  EXPECT_EQ(session.manager->UpdateErrorCode(), kUpdateFailureGroup);
  EXPECT_EQ(Occurrences(console, "group 999 of archive 2 failed"), 1u) << console;
  EXPECT_EQ(session.link->Requests().RequestState(2, 999), -1);
}

// A database that cannot be written (a directory where the file should be):
// what is downloaded for it cannot be kept, so it is not downloaded again and
// again; the background download ends and the console says why once.
TEST(Vs5Backoff, AnArchiveThatCannotBeStoredIsNotDownloadedAgainAndAgain) {
  const test::GeneratedCache& cache = DownloadCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  test::ScratchFolder folder;
  ASSERT_TRUE(std::filesystem::create_directories(folder.Path() + "/cache/vs5-2.vcache"));
  testing::internal::CaptureStdout();
  {
    Session session(server, nullptr, folder.Path());
    CacheDownloader downloader(*session.manager, Vs5SteadyMs, nullptr, nullptr);
    EXPECT_TRUE(RunUntil(session, downloader, CacheDownloader::kFinished));
    EXPECT_EQ(session.manager->UpdateErrorCode(), kUpdateFailureStore);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  size_t asked = 0;
  for (const Json::Value& r : server.Events("request")) asked += r["archive"].asInt() == 2 ? 1 : 0;
  EXPECT_LE(asked, (*cache.Archive(2))["groups"].size());
  size_t others = 0;
  for (int id : {3, 54}) others += (*cache.Archive(id))["groups"].size();
  EXPECT_EQ(GroupRequests(server), asked + others);
  EXPECT_EQ(Occurrences(console, "archive 2 cannot be stored"), 1u) << console;
}

// A cache whose groups of one archive never unpack (their bytes pass the
// CRC but are no compressed data): each group is asked for again after its
// back-off until it has failed the same way kGroupAttempts times, then given
// up: its requests answer Failed, so a loader waiting for it goes on. The
// console says so once per archive, not once per group, and the other
// archives load as before.
TEST(Vs5Backoff, AGroupThatNeverUnpacksIsGivenUpAfterItsRetries) {
  const test::GeneratedCache& cache = test::CacheFor(
      "--archives 2,3,54 --seed 5 --no-digests --compression gzip --set-archive 2:groups=3-3 "
      "--set-archive 3:groups=2-2,files=2-2 --set-archive 54:groups=1-1,image-size=2-3");
  ASSERT_FALSE(cache.manifest.isNull());
  std::vector<int32_t> broken;
  std::vector<std::string> faults;
  for (const Json::Value& g : (*cache.Archive(2))["groups"]) {
    broken.push_back(g["id"].asInt());
    faults.insert(faults.end(), {"--corrupt-group", "2/" + std::to_string(broken.back()) + ":digest"});
  }
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir, faults));
  int64_t now = 100000;
  testing::internal::CaptureStdout();
  size_t askedAtTheEnd = 0;
  {
    Session session(server, std::make_shared<test::MemoryStoreRows>());
    session.manager->retryClock = [&now] { return now; };
    const ArchiveInfo& archive = *session.manager->Archive(2);
    auto allFailed = [&] {
      bool failed = true;
      for (int32_t group : broken) {
        SharedByteArray bytes;
        failed = IsFailed(session.manager->RequestGroupBytes(bytes, archive, group, kPriorityLevels[0])) && failed;
      }
      now += 250;  // a quarter of a second of the manager's clock per round
      return failed;
    };
    ASSERT_TRUE(TickFor(session, 30000, allFailed));
    const CacheManager::GroupFailureFigures figures = session.manager->GroupFailures();
    EXPECT_EQ(figures.givenUp, broken.size());
    EXPECT_EQ(figures.retrying, 0u);
    EXPECT_EQ(figures.archive, 2);
    EXPECT_EQ(figures.status, kVs5GroupDecodeFailed);
    // Given up for good: a minute of the clock later nothing is asked again.
    const size_t asked = GroupRequests(server);
    EXPECT_EQ(asked, broken.size() * CacheManager::kGroupAttempts);
    now += CacheManager::kMaxRetryMs;
    TickFor(session, 200, [&] {
      allFailed();
      return false;
    });
    askedAtTheEnd = GroupRequests(server);
    // Another archive is unaffected.
    SharedByteArray bytes;
    const ArchiveInfo& other = *session.manager->Archive(3);
    const int32_t good = (*cache.Archive(3))["groups"][0]["id"].asInt();
    EXPECT_TRUE(TickFor(session, 30000, [&] {
      return IsDone(session.manager->RequestGroupBytes(bytes, other, good, kPriorityLevels[0]));
    }));
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(askedAtTheEnd, broken.size() * CacheManager::kGroupAttempts);
  EXPECT_EQ(Occurrences(console, "of archive 2 failed (status 5)"), 1u) << console;
  EXPECT_EQ(Occurrences(console, "of archive 2 failed 5 times in a row (status 5)"), 1u) << console;
}

}  // namespace
}  // namespace hlx
