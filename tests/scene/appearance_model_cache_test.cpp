#include <gtest/gtest.h>

#include "scene/node/AppearanceModelCache.h"

#include <memory>

#include "model/jobs/ModelBuildRequest.h"
#include "scene/actors/AppearanceComponent.h"

namespace hlx {
namespace {

std::shared_ptr<const AppearanceSlotOverride> Recolour(std::vector<uint16_t> colours) {
  auto record = std::make_shared<AppearanceSlotOverride>();
  record->recolour = std::move(colours);
  return record;
}

AppearanceLook Look(uint32_t value) {
  AppearanceLook look;
  look.value = value;
  look.slotPairs = {{1, 2}};
  look.valuesA = {3};
  look.replacements = {Recolour({9, 9})};
  return look;
}

ModelHandle HandleWithModel() {
  ModelHandle handle;
  handle.model = MakePooledModel();
  return handle;
}

// A handle whose model is still being built (the request is never queued).
ModelHandle HandleBuilding() {
  static ModelContext context;
  ModelHandle handle = HandleWithModel();
  DataBlockList data;
  handle.request = MakeModelBuildRequest(4096, 4, 1, &context, data, handle.model);
  return handle;
}

TEST(AppearanceModelCache, KeepsTheFourMostRecentLooks) {
  AppearanceModelCache cache;
  std::vector<ModelHandle> handles;
  for (uint32_t v = 0; v < 4; ++v) {
    handles.push_back(HandleWithModel());
    cache.Store(Look(v), handles.back(), 100 + v);
  }
  ModelHandle out;
  ASSERT_TRUE(cache.Find(Look(0), 200, out));  // look 0 is now the most recent
  EXPECT_EQ(out.model.get(), handles[0].model.get());
  cache.Store(Look(9), HandleWithModel(), 201);  // replaces look 1, the least recent
  EXPECT_FALSE(cache.Find(Look(1), 202, out));
  EXPECT_TRUE(cache.Find(Look(2), 203, out));
  EXPECT_EQ(out.model.get(), handles[2].model.get());

  // Storing a look already held only refreshes it; the first handle stays.
  cache.Store(Look(2), HandleWithModel(), 300);
  ASSERT_TRUE(cache.Find(Look(2), 301, out));
  EXPECT_EQ(out.model.get(), handles[2].model.get());
}

TEST(AppearanceModelCache, LooksDifferInEveryPart) {
  AppearanceModelCache cache;
  const AppearanceLook base = Look(1);
  cache.Store(base, HandleWithModel(), 10);
  AppearanceLook changed[5] = {base, base, base, base, base};
  changed[0].slotPairs[0].second = 3;
  changed[1].valuesA = {4};
  changed[2].valuesB = {0};
  changed[3].value = 2;
  changed[4].replacements[0] = Recolour({9, 8});
  ModelHandle out;
  for (const AppearanceLook& look : changed) EXPECT_FALSE(cache.Find(look, 11, out));
  EXPECT_TRUE(cache.Find(base, 12, out));
  // Another record object with the same contents is the same look.
  AppearanceLook twin = base;
  twin.replacements[0] = Recolour({9, 9});
  EXPECT_TRUE(cache.Find(twin, 13, out));
  AppearanceLook none = base;
  none.replacements[0] = nullptr;
  EXPECT_FALSE(cache.Find(none, 14, out));
}

TEST(AppearanceModelCache, AnEmptyLookIsStoredNotMatchedByEmptyEntries) {
  AppearanceModelCache cache;
  ModelHandle handle = HandleWithModel();
  cache.Store(AppearanceLook{}, handle, 5);
  ModelHandle out;
  ASSERT_TRUE(cache.Find(AppearanceLook{}, 6, out));
  EXPECT_EQ(out.model.get(), handle.model.get());
  EXPECT_EQ(cache.LastUsed(1), -1);
}

// A look stored again keeps its first build while that one stands; a build
// that failed is replaced by the new one.
TEST(AppearanceModelCache, AStoredLookKeepsItsBuildUnlessItFailed) {
  struct Case {
    const char* name;
    bool firstFailed;
  };
  for (const Case& tc : {Case{"standing build", false}, Case{"failed build", true}}) {
    SCOPED_TRACE(tc.name);
    AppearanceModelCache cache;
    ModelHandle first = HandleBuilding();
    if (tc.firstFailed) first.request->Cancel();
    cache.Store(Look(1), first, 10);
    const ModelHandle second = HandleWithModel();
    cache.Store(Look(1), second, 20);
    EXPECT_EQ(cache.Used(), 1u);
    EXPECT_EQ(cache.LastUsed(0), 20);
    ModelHandle out;
    ASSERT_TRUE(cache.Find(Look(1), 30, out));
    EXPECT_EQ(out.model.get(), (tc.firstFailed ? second : first).model.get());
  }
}

// A look displaced by four newer ones has its running build cancelled;
// clearing the cache releases the builds without cancelling them.
TEST(AppearanceModelCache, ADisplacedLooksRunningBuildIsCancelled) {
  AppearanceModelCache cache;
  ModelHandle running = HandleBuilding();
  cache.Store(Look(0), running, 1);
  for (uint32_t v = 1; v < 4; ++v) cache.Store(Look(v), HandleWithModel(), 1 + v);
  EXPECT_FALSE(running.request->IsCancelled());
  cache.Store(Look(4), HandleWithModel(), 10);
  EXPECT_TRUE(running.request->IsCancelled());
  ModelHandle kept = HandleBuilding();
  cache.Store(Look(5), kept, 11);
  cache.Clear();
  EXPECT_EQ(cache.Used(), 0u);
  EXPECT_FALSE(kept.request->IsCancelled());
}

}  // namespace
}  // namespace hlx
