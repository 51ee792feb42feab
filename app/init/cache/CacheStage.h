// The boot's cache stage, handed the parts it reads: the update server's
// handshake and the cache's name, the cache manager over the update link and
// its disk store, and the background download that keeps the cache
// complete; and its halves of the shutdown (the registry's workers and the
// download stop first, the manager and its update worker go at the release).
//
// The application makes the parts for each call (CacheParts); the stage
// sees nothing else of it. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/init/ClientStages.h"

namespace hlx {

class BootDriver;
class SteadyClock;
class ThreadPool;
struct ClientCacheUpdate;

struct CacheStageParts {
  ClientCacheUpdate& cache;                          // the cache manager, its update worker and download
  const std::unique_ptr<BootDriver>& bootDriver;     // the launcher's parameters (token, language, name suffix)
  SteadyClock& clock;                                // the download's pacing
  std::function<ThreadPool&()> pool;                 // the store's row packer: the application's pool when it opens
  std::function<StageResult(float)> reportProgress;  // the boot's percentage; kStop when a quit was asked
};

StageResult MakeCache(const CacheStageParts& parts);
// The cache manager over the update link and its disk store; one made again
// stops the update worker of the last one first.
void MakeCacheManager(const CacheStageParts& parts);
void StopCache(const CacheStageParts& parts);
void ReleaseCache(const CacheStageParts& parts);

}  // namespace hlx
