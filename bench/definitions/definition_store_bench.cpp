// Definition lookups and the warm-up of a paged store of 50,000 ids, over a
// real cache (tools/defgen, the local update server, SQLite), against a plain
// hash map of decoded definitions (hits) and the bare group read and decode
// (misses).
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "cache/GroupUnpack.h"
#include "definitions/stores/DefinitionProvider.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

constexpr int32_t kIds = 50000;
constexpr DefinitionKindKey kKey{76, 0};
using EnvironmentProvider = TypedDefinitionProvider<EnvironmentDefinition>;

// One cache, server and warm SQLite store for the whole program.
struct World {
  // Each step needs the one before: generated cache, running server, session, provider, then a
  // ready table. Failure at any of them leaves ok false, which makes the benchmarks skip with an
  // error instead of using a null provider.
  World() {
    // The pool first: its exit teardown then runs after this object is gone.
    GetDefinitionPool<EnvironmentDefinition>();
    cache = test::MakeDefinitionsCache(root.Path() + "/bulk", "--bulk " + std::to_string(kIds));
    if (cache.dir.empty() || !server.Start(cache.dir)) return;
    storeFolder = root.Path() + "/store";
    std::filesystem::create_directories(storeFolder);
    session = std::make_unique<test::DefinitionSession>(server, storeFolder);
    paged = MakeProvider(*session, CachePolicy::kPaged);
    ok = paged && session->RunUntil([&] { return paged->IsReady(); }, [&] { paged->Prepare(); });
  }
  // The archive must be ready before a provider is built on it; null means that it never got
  // there. The provider receives raw pointers to the session's manager and to kKey, so the session
  // has to outlive it.
  std::unique_ptr<EnvironmentProvider> MakeProvider(test::DefinitionSession& s, CachePolicy policy) {
    if (!s.RunUntil([&] { return IsDone(s.manager->IsArchiveReady(*s.archive2)); })) return nullptr;
    return std::make_unique<EnvironmentProvider>(policy, s.manager.get(), s.archive2, &kKey, 8);
  }

  // Members are destroyed in reverse order, so the provider goes before the session, the session
  // before the server, and the folders last. Keep this order when adding members.
  test::ScratchFolder root;
  test::DefinitionCacheFolder cache;
  test::UpdateServer server;
  std::string storeFolder;
  std::unique_ptr<test::DefinitionSession> session;
  std::unique_ptr<EnvironmentProvider> paged;
  bool ok = false;
};

// Built on the first call, ahead of the timed loops, and then shared by all benchmarks here.
World& TheWorld() {
  static World world;
  return world;
}

void BM_LookupHitPagedStore(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("no cache");
  std::vector<DefinitionRef<EnvironmentDefinition>> held;
  // Loads the 4096 ids before timing starts; the held references keep those definitions alive
  // throughout the loop.
  for (int32_t id = 0; id < 4096; ++id) held.push_back(w.paged->Lookup(id));
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.paged->Lookup(id));
    id = (id + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupHitUnorderedMap(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("no cache");
  std::unordered_map<int32_t, DefinitionRef<EnvironmentDefinition>> map;
  for (int32_t id = 0; id < 4096; ++id) map[id] = w.paged->Lookup(id);
  int32_t id = 0;
  for (auto _ : state) {
    // Copying the reference makes the map pay for taking and dropping one on each pass, not just
    // for the find. The unchecked find relies on ids 0 to 4095 all being present.
    DefinitionRef<EnvironmentDefinition> copy = map.find(id)->second;
    benchmark::DoNotOptimize(copy);
    id = (id + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupMissPagedStore(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("no cache");
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.paged->LoadUncached(id));
    // 7919 shares no factor with 50000, so the walk visits every id once before repeating, in
    // scattered order: 0, 7919, and so on to 47514, then 5433.
    id = (id + 7919) % kIds;
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor for a miss: the group is fetched once before the loop, and each pass copies one file
// out of it and decodes into a stack object, with no provider or pool involved.
void BM_BareGroupReadAndDecode(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("no cache");
  SharedByteArray group;
  bool have = false;
  // The decoded group as the disk store hands it over.
  if (!w.session->RunUntil([&] {
        return have = IsDone(w.session->manager->RequestGroupBytes(group, *w.session->archive2, 76, kPriorityLevels[0]));
      })) {
    return state.SkipWithError("no group");
  }
  ByteBuffer file;
  int32_t id = 0;
  for (auto _ : state) {
    UnpackedGroup::CopyFile(file, *group, static_cast<uint32_t>(id));
    EnvironmentDefinition definition(nullptr, id);
    benchmark::DoNotOptimize(definition.Decode(file));
    id = (id + 7919) % kIds;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupMissLruStore(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("no cache");
  auto lru = w.MakeProvider(*w.session, CachePolicy::kLru);
  const AssetStatus* status = nullptr;
  if (!w.session->RunUntil([&] {
        // Lookup reports through status, which is read only after the call. Waiting for a done
        // status here keeps the initial load out of the timed loop.
        lru->Lookup(1, &status);
        return IsDone(*status);
      })) {
    return state.SkipWithError("no group");
  }
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lru->Lookup(id));  // capacity 8: every lookup misses
    // The same stride brings an id back only after 50000 lookups, far beyond the 8 entries kept.
    id = (id + 7919) % kIds;
  }
  state.SetItemsProcessed(state.iterations());
}

// A new session over the warm SQLite store: from no table to a ready store.
void BM_WarmUpFromWarmStore(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("no cache");
  for (auto _ : state) {
    // Declared before the provider so that it is destroyed after it. Opening and closing both are
    // part of each timed pass.
    test::DefinitionSession session(w.server, w.storeFolder);
    auto provider = w.MakeProvider(session, CachePolicy::kPaged);
    if (!provider || !session.RunUntil([&] { return provider->IsReady(); }, [&] { provider->Prepare(); })) {
      return state.SkipWithError("not ready");
    }
    // Looks up the last id, 49999, to confirm use of the far end of the table.
    benchmark::DoNotOptimize(provider->Lookup(kIds - 1));
  }
}

BENCHMARK(BM_LookupHitPagedStore);
BENCHMARK(BM_LookupHitUnorderedMap);
BENCHMARK(BM_LookupMissPagedStore);
BENCHMARK(BM_BareGroupReadAndDecode);
BENCHMARK(BM_LookupMissLruStore);
// The pass count is fixed at three, so the library does not repeat this slow setup to find a count
// of its own.
BENCHMARK(BM_WarmUpFromWarmStore)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hlx
