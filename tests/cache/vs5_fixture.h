// Test support for the update link: generated cache folders (tools/cachegen),
// the local update server (tools/updateserver) and a manual clock.
#pragma once

#include <curl/curl.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../net/TestPeer.h"
#include "tests/support/CacheGen.h"

namespace hlx::test {

inline std::string ToolPath(const std::string& relative) { return std::string(HLX_SOURCE_DIR) + "/tools/" + relative; }

inline bool RunCachegen(const std::string& arguments) {
  const std::string command = std::string(HLX_PYTHON) + " " + ToolPath("cachegen/cachegen.py") + " " + arguments + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) { return ReadBytes(path); }

inline Json::Value ReadJson(const std::string& path) {
  std::ifstream file(path);
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  Json::parseFromStream(builder, file, &value, &errors);
  return value;
}

// A generated cache folder with its manifest; made once per option text and
// kept for the whole test program.
struct GeneratedCache {
  std::string dir;
  Json::Value manifest;

  const Json::Value* Archive(int id) const {
    for (const Json::Value& a : manifest["archives"]) {
      if (a["id"].asInt() == id) return &a;
    }
    return nullptr;
  }
  std::vector<uint8_t> File(const std::string& relative) const { return ReadFileBytes(dir + "/" + relative); }
};

inline const GeneratedCache& CacheFor(const std::string& options) {
  static ScratchFolder root;
  static std::map<std::string, GeneratedCache> store;
  std::map<std::string, GeneratedCache>* caches = &store;
  auto found = caches->find(options);
  if (found != caches->end()) return found->second;
  GeneratedCache cache;
  cache.dir = root.Path() + "/cache" + std::to_string(caches->size());
  if (RunCachegen("cache --out " + cache.dir + " " + options)) {
    cache.manifest = ReadJson(cache.dir + "/manifest.json");
  }
  return caches->emplace(options, std::move(cache)).first->second;
}

// Small cache: uncompressed containers, single-file groups, digests.
inline const GeneratedCache& SmallCache() {
  return CacheFor("--archives 0,1,2 --groups 3-4 --files 1-1 --file-size 10-300 --compression none "
                  "--index-compression none --seed 11");
}

// The local update server on a cache folder; extra are its fault options.
class UpdateServer {
 public:
  bool Start(const std::string& cacheDir, std::vector<std::string> extra = {}) {
    // The program's entry point sets libcurl up before any transfer; so do the tests.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curlReady;
    std::vector<std::string> args = {"--cache", cacheDir};
    args.insert(args.end(), extra.begin(), extra.end());
    return peer.Start("updateserver/server.py", args);
  }
  std::string Primary() const { return "127.0.0.1:" + std::to_string(peer.Port("primary_port")); }
  std::string Secondary() const { return "127.0.0.1:" + std::to_string(peer.Port("secondary_port")); }
  std::string HttpBase() const { return "http://127.0.0.1:" + std::to_string(peer.Port("http_port")); }
  std::vector<Json::Value> Events(const std::string& event) const {
    std::vector<Json::Value> out;
    for (const Json::Value& record : peer.Records()) {
      if (record["event"].asString() == event) out.push_back(record);
    }
    return out;
  }
  TestPeer peer;
};

// A clock the test moves by hand (milliseconds).
struct ManualClock {
  int64_t now = 100000;
  std::function<int64_t()> Function() {
    return [this] { return now; };
  }
};

}  // namespace hlx::test
