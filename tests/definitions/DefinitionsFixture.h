// Test support of the definition stores: a cache folder written by
// tools/defgen (definition files from the kinds' opcode tables, with the
// fields each id must decode to), served by the local update server into a
// real cache manager whose disk store is SQLite in a scratch folder.
#pragma once

#include <json/json.h>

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
#include "definitions/types/EnvironmentDefinition.h"
#include "tests/cache/vs5_fixture.h"

namespace hlx::test {

// The generated definitions cache, made once per test program.
struct DefinitionCacheFolder {
  std::string dir;
  Json::Value expected;  // definitions.json

  const Json::Value& Kind(const char* name) const { return expected[name]; }
};

inline const DefinitionCacheFolder& DefinitionsCache() {
  static ScratchFolder root;
  static DefinitionCacheFolder folder = [] {
    DefinitionCacheFolder made;
    const std::string dir = root.Path() + "/defs";
    const std::string command = std::string(HLX_PYTHON) + " " + ToolPath("defgen/defgen.py") + " cache --out " + dir +
                                " --seed 7 > " + root.Path() + "/defgen.log 2>&1";
    if (std::system(command.c_str()) == 0) {
      made.dir = dir;
      made.expected = ReadJson(dir + "/definitions.json");
    }
    return made;
  }();
  return folder;
}

// The client's side: cache manager, update link and worker, SQLite store.
struct DefinitionSession {
  explicit DefinitionSession(const UpdateServer& server) {
    auto owned = std::make_unique<Vs5UpdateLink>(worker, Vs5PublicKey::Default());
    link = owned.get();
    link->SetStartupCommand(Vs5GroupRequests::MakeConfigure(server.Primary().c_str(), "", server.Secondary().c_str(), 0,
                                                            Vs5Connection::MakeHandshake("abcde", 1), kVs5ReplyWords),
                            false);
    manager = std::make_unique<CacheManager>(std::move(owned), [this]() -> std::unique_ptr<CacheStoreLink> {
      CacheStoreOptions options;
      options.cacheFolder = folder.Path();
      options.subFolder = "cache";
      auto sql = std::make_unique<SqlCacheStore>(manager->StoreHost(), options);
      sql->Open();
      return sql;
    });
    link->Attach(manager.get());
    archive2 = manager->DeclareArchive(2, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    archive16 = manager->DeclareArchive(16, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    registry.StartThread(Vs5Worker::kRoleName, worker);
  }
  ~DefinitionSession() {
    registry.StopAll();
    manager.reset();  // stops the store's worker
  }

  // One game tick of the cache side.
  void Tick() {
    link->PumpVs5();
    registry.DeliverMainThreadMessages();
    manager->Tick();
  }
  // Ticks (with `step` after each) until `done` answers true; false after 30 s.
  bool RunUntil(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Tick();
      if (step) step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  ScratchFolder folder;
  WorkerRegistry registry;
  std::shared_ptr<Vs5Worker> worker = std::make_shared<Vs5Worker>();
  Vs5UpdateLink* link = nullptr;
  std::unique_ptr<CacheManager> manager;
  ArchiveInfo* archive2 = nullptr;
  ArchiveInfo* archive16 = nullptr;
};

// Every member of an environment definition against the generator's fields.
inline void ExpectEnvironmentFields(const EnvironmentDefinition& d, const Json::Value& f, const std::string& where) {
  auto i = [&](const char* name) { return static_cast<int64_t>(f[name].asInt64()); };
  auto u = [&](const char* name) { return static_cast<uint32_t>(f[name].asUInt()); };
  auto x = [&](const char* name) { return static_cast<float>(f[name].asDouble()); };
  EXPECT_EQ(d.value1, i("value1")) << where;
  EXPECT_EQ(d.value29, i("value29")) << where;
  EXPECT_EQ(d.scale2, x("scale2")) << where;
  EXPECT_EQ(d.value3, i("value3")) << where;
  EXPECT_EQ(d.value30, i("value30")) << where;
  EXPECT_EQ(d.scale4, x("scale4")) << where;
  EXPECT_EQ(d.value21, i("value21")) << where;
  EXPECT_EQ(d.value22, i("value22")) << where;
  EXPECT_EQ(d.scale23, x("scale23")) << where;
  EXPECT_EQ(d.scale24, x("scale24")) << where;
  EXPECT_EQ(d.value9, i("value9")) << where;
  EXPECT_EQ(d.scale10, x("scale10")) << where;
  EXPECT_EQ(d.scale5, x("scale5")) << where;
  EXPECT_EQ(d.scale18, x("scale18")) << where;
  EXPECT_EQ(d.scale19, x("scale19")) << where;
  EXPECT_EQ(d.scale20, x("scale20")) << where;
  EXPECT_EQ(d.colour6, i("colour6")) << where;
  EXPECT_EQ(d.value7a, i("value7a")) << where;
  EXPECT_EQ(d.value7b, i("value7b")) << where;
  EXPECT_EQ(d.value8, i("value8")) << where;
  EXPECT_EQ(d.value16, i("value16")) << where;
  EXPECT_EQ(d.value11, i("value11")) << where;
  EXPECT_EQ(d.value13, i("value13")) << where;
  EXPECT_EQ(d.value17, i("value17")) << where;
  EXPECT_EQ(d.word12, u("word12")) << where;
  EXPECT_EQ(d.value14, i("value14")) << where;
  EXPECT_EQ(d.word15, u("word15")) << where;
  EXPECT_EQ(d.value28, i("value28")) << where;
  EXPECT_EQ(d.scale25, x("scale25")) << where;
  EXPECT_EQ(d.vector26[0], x("vector26_0")) << where;
  EXPECT_EQ(d.vector26[1], x("vector26_1")) << where;
  EXPECT_EQ(d.vector26[2], x("vector26_2")) << where;
  EXPECT_EQ(d.value27, i("value27")) << where;
}

}  // namespace hlx::test
