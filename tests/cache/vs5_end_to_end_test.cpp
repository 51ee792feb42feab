// From an empty cache to every group on disk: the cache manager with its
// store, the update link and worker, and the local update server over a
// generated cache of mixed compression, multi-file groups and image sets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cache/CacheManager.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/support/CacheManagerPeers.h"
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

}  // namespace
}  // namespace hlx
