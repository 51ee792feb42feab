// ClientCacheUpdate: the game cache and its updating, one of the parts the
// client application is made of.
//
// Owns the start-up record, the server endpoints and their connections, the
// update worker, the cache manager and the background downloader, with the
// update server's key and what the update status last said. The members are
// declared in the order they are made (start-up record first, the
// downloader last), so they go in the reverse order. The staged boot makes
// them (the cache manager's stage); main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/boot/ServerEndpoint.h"
#include "cache/Vs5MasterIndex.h"

namespace hlx {

class CacheDownloader;
class CacheManager;
class ServerConnections;
class Vs5Worker;
struct StartupRecord;

struct ClientCacheUpdate {
  // The update server's master-index key; a setting with the built-in key as default.
  Vs5PublicKey updateKey = Vs5PublicKey::Default();
  std::unique_ptr<StartupRecord> startupRecord;
  std::string serverHost;  // the server address reduced to its host
  ServerEndpoints endpoints;  // A, B, C, D
  std::unique_ptr<ServerConnections> serverConnections;
  std::vector<uint8_t> vs5Handshake;
  std::string cacheName;
  std::shared_ptr<Vs5Worker> vs5Worker;  // also held by the cache manager's link and the registry
  std::unique_ptr<CacheManager> cacheManager;
  std::unique_ptr<CacheDownloader> cacheDownloader;
  bool cacheUpToDate = false;  // the background download found every group stored
  std::string updateErrorReason;  // the last error page chosen from the update status
};

}  // namespace hlx
