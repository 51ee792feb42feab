// Definition model request tables over the real asset worker pool: keys,
// collecting at most six finished requests per call, a running request
// answering before a cached model, and cancelled requests leaving no entry.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "assets/pool/AssetWorkerPool.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "tests/model/ModelFileWriter.h"

namespace hlx {
namespace {

using test::ModelFileWriter;
using test::SimpleMesh;

std::vector<uint8_t> ModelFile() {
  ModelFileWriter writer;
  writer.meshes = {SimpleMesh(1)};
  return writer.Bytes();
}

// Drives the pool from the calling thread until the condition holds. The round limit turns a
// request that does not finish into a failed assertion instead of a hang.
template <typename Done>
bool UpdateUntil(AssetWorkerPool& pool, Done done) {
  for (int64_t i = 0; i < 20000000; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

// The block list and the pooled model are new for each call, so no two requests build into the
// same model.
SharedRef<ModelBuildRequest> Make(ModelContext* context) {
  DataBlockList files{ModelFile()};
  return MakeModelBuildRequest(4096, 4, 1, context, files, MakePooledModel());
}

TEST(DefinitionModelKey, WholeKeysWithAndWithoutOverrides) {
  EXPECT_EQ(DefinitionModelKey(5, nullptr), 5u);
  // The id is sign-extended to 64 bits, so -1 becomes a key with every bit set.
  EXPECT_EQ(DefinitionModelKey(-1, nullptr), ~uint64_t{0});
  const uint64_t v1 = (uint64_t{1} << 32) | 0xFFFFFFFFu;
  const uint64_t v2 = (uint64_t{2} << 32) | 0xFFFFFFFFu;
  const uint64_t v1High = (uint64_t{0x10001} << 32) | 0xFFFFFFFFu;  // differs only above bit 15
  EXPECT_NE(DefinitionModelKey(0x12345, &v1), DefinitionModelKey(0x12345, &v2));
  EXPECT_EQ(DefinitionModelKey(0x12345, &v1), DefinitionModelKey(0x12345, &v1High));
  // With an override the key has three parts: the low 16 bits of its upper half go to bit 48, its
  // lower half to bit 16, and the id keeps 16 bits. Here that is 1, 0xFFFFFFFF and 0x2345, cut
  // from 0x12345.
  EXPECT_EQ(DefinitionModelKey(0x12345, &v1), (uint64_t{1} << 48) | 0x0000FFFFFFFF0000ull | 0x2345u);
}

TEST(DefinitionModelRequests, CollectsAtMostSixPerCall) {
  for (int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    AssetWorkerPool pool(nullptr, nullptr, workers);
    ModelContext context;
    DefinitionModelRequests table(128);
    std::vector<SharedRef<ModelBuildRequest>> requests;
    for (uint64_t key = 1; key <= 7; ++key) {
      auto r = Make(&context);
      pool.Submit(r);
      EXPECT_TRUE(table.Insert(key, r));
      requests.push_back(r);
    }
    auto again = Make(&context);
    // Key 3 is already pending, so the insert is refused and the first request stays.
    EXPECT_FALSE(table.Insert(3, again));
    // Waiting for the whole set first makes the six below a result of the limit per call and not
    // of worker timing.
    ASSERT_TRUE(UpdateUntil(pool, [&] {
      for (auto& r : requests)
        if (r->State() != kAssetStateFinished) return false;
      return true;
    }));
    table.Collect();
    EXPECT_EQ(table.PendingCount(), 1u);
    EXPECT_EQ(table.cache.Size(), 6u);
    // False means there is nothing left to wait for: the finished request has moved to the cache,
    // where the lookups below find its model.
    EXPECT_FALSE(table.SettleOwn(7));  // the seventh goes when its own key is asked
    EXPECT_EQ(table.PendingCount(), 0u);
    ASSERT_TRUE(table.Lookup(7));
    EXPECT_EQ(table.Lookup(7).get(), requests[6]->model.get());
  }
}

TEST(DefinitionModelRequests, RunningRequestAnswersFirstAndCancelledLeavesNothing) {
  AssetWorkerPool pool(nullptr, nullptr, 2);
  ModelContext context;
  DefinitionModelRequests table(16);
  table.cache.Insert(9, MakePooledModel());
  auto running = Make(&context);
  table.Insert(9, running);
  EXPECT_TRUE(table.SettleOwn(9));  // not submitted: still waiting, despite the cached model
  auto cancelled = Make(&context);
  table.Insert(4, cancelled);
  // Only the flag is set and the request was not submitted. Collect must drop it on that flag
  // alone, while the request for key 9 stays pending.
  cancelled->cancelled.store(1);
  table.Collect();
  EXPECT_EQ(table.PendingCount(), 1u);
  EXPECT_FALSE(table.Lookup(4));
}

}  // namespace
}  // namespace hlx
