// The whole road: the cache manager asks the VS5 update worker, which talks
// to the local update server, and keeps what arrives in the SQLite store.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cache/CacheManager.h"
#include "cache/CacheStore.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

TEST(CachedataVs5, FilesComeFromTheUpdateServerThroughTheManager) {
  const test::GeneratedCache& cache = test::SmallCache();
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(cache.dir));
  test::ScratchFolder folder;  // the fixture's

  WorkerRegistry registry;
  auto worker = std::make_shared<Vs5Worker>();
  auto link = std::make_unique<Vs5UpdateLink>(worker, Vs5PublicKey::Default());
  // The manager takes ownership of the link below, so this plain pointer is how the delivery
  // callback and the test still reach it.
  Vs5UpdateLink* vs5 = link.get();
  worker->SetDelivery([vs5](Vs5Buffer& message) { vs5->Requests().OnWorkerMessage(message); });
  vs5->Requests().SetStartupCommand(
      Vs5GroupRequests::MakeConfigure(server.Primary().c_str(), "", server.Secondary().c_str(), 0,
                                      Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords),
      false);
  // Declared empty first because the store factory captures it by reference and calls StoreHost()
  // on it, so the factory may only run once the assignment is complete.
  std::unique_ptr<CacheManager> manager;
  manager = std::make_unique<CacheManager>(std::move(link), [&manager, &folder] {
    CacheStoreOptions options;
    options.cacheFolder = folder.Path();
    options.subFolder = "cache";
    auto store = std::make_unique<SqlCacheStore>(manager->StoreHost(), options);
    store->Open();
    return store;
  });
  vs5->Attach(manager.get());
  ArchiveInfo* archive = manager->DeclareArchive(2, kPriorityLevels[0], kArchiveKinds[0]);
  ASSERT_TRUE(registry.StartThread(Vs5Worker::kRoleName, worker));

  auto until = [&](const std::function<bool()>& done) {
    // Nothing else here drives the manager or hands over the worker's messages, so each wait does
    // both. It gives up after 10000 sleeps of 2 ms, at least 20 seconds.
    for (int round = 0; round < 10000; ++round) {
      if (done()) return true;
      manager->Tick();
      registry.DeliverMainThreadMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(until([&] { return IsDone(manager->IsArchiveReady(*archive)); }));
  for (const Json::Value& a : cache.manifest["archives"]) {
    // Only archive 2 was declared, so the manifest's other archives are passed over.
    if (a["id"].asInt() != 2) continue;
    for (const Json::Value& g : a["groups"]) {
      SharedByteArray out;
      const int32_t group = g["id"].asInt();
      ASSERT_TRUE(until([&] {
        // The same request is repeated every round until it reports done, and only then is out
        // read. One file per group is asked for, the first in its list.
        return IsDone(manager->RequestFile(out, *archive, group, g["file_ids"][0].asUInt(), kPriorityLevels[0], true,
                                           false, false));
      })) << group;
      EXPECT_EQ(std::vector<uint8_t>(out->Data(), out->Data() + out->Capacity()),
                cache.File(g["decoded"]["path"].asString()))
          << group;
    }
  }
  // Threads stop before the manager goes, because the worker's delivery callback points at the
  // link that the manager owns.
  registry.StopAll();
  manager.reset();
}

}  // namespace
}  // namespace hlx
