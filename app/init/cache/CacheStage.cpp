// The boot's cache stage (app/init/cache/CacheStage.h).
#include "app/init/cache/CacheStage.h"

#include <cstdarg>

#include "app/ClientApplication.h"
#include "app/boot/BootDriver.h"
#include "app/boot/ServerConnections.h"
#include "app/boot/StartupRecord.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "cache/CacheStore.h"
#include "cache/Vs5Connection.h"
#include "cache/Vs5GroupRequest.h"
#include "cache/Vs5UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/diag/Log.h"
#include "core/threads/WorkerRegistry.h"
#include "net/Socket.h"
#include "settings/UserFolders.h"

namespace hlx {
namespace {

constexpr int32_t kCacheNameParameter = 33;
constexpr int32_t kVs5TokenParameter = 29;

void StopUpdateWorker(ClientCacheUpdate& cache) {
  if (cache.vs5Worker) cache.vs5Worker->RequestStop();
  cache.vs5Worker.reset();
}

}  // namespace

CacheStageParts ClientApplication::CacheParts() {
  return CacheStageParts{cacheUpdate, bootDriver, Clock(), [this]() -> ThreadPool& { return Pool(); },
                         [this](float percent) { return ReportBootProgressUnlessQuit(percent); }};
}

// A cache manager made again stops the update worker of the last one first.
void MakeCacheManager(const CacheStageParts& parts) {
  ClientCacheUpdate& cache = parts.cache;
  StopUpdateWorker(cache);
  cache.cacheDownloader.reset();
  cache.cacheManager.reset();

  auto worker = std::make_shared<Vs5Worker>();
  auto link = std::make_unique<Vs5UpdateLink>(worker, cache.updateKey);
  Vs5UpdateLink* vs5 = link.get();
  auto manager =
      std::make_unique<CacheManager>(std::move(link), [&cache, pool = parts.pool]() -> std::unique_ptr<CacheStoreLink> {
        // The store opens when the first master index arrives.
        if (!UserFolders::Initialised()) UserFolders::Reset();
        CacheStoreOptions options;
        options.cacheFolder = UserFolders::CacheFolder();
        options.subFolder = cache.cacheName;
        // Rows are compressed on the thread pool while the store's worker
        // inserts: one thread compressing every downloaded group held the whole
        // download back.
        options.rowPacker = &pool();
        auto store = std::make_unique<SqlCacheStore>(cache.cacheManager->StoreHost(), options);
        store->Open();
        return store;
      });
  vs5->Attach(manager.get());
  // A new archive list, no filter. The render device reports no compressed
  // texture family yet, so the texture archives 52 and 55 take level 3.
  manager->DeclareArchiveTable(nullptr, false, false);

  const ServerEndpoint& update = cache.endpoints[kEndpointC];
  const std::string httpBase = BuildServerBaseUrl(cache.endpoints[kEndpointD]);
  const std::string primary = update.host + ":" + std::to_string(update.securePort);
  const std::string secondary = update.host + ":" + std::to_string(update.plainPort);
  const bool started = WorkerRegistry::Get().StartThread(Vs5Worker::kRoleName, worker);
  if (started) cache.vs5Worker = worker;
  vs5->SetStartupCommand(Vs5GroupRequests::MakeConfigure(primary.c_str(), httpBase.c_str(), secondary.c_str(),
                                                         static_cast<uint8_t>(cache.startupRecord->game->Id),
                                                         cache.vs5Handshake, kVs5ReplyWords),
                         !httpBase.empty());
  cache.cacheManager = std::move(manager);
  Log(LogLevel::kInfo, log_tag::kCache, "update servers %s and %s, web base %s, cache \"%s\"", primary.c_str(),
      secondary.c_str(), httpBase.c_str(), cache.cacheName.c_str());
}

StageResult MakeCache(const CacheStageParts& parts) {
  ClientCacheUpdate& cache = parts.cache;
  const LauncherParameters& parameters = parts.bootDriver->parameters;
  // The archives are declared with the cache manager, which owns their list.
  cache.vs5Handshake = Vs5Connection::MakeHandshake(parameters.Text(kVs5TokenParameter).c_str(),
                                                    static_cast<uint8_t>(cache.startupRecord->language->Id));
  cache.cacheName = cache.startupRecord->game->Title;
  const std::string& suffix = parameters.Text(kCacheNameParameter);
  if (!suffix.empty()) cache.cacheName += "-" + suffix;
  MakeCacheManager(parts);
  std::shared_ptr<Vs5Worker> worker = cache.vs5Worker;
  cache.cacheDownloader = std::make_unique<CacheDownloader>(
      *cache.cacheManager, [&clock = parts.clock] { return static_cast<int64_t>(clock.NowMs()); },
      [] { return GetSocketStatistics().bytesReceived.load(); }, [worker] { return worker && worker->HoldsSocket(); });
  return parts.reportProgress(11.0f);
}

// Every worker of the registry stops: the update worker and the disk
// store's, and with them the sound's mixer; none runs once the releases free
// what they work on. The background download goes with its workers.
void StopCache(const CacheStageParts& parts) {
  WorkerRegistry::Get().StopAll();
  TakeAndDestroy(parts.cache.cacheDownloader);
}

// The cache manager's destructor joins its threads; the update worker goes
// with the manager it was started for.
void ReleaseCache(const CacheStageParts& parts) {
  TakeAndDestroy(parts.cache.cacheManager);
  StopUpdateWorker(parts.cache);
}

}  // namespace hlx
