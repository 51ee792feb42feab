// The three stores over a real cache: tools/defgen writes definition files
// from the opcode tables, the local update server serves them into a cache
// manager with its SQLite store, and one provider per policy is driven tick
// by tick until ready; every id must decode to the generator's fields.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "definitions/bulk/PreloadedDefinitionTable.h"
#include "definitions/stores/DefinitionProvider.h"
#include "definitions/stores/LruDefinitionCache.h"
#include "definitions/stores/PagedDefinitionCache.h"
#include "tests/definitions/DefinitionsFixture.h"

namespace hlx {
namespace {

// Every member of an environment definition against the generator's fields.
void ExpectEnvironmentFields(const EnvironmentDefinition& d, const Json::Value& f, const std::string& where) {
  // A name the manifest lacks reads as a null JSON value and converts to 0, so a misspelt name
  // here would compare the member with 0 instead of stopping the test.
  auto i = [&](const char* name) { return static_cast<int64_t>(f[name].asInt64()); };
  auto u = [&](const char* name) { return static_cast<uint32_t>(f[name].asUInt()); };
  // The manifest holds doubles. Narrowing to float first lets the scales be compared exactly,
  // since a value such as 0.1 differs between float and double.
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

using EnvironmentProvider = TypedDefinitionProvider<EnvironmentDefinition>;

// The kind's index comes first, then the shift: 0 for this kind, whose files sit in a single
// group, and 8 for the split kind, whose ids are spread over several groups.
constexpr DefinitionKindKey kEnvironmentKey{76, 0};
constexpr DefinitionKindKey kSplitKey{6, 8};

// Each test gets its own server and session, while the generated cache folder is shared. Tests
// make their providers as locals, so these are gone before TearDown destroys the session whose
// manager they point to.
class DefinitionStores : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, where
    // resetting a session that was never made does nothing.
    ASSERT_FALSE(cache().dir.empty()) << "tools/defgen failed";
    ASSERT_TRUE(server.Start(cache().dir));
    session = std::make_unique<test::DefinitionSession>(server);
  }
  void TearDown() override { session.reset(); }

  static const test::DefinitionCacheFolder& cache() { return test::DefinitionsCache(); }
  // The key is handed on by address, so pass one that outlives the provider, as the two constants
  // above do. The tests choose a capacity for the LRU policy and leave the default for the others.
  std::unique_ptr<EnvironmentProvider> Make(CachePolicy policy, const ArchiveInfo* archive,
                                            const DefinitionKindKey& key, uint32_t capacity = 16) {
    return std::make_unique<EnvironmentProvider>(policy, session->manager.get(), archive, &key, capacity);
  }
  // The provider is made once its archive's table is loaded, as the manager does.
  bool WaitForTable(const ArchiveInfo* archive) {
    // RunUntil gives false when the condition is not met, so callers wrap this in ASSERT_TRUE: the
    // counts read from a new provider depend on the loaded table.
    return session->RunUntil([&] { return IsDone(session->manager->IsArchiveReady(*archive)); });
  }
  bool Prepare(EnvironmentProvider& provider) {
    // Prepare is called again on each tick because groups arrive over time; readiness is read from
    // IsReady and not from what Prepare returns.
    return session->RunUntil([&] { return provider.IsReady(); }, [&] { provider.Prepare(); });
  }
  // Every id of the kind's manifest through the lookup of a ready store.
  void ExpectEveryId(EnvironmentProvider& provider, const Json::Value& kind, CachePolicy policy) {
    // The manifest also lists malformed and absent ids, and the expected answer for those depends
    // on the policy. Good files must give the same fields under all three policies.
    for (const std::string& name : kind["ids"].getMemberNames()) {
      const int32_t id = std::stoi(name);
      const Json::Value& want = kind["ids"][name];
      const AssetStatus* status = nullptr;
      DefinitionRef<EnvironmentDefinition> got = provider.Lookup(id, &status);
      ASSERT_NE(status, nullptr);
      const std::string where = "id " + name;
      const bool malformed = want["malformed"].asBool();
      const bool absent = want["absent"].asBool();
      if (malformed || absent) {
        // Paged fails both cases. LRU fails a malformed file but answers an absent one with a
        // default object, so the two flags must be told apart here.
        if (policy == CachePolicy::kPaged || (policy == CachePolicy::kLru && malformed)) {
          EXPECT_TRUE(IsFailed(*status)) << where;
          EXPECT_FALSE(got) << where;
        } else if (policy == CachePolicy::kLru) {  // a missing file gives the defaults
          EXPECT_TRUE(IsDone(*status)) << where;
          ASSERT_TRUE(got) << where;
          // 800 is the value27 of a definition built with no file behind it, which shows that the
          // object holds defaults and not another id's fields.
          EXPECT_EQ(got->value27, 800) << where;
        } else {  // preloaded: an empty slot, or outside the slots
          // The status is left unchecked because it differs: an empty slot inside the table
          // answers Done, an id outside the slots answers Failed.
          EXPECT_FALSE(got) << where;
        }
        continue;
      }
      EXPECT_TRUE(IsDone(*status)) << where;
      ASSERT_TRUE(got) << where;
      EXPECT_EQ(got->Id(), id);
      // The back pointer must name this provider, since several providers can serve the same
      // definition type.
      EXPECT_EQ(got->Provider(), &provider);
      ExpectEnvironmentFields(*got, want["fields"], where);
    }
  }

