#include <gtest/gtest.h>

#include "scene/node/AppearanceModelCache.h"

namespace hlx {
namespace {

AppearanceLook Look(uint32_t value) {
  AppearanceLook look;
  look.value = value;
  look.slotPairs = {{1, 2}};
  look.valuesA = {3};
  look.replacements = {{9, 9}};
  return look;
}

ModelHandle HandleWithModel() {
  ModelHandle handle;
  handle.model = CreateRenderModel();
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
  changed[4].replacements[0][1] = 8;
  ModelHandle out;
  for (const AppearanceLook& look : changed) EXPECT_FALSE(cache.Find(look, 11, out));
  EXPECT_TRUE(cache.Find(base, 12, out));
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

}  // namespace
}  // namespace hlx
