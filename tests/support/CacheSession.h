// The client's cache side for tests that load data through the real cache
// manager: the VS5 update link and its worker against a local update server,
// and a SQLite disk store in a scratch folder. The test declares the
// archives it reads and ticks the session until its data has arrived.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cache/CacheManager.h"
#include "cache/CacheStore.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/cache/vs5_fixture.h"

namespace hlx::test {

struct CacheSession {
  // The SQLite store lives in `storeFolder` (a scratch folder when empty),
  // so that a second session finds what a first one downloaded.
  explicit CacheSession(const UpdateServer& server, const std::string& storeFolder = "")
      : storePath(storeFolder.empty() ? folder.Path() : storeFolder) {
    auto owned = std::make_unique<Vs5UpdateLink>(worker, Vs5PublicKey::Default());
    link = owned.get();
    link->SetStartupCommand(Vs5GroupRequests::MakeConfigure(server.Primary().c_str(), "", server.Secondary().c_str(), 0,
                                                            Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords),
                            false);
    manager = std::make_unique<CacheManager>(std::move(owned), [this]() -> std::unique_ptr<CacheStoreLink> {
      CacheStoreOptions options;
      options.cacheFolder = storePath;
      options.subFolder = "cache";
      auto sql = std::make_unique<SqlCacheStore>(manager->StoreHost(), options);
      sql->Open();
      return sql;
    });
    link->Attach(manager.get());
  }
  ~CacheSession() {
    registry.StopAll();
    manager.reset();  // stops the store's worker
  }
  CacheSession(const CacheSession&) = delete;
  CacheSession& operator=(const CacheSession&) = delete;

  // Starts the update worker; after the archives are declared.
  void Start() { registry.StartThread(Vs5Worker::kRoleName, worker); }

  // One game tick of the cache side.
  void Tick() {
    link->PumpVs5();
    registry.DeliverMainThreadMessages();
    manager->Tick();
  }
  // Ticks (with `step` after each) until `done` answers true; false after
  // 120 s. A sanitized build on an overloaded two-core machine took longer
  // than 30 s to make a world's definitions ready: slow, not hung.
  bool RunUntil(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Tick();
      if (step) step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  ScratchFolder folder;
  std::string storePath;
  WorkerRegistry registry;
  std::shared_ptr<Vs5Worker> worker = std::make_shared<Vs5Worker>();
  Vs5UpdateLink* link = nullptr;
  std::unique_ptr<CacheManager> manager;
};

}  // namespace hlx::test
