// The built-model cache with pending requests: one request per key, settling
// finished, failed, cancelled and outdated requests, the budget's eviction
// order, and the requester's order on the real asset worker pool.
#include <gtest/gtest.h>

#include <thread>

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

// The request has no files and isn't meant for a pool; the tests end it by hand. The level is the
// build stage the finished model must have reached to be accepted.
SharedRef<ModelBuildRequest> NewRequest(ModelContext* context, uint8_t level = 4) {
  DataBlockList none;
  return MakeModelBuildRequest(1, level, 0, context, none, MakePooledModel());
}

// Ends a request as the pool would after a build that reached `stage`.
void Settle(ModelBuildRequest& r, int32_t error, uint8_t stage) {
  // The finished state is stored last, so stage, result and error are in place once the request
  // reads as finished. A result is made only for a build without error.
  r.model->buildStage = stage;
  if (error == kAssetErrorNone) r.result = MakeShared<CompositionResult>();
  r.Complete(error);
  r.state.store(kAssetStateFinished);
}

TEST(ItemModelRequests, OneRequestPerKey) {
  ModelContext context;
  DefinitionModelRequests cache(DefinitionModelRequests::kItemModelBudget);
  auto first = NewRequest(&context);
  auto second = NewRequest(&context);
  cache.Insert(7, first);
  cache.Insert(7, second);
  EXPECT_EQ(cache.PendingCount(), 1u);
  // One reference means the cache kept none: the second request is held by the local variable
  // alone.
  EXPECT_EQ(second.UseCount(), 1);
  // SettleOwn answers whether the caller must still wait. False covers both a request just settled
  // and a key without one, so a lookup has to follow to tell them apart.
  EXPECT_TRUE(cache.SettleOwn(7));  // still running
  EXPECT_FALSE(cache.SettleOwn(8));  // never requested
  EXPECT_EQ(cache.cache.Size(), 0u);
  Settle(*first, kAssetErrorNone, 4);
  EXPECT_FALSE(cache.SettleOwn(7));
  EXPECT_EQ(cache.Lookup(7).get(), first->model.get());
  EXPECT_FALSE(cache.IsPending(7));
}

TEST(ItemModelRequests, UnusableRequestsAreDroppedWithoutTouchingTheCache) {
  enum class End { kFailed, kNoResult, kOtherStage, kCancelled };
  const End ends[] = {End::kFailed, End::kNoResult, End::kOtherStage, End::kCancelled};
  ModelContext context;
  for (End end : ends) {
    DefinitionModelRequests cache(DefinitionModelRequests::kItemModelBudget);
    auto old = NewRequest(&context);
    cache.Insert(3, old);
    // Puts a good model in the cache first, so each bad ending below has something it could
    // wrongly replace or remove.
    Settle(*old, kAssetErrorNone, 4);
    ASSERT_FALSE(cache.SettleOwn(3));
    auto r = NewRequest(&context);
    cache.Insert(3, r);
    switch (end) {
      case End::kFailed: Settle(*r, kAssetErrorFailed, 4); break;
      case End::kNoResult: Settle(*r, kAssetErrorNoResult, 4); break;
      // Stage 3 falls short of the requested level 4, so the model is refused although the build
      // reports no error.
      case End::kOtherStage: Settle(*r, kAssetErrorNone, 3); break;
      // Cancelled without being marked finished, so it must be dropped on the cancellation alone.
      case End::kCancelled: r->Cancel(); break;
    }
    EXPECT_FALSE(cache.SettleOwn(3));
    EXPECT_EQ(cache.PendingCount(), 0u);
    EXPECT_EQ(cache.Lookup(3).get(), old->model.get());
  }
}

TEST(ItemModelRequests, FullBudgetEvictsTheLeastRecentlyUsed) {
  ModelContext context;
  DefinitionModelRequests cache(DefinitionModelRequests::kItemModelBudget);
  // Ten keys fill the budget exactly, so the next model settled is the first to force an eviction.
  for (uint64_t key = 0; key < 10; ++key) {
    auto r = NewRequest(&context);
    cache.Insert(key, r);
    Settle(*r, kAssetErrorNone, 4);
    ASSERT_FALSE(cache.SettleOwn(key));
  }
  EXPECT_TRUE(cache.Lookup(0));  // 0 is now the most recently used; 1 the least
  auto eleventh = NewRequest(&context);
  // A pending request takes no room in the cache; key 1 is evicted when this one settles and its
  // model is stored.
  cache.Insert(10, eleventh);
  Settle(*eleventh, kAssetErrorNone, 4);
  ASSERT_FALSE(cache.SettleOwn(10));
  EXPECT_EQ(cache.cache.Size(), 10u);
  EXPECT_FALSE(cache.Lookup(1));
  EXPECT_TRUE(cache.Lookup(0));
  EXPECT_TRUE(cache.Lookup(10));
}

TEST(ItemModelRequests, SecondRequesterWaitsOnTheFirstRequest) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    test::ModelFileWriter writer;
    writer.meshes = {test::SimpleMesh(1)};
    ModelContext context;
    DefinitionModelRequests cache(DefinitionModelRequests::kItemModelBudget);
    AssetWorkerPool pool(nullptr, nullptr, workers);
    int32_t requestsMade = 0;
    // The requester's order for one key; answers the model once it is cached.
    auto lookup = [&](uint64_t key) -> SharedRef<RenderModel> {
      // The order matters. Settling first moves a finished request into the cache, where the
      // lookup finds it in the same call, and returns early while one is running. Without that
      // early return a second request would be made for the same key.
      if (cache.SettleOwn(key)) return SharedRef<RenderModel>();
      if (SharedRef<RenderModel> model = cache.Lookup(key)) return model;
      DataBlockList files = {writer.Bytes()};
      auto r = MakeModelBuildRequest(1, 4, 0, &context, files, MakePooledModel());
      ++requestsMade;
      // Registered before it is submitted, so the next call for this key finds it pending.
      cache.Insert(key, r);
      pool.Submit(r);
      return SharedRef<RenderModel>();
    };
    SharedRef<RenderModel> a, b;
    for (int64_t i = 0; i < 20000000 && !(a && b); ++i) {
      // In the first round this call makes the request and the one for b finds it pending. Both
      // are asked again each round until both hold the model.
      a = lookup(42);
      b = lookup(42);
      pool.Update();
      std::this_thread::yield();
    }
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(requestsMade, 1);
    EXPECT_EQ(a->buildStage, 4);
    EXPECT_FALSE(a->meshes.empty());
  }
}

}  // namespace
}  // namespace hlx