  test::UpdateServer server;
  std::unique_ptr<test::DefinitionSession> session;
};

TEST_F(DefinitionStores, PagedStoreOfAFixedGroup) {
  ASSERT_TRUE(WaitForTable(session->archive2));
  auto provider = Make(CachePolicy::kPaged, session->archive2, kEnvironmentKey);
  EXPECT_EQ(provider->IdCount(), 9u);  // files 0-2 and 5-8: ids 3 and 4 skipped
  EXPECT_EQ(provider->GroupCount(), 1u);
  const AssetStatus* status = nullptr;
  // Before Prepare has run, a valid id answers Pending and not Failed, so a caller knows to ask
  // again.
  EXPECT_FALSE(provider->Lookup(0, &status));  // not prepared yet
  EXPECT_TRUE(IsPending(*status));
  ASSERT_TRUE(Prepare(*provider));
  EXPECT_EQ(provider->GetProgress(), provider->GetProgressTarget());
  // The highest file is 8, so the span is 9 with the gaps counted, plus 1 for the group itself:
  // 10.
  EXPECT_EQ(provider->GetProgressTarget(), 10u);
  ExpectEveryId(*provider, cache().Kind("environment"), CachePolicy::kPaged);
  // The id -1 has a slot of its own; an uncached load is a new object each time.
  DefinitionRef<EnvironmentDefinition> none = provider->Lookup(-1, &status);
  ASSERT_TRUE(none);
  EXPECT_TRUE(IsDone(*status));
  // The same address twice shows that the object for -1 is kept between lookups.
  EXPECT_EQ(provider->Lookup(-1).get(), none.get());
  DefinitionRef<EnvironmentDefinition> a = provider->LoadUncached(0);
  DefinitionRef<EnvironmentDefinition> b = provider->LoadUncached(0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  // An uncached load does not hand out the stored object either, so changing one of its results
  // leaves the store's copy alone.
  EXPECT_NE(a.get(), provider->Lookup(0).get());
}

TEST_F(DefinitionStores, PagedStoreOfASplitKindIsReadyWhenTheLastGroupArrives) {
  const Json::Value& kind = cache().Kind("split");
  ASSERT_TRUE(WaitForTable(session->archive16));
  auto provider = Make(CachePolicy::kPaged, session->archive16, kSplitKey);
  ASSERT_EQ(provider->GroupCount(), kind["group_count"].asUInt());
  ASSERT_EQ(provider->IdCount(), kind["id_count"].asUInt());
  ASSERT_EQ(provider->IdBound(), kind["id_bound"].asUInt());
  // The concrete store is needed for GroupHeld, which the provider does not offer here. The cast
  // gives null if the policy made another kind of store.
  auto* store = dynamic_cast<PagedDefinitionCache*>(provider->Store());
  ASSERT_NE(store, nullptr);
  // Progress is 1 per absent group plus, per held group, its span + 1 (a
  // group with files 0, 1, 2, 5, 6 adds 8); ready exactly when every present
  // group is held.
  const Json::Value& units = kind["group_units"];
  int ticks = 0;
  // The flag gathers the result of every tick, so one wrong tick in the middle fails the test even
  // if the final totals agree.
  bool consistent = true;
  ASSERT_TRUE(session->RunUntil([&] { return provider->IsReady(); },
                                [&] {
                                  provider->Prepare();
                                  ++ticks;
                                  uint32_t expected = 0;
                                  bool all = true;
                                  for (uint32_t g = 0; g < provider->GroupCount(); ++g) {
                                    const std::string name = std::to_string(g);
                                    if (!units.isMember(name)) {
                                      // An absent group has no entry in the units. If the store
                                      // ever claimed to hold one, the 1000 would push the expected
                                      // sum far from the real progress.
                                      expected += store->GroupHeld(g) ? 1000 : 0;  // never fetched
                                      continue;
                                    }
                                    if (store->GroupHeld(g)) {
                                      expected += units[name].asUInt();
                                    } else {
                                      all = false;
                                    }
                                  }
                                  // Progress reads 0 until the store has begun counting, while the
                                  // absent groups would already add to the expected sum. The
                                  // comparison therefore waits until both numbers are set.
                                  if (provider->GetProgressTarget() != 0 && provider->GetProgress() != 0) {
                                    expected += kind["absent_groups"].size();
                                    consistent = consistent && provider->GetProgress() == expected;
                                  }
                                  // This is checked in both directions: being ready with a group
                                  // outstanding fails, and so does not being ready once all
                                  // present groups are held.
                                  consistent = consistent && provider->IsReady() == all;
                                }));
  EXPECT_TRUE(consistent);
  // A span of 7 plus 1. The literal ties the manifest's units to the rule, which the comparisons
  // above could not do by themselves.
  EXPECT_EQ(units["3"].asUInt(), 8u);
  EXPECT_EQ(provider->GetProgress(), provider->GetProgressTarget());
  // Each id slot counts once, gaps included, and each group adds one more, whether it is present
  // or absent.
  EXPECT_EQ(provider->GetProgressTarget(), kind["id_count"].asUInt() + kind["group_count"].asUInt());
  ExpectEveryId(*provider, kind, CachePolicy::kPaged);
}

TEST_F(DefinitionStores, LruStoreDecodesOnAMissAndKeepsItsCapacity) {
  ASSERT_TRUE(WaitForTable(session->archive2));
  auto provider = Make(CachePolicy::kLru, session->archive2, kEnvironmentKey, 8);
  // This policy has nothing to load ahead, so it is ready before any group has arrived and its
  // progress stays at 0.
  EXPECT_TRUE(provider->IsReady());
  EXPECT_TRUE(IsDone(provider->Prepare()));
  EXPECT_EQ(provider->GetProgress(), 0u);
  // The first lookups wait for the group to arrive; nothing is kept meanwhile.
  ASSERT_TRUE(session->RunUntil([&] {
    // The condition does the lookup itself, so each tick asks again. A Pending answer that was
    // kept would never change and the loop would not end.
    const AssetStatus* status = nullptr;
    provider->Lookup(0, &status);
    return !IsPending(*status);
  }));
  ExpectEveryId(*provider, cache().Kind("environment"), CachePolicy::kLru);
  auto* store = dynamic_cast<LruDefinitionCache*>(provider->Store());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Capacity(), 8u);
  EXPECT_EQ(store->Size(), 8u);  // ten ids, two malformed: none kept of those
  // Holding the old object keeps its address in use, so the new decode below cannot land on the
  // same address and pass for a cache hit.
  DefinitionRef<EnvironmentDefinition> first = provider->Lookup(0);
  // Eight other ids fill the capacity of 8, which pushes out id 0 although it was the latest one
  // asked for.
  for (int32_t id : {10, 11, 12, 13, 14, 15, 16, 17}) provider->Lookup(id);  // defaults, all kept
  EXPECT_EQ(store->Size(), 8u);
  EXPECT_NE(provider->Lookup(0).get(), first.get());  // evicted, decoded anew
  // Unlike the paged store, the LRU store answers an uncached load with null, even for an id it
  // can decode.
  EXPECT_EQ(provider->LoadUncached(0).get(), nullptr);
}

TEST_F(DefinitionStores, PreloadedTablesWalkUpToTheIdBound) {
  ASSERT_TRUE(WaitForTable(session->archive2));
  ASSERT_TRUE(WaitForTable(session->archive16));
  auto environment = Make(CachePolicy::kPreloaded, session->archive2, kEnvironmentKey);
  auto split = Make(CachePolicy::kPreloaded, session->archive16, kSplitKey);
  const AssetStatus* status = nullptr;
  // The id lies within the bound, so before the table is filled the answer is Pending; ids outside
  // the bound are tested once the table is ready.
  EXPECT_FALSE(split->Lookup(300, &status));
  EXPECT_TRUE(IsPending(*status));
  ASSERT_TRUE(session->RunUntil([&] { return environment->IsReady() && split->IsReady(); },
                                [&] {
                                  environment->Prepare();
                                  split->Prepare();
                                }));
  // The malformed files count as dealt with: the table finishes, their slots are empty.
  EXPECT_EQ(environment->GetProgress(), environment->GetProgressTarget());
  EXPECT_EQ(split->GetProgress(), split->GetProgressTarget());
  // A preloaded table counts one step per id up to the bound, with no extra step per group, so its
  // target differs from that of the paged store for the same kind.
  EXPECT_EQ(split->GetProgressTarget(), cache().Kind("split")["id_bound"].asUInt());
  ExpectEveryId(*environment, cache().Kind("environment"), CachePolicy::kPreloaded);
  ExpectEveryId(*split, cache().Kind("split"), CachePolicy::kPreloaded);
  EXPECT_FALSE(split->Lookup(-5, &status));
  EXPECT_TRUE(IsFailed(*status));
  // The bound is exclusive: the last valid id is IdBound() - 1.
  EXPECT_FALSE(split->Lookup(static_cast<int32_t>(split->IdBound()), &status));
  EXPECT_TRUE(IsFailed(*status));
  EXPECT_FALSE(environment->Lookup(3, &status));  // absent: an empty slot, Done
  EXPECT_TRUE(IsDone(*status));
}

TEST_F(DefinitionStores, ReleaseUnusedDropsOnlyUnheldDefinitionsAndClearForgetsTheMemo) {
  ASSERT_TRUE(WaitForTable(session->archive2));
  auto provider = Make(CachePolicy::kPaged, session->archive2, kEnvironmentKey);
  ASSERT_TRUE(Prepare(*provider));
  auto* store = dynamic_cast<PagedDefinitionCache*>(provider->Store());
  // The temporary reference dies with this statement, so from here on nothing but the store can
  // keep id 0 alive. The order of the three lookups matters: id 2 is decoded last and so becomes
  // the one in the memo.
  WeakRef<EnvironmentDefinition> dropped(provider->Lookup(0));
  DefinitionRef<EnvironmentDefinition> held = provider->Lookup(1);
  WeakRef<EnvironmentDefinition> last(provider->Lookup(2));  // kept by the memo
  EXPECT_EQ(store->PageCount(), 1u);
  provider->ReleaseUnused(2000);  // ids 0 to 15 of the page
  EXPECT_TRUE(dropped.Expired());
  EXPECT_FALSE(last.Expired());
  // This is a hit on an id already filed, so it leaves id 2 in the memo.
  EXPECT_EQ(provider->Lookup(1).get(), held.get());
  // The block stays because id 1 in it is still held.
  EXPECT_EQ(store->LiveBlockCount(), 1u);
  held.Reset();
  for (int i = 0; i < 4096; ++i) provider->ReleaseUnused(0);  // a whole page round
  EXPECT_FALSE(last.Expired());  // the memo still holds the id filed last
  // Clear drops the memo too: the last id decodes again afterwards.
  provider->Clear();
  EXPECT_TRUE(last.Expired());
  EXPECT_EQ(store->PageCount(), 0u);
  const AssetStatus* status = nullptr;
  DefinitionRef<EnvironmentDefinition> again = provider->Lookup(2, &status);
  ASSERT_TRUE(again);
  // The lookup is Done with no tick in between: Clear drops the decoded objects but not what is
  // needed to decode them, so the provider stays ready.
  EXPECT_TRUE(IsDone(*status));
  EXPECT_TRUE(provider->IsReady());
}

// Four threads look definitions up while the main thread prepares, sweeps
// and clears; run under ThreadSanitizer as the notes describe.
TEST_F(DefinitionStores, LookupsOnWorkerThreadsWhileTheMainThreadPreparesSweepsAndClears) {
  ASSERT_TRUE(WaitForTable(session->archive2));
  ASSERT_TRUE(WaitForTable(session->archive16));
  auto paged = Make(CachePolicy::kPaged, session->archive16, kSplitKey);
  auto lru = Make(CachePolicy::kLru, session->archive2, kEnvironmentKey, 4);
  // The workers read the manifest at the same time. Through a const reference operator[] does not
  // insert a missing member, so these are plain reads.
  const Json::Value& split = cache().Kind("split");
  const Json::Value& environment = cache().Kind("environment");
  std::vector<std::pair<int32_t, const Json::Value*>> splitIds;
  for (const std::string& name : split["ids"].getMemberNames()) {
    // The pointers lead into the shared manifest, which outlives the workers. A malformed id may
    // stay in the list: its lookup does not answer Done, so its fields are not compared.
    if (!split["ids"][name]["absent"].asBool()) splitIds.emplace_back(std::stoi(name), &split["ids"][name]);
  }
  std::atomic<bool> stop{false};
  // The workers only count; the counts are asserted on the main thread after the join.
  std::atomic<int> wrong{0};
  std::atomic<int> served{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      // Each worker has its own repeatable sequence and shares no random state. Worker 0 starts at
      // 0, so its first n is 12345: entry 48 modulo the list size, then environment id 771 % 3 =
      // 0. The shifts drop the low bits, which repeat quickly in such a generator.
      uint32_t n = static_cast<uint32_t>(w) * 7919u;
      while (!stop.load()) {
        n = n * 1103515245u + 12345u;
        const auto& [id, want] = splitIds[(n >> 8) % splitIds.size()];
        const AssetStatus* status = nullptr;
        DefinitionRef<EnvironmentDefinition> got = paged->Lookup(id, &status);
        // Pending is a normal answer while groups are still arriving, so only Done answers are
        // judged. The reference held in got keeps the object alive even if the main thread clears
        // the store during the comparison.
        if (IsDone(*status)) {
          if (!got || got->Id() != id || got->value27 != (*want)["fields"]["value27"].asInt()) ++wrong;
          ++served;
        }
        const int32_t envId = static_cast<int32_t>((n >> 4) % 3);  // 0, 1, 2
        DefinitionRef<EnvironmentDefinition> env = lru->Lookup(envId, &status);
        if (IsDone(*status) && (!env || env->word12 != environment["ids"][std::to_string(envId)]["fields"]["word12"].asUInt())) {
          ++wrong;
        }
      }
    });
  }
  // A plain int is enough, as the workers do not touch it.
  int rounds = 0;
  // All three must hold before the run ends. More than 50 rounds means that both stores were
  // cleared at least five times, at rounds 10, 20, 30, 40 and 50.
  const bool ready = session->RunUntil([&] { return paged->IsReady() && served.load() > 2000 && rounds > 50; },
                                       [&] {
                                         paged->Prepare();
                                         paged->ReleaseUnused(2000);
                                         lru->ReleaseUnused(0);
                                         if (++rounds % 10 == 0) {
                                           paged->Clear();
                                           lru->Clear();
                                         }
                                       });
  // The workers are stopped and joined whether or not the run got ready, and before any check.
  // Destroying a thread that was not joined ends the process, and the workers use the providers
  // and counters of this function by reference.
  stop = true;
  for (std::thread& t : workers) t.join();
  EXPECT_TRUE(ready);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace hlx
