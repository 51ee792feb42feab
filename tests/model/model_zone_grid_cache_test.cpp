// Reaping finished model requests in windows of six into the built-model
// cache, and the zone-grid cache with its run-length decoding.
#include <gtest/gtest.h>

#include "model/RenderModel.h"
#include "model/cache/ZoneGridCache.h"
#include "model/jobs/DefinitionModelRequests.h"

namespace hlx {
namespace {

TEST(DefinitionModelRequests, TenFinishedRequestsAreReapedInTwoCalls) {
  ModelContext context;
  DefinitionModelRequests cache(16);
  std::vector<SharedRef<ModelBuildRequest>> requests;
  for (uint64_t key = 0; key < 10; ++key) {
    DataBlockList none;
    auto r = MakeModelBuildRequest(1, 4, 0, &context, none, MakePooledModel());
    r->model->buildStage = key == 4 ? 3 : 4;  // key 4 built to another stage than asked
    r->result = MakeShared<CompositionResult>();
    r->Complete(kAssetErrorNone);
    r->state.store(kAssetStateFinished);
    cache.Insert(key, r);
    requests.push_back(r);
  }
  DataBlockList none;
  auto running = MakeModelBuildRequest(1, 4, 0, &context, none, MakePooledModel());
  cache.Insert(10, running);
  // Eleven requests are pending. The first call takes out six and leaves five, so the running key
  // 10 is not among the six. The second call takes out the other four finished ones and keeps key
  // 10.
  cache.Collect();
  EXPECT_EQ(cache.PendingCount(), 5u);
  cache.Collect();
  EXPECT_EQ(cache.PendingCount(), 1u);  // only the running request stays
  EXPECT_TRUE(cache.IsPending(10));
  // Ten requests finished but nine models are stored: key 4 leaves the pending set without
  // entering the cache, since its buildStage of 3 is not the 4 asked for.
  EXPECT_EQ(cache.cache.Size(), 9u);
  EXPECT_FALSE(cache.Lookup(4));
  EXPECT_EQ(cache.Lookup(9).get(), requests[9]->model.get());
}

class FileTable final : public ZoneGridFileSource {
 public:
  const AssetStatus& RequestZoneGridFile(uint32_t key, std::vector<uint8_t>& out) override {
    ++requests;
    lastKey = key;
    if (pending) return kAssetPending;
    out = file;
    return kAssetDone;
  }
  std::vector<uint8_t> file;
  bool pending = false;
  int requests = 0;
  uint32_t lastKey = 0;
};

TEST(ZoneGridCache, DecodesRunLengthFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::pair<uint32_t, uint32_t>> cellRuns;  // (end, value) in order
    uint32_t uniform;
  };
  // An item is a three-byte value, high byte first, then a run length: in the second case 5 fills
  // cells 0 to 9, 7 fills none and 9 fills the 54 left. The uniform value follows the values read,
  // not the cells covered, so the file that ends early expects 5 although cells 10 to 63 are 0.
  const Case cases[] = {
      {"single item without a run", {0x12, 0x34, 0x56}, {{64, 0x123456}}, 0x123456},
      {"run of 0 only remembers", {0, 0, 5, 10, 0, 0, 7, 0, 0, 0, 9, 54}, {{10, 5}, {64, 9}}, 0xFFFFFFFF},
      {"file ends early", {0, 0, 5, 10}, {{10, 5}, {64, 0}}, 5},
      {"empty file", {}, {{64, 0}}, 0},
      // A run past the grid's end stops at cell 64; nothing is written beyond.
      {"run clamped to 64 cells", {0, 0, 1, 60, 0, 0, 2, 200, 0, 0, 3, 4}, {{60, 1}, {64, 2}}, 0xFFFFFFFF},
      {"run of 255 from the start", {0, 0, 8, 255}, {{64, 8}}, 8},
  };
  for (const Case& c : cases) {
    ZoneGrid grid;
    grid.Decode(c.file.data(), c.file.size());
    uint32_t cell = 0;
    for (auto [end, value] : c.cellRuns) {
      for (; cell < end; ++cell) EXPECT_EQ(grid.cells[cell], value) << c.name << " cell " << cell;
    }
    EXPECT_EQ(grid.uniform, c.uniform) << c.name;
  }
  ZoneGrid grid;
  const uint8_t rows[] = {0, 0, 1, 8, 0, 0, 2, 56};
  grid.Decode(rows, sizeof(rows));
  // Eight coordinate steps share a cell: 63 / 8 gives column 7 and 7 / 8 gives row 0, so this
  // reads cell 7, the last of the first run.
  EXPECT_EQ(grid.At(63, 7), 1u);  // row 0, column 7
  EXPECT_EQ(grid.At(0, 8), 2u);   // row 1
}

TEST(ZoneGridCache, CachesGridsBySquareKey) {
  FileTable files;
  files.file = {0x12, 0x34, 0x56};
  ZoneGridCache cache(&files, 1);
  SharedRef<ZoneGrid> grid;
  files.pending = true;
  EXPECT_TRUE(IsPending(cache.Get(grid, 3, 5)));
  EXPECT_FALSE(grid);
  files.pending = false;
  ASSERT_TRUE(IsDone(cache.Get(grid, 3, 5)));
  // The second number sits above the low seven bits: 3 + 5 * 128 = 643.
  EXPECT_EQ(files.lastKey, 3u | (5u << 7));
  EXPECT_EQ(grid->cells[63], 0x123456u);
  SharedRef<ZoneGrid> again;
  ASSERT_TRUE(IsDone(cache.Get(again, 3, 5)));
  EXPECT_EQ(again.get(), grid.get());
  // The Pending answer counts as a request too; the repeated Get was a hit and added none.
  EXPECT_EQ(files.requests, 2);
  ASSERT_TRUE(IsDone(cache.Get(again, 4, 5)));  // budget 1: evicts (3, 5)
  EXPECT_EQ(cache.Size(), 1u);
  ASSERT_TRUE(IsDone(cache.Get(again, 3, 5)));
  // One request for (4, 5) and a new one for (3, 5), whose entry was evicted even though grid
  // still holds it.
  EXPECT_EQ(files.requests, 4);
}

}  // namespace
}  // namespace hlx
