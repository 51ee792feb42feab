/*
 * Covers the path from a read-back cube strip to a cached lighting result. The first tests check
 * how a strip is copied and divided into six face views, with and without mirrored columns. The
 * last one drives the manager on a GL context: queued cells whose copy has arrived become pool
 * tasks in one UpdateReadbacks call, and a later call hands the finished results to the host.
 * Cells are queued by weak reference, so a cell may disappear while it waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threads/ThreadPool.h"
#include "scene/node/AmbientProbeManager.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

TEST(AmbientProbe, FacesShareOneCopy) {
  std::vector<uint8_t> pixels(6 * 32 * 32 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  ReadbackImage image;
  image.data = pixels.data();
  image.width = 6 * 32;
  image.height = 32;
  image.format = 7;  // 32 bits per pixel
  image.byteSize = static_cast<int32_t>(pixels.size());
  const auto faces = CubeFaceImages::Make(image, CubeFaceImages::Columns::kCubeMap);
  for (int i = 0; i < 6; ++i) {
    // The faces lie side by side, so one row of a face is a whole strip row away from the next: 6
    // * 32 * 4 = 768 bytes. Neighbouring faces start 32 * 4 = 128 bytes apart.
    EXPECT_EQ(faces->faces[i].rowPitch, 768);
    EXPECT_EQ(faces->faces[i].data - faces->copy.data(), 128 * i);
    EXPECT_EQ(faces->faces[i].width, 32);
    // All six views point into one buffer, and only the first is marked as owning it.
    EXPECT_EQ(faces->faces[i].ownsData, i == 0);
    EXPECT_EQ(faces->faces[i].byteSize, 32 * 32 * 4);
  }
  EXPECT_NE(faces->copy.data(), pixels.data());
  image.format = 40;  // unknown: every face at the start, no pitch
  const auto unknown = CubeFaceImages::Make(image, CubeFaceImages::Columns::kMirrored);
  EXPECT_EQ(unknown->faces[5].data, unknown->copy.data());
  EXPECT_EQ(unknown->faces[5].rowPitch, 0);
  EXPECT_EQ(unknown->copy, pixels) << "nothing to turn round without a texel size";
}

TEST(AmbientProbe, MirroredFacesTurnEachFacesColumnsRound) {
  // Every texel holds its face, row and column.
  constexpr int32_t kSide = 8;
  std::vector<uint8_t> pixels(6 * kSide * kSide * 4);
  for (int32_t face = 0; face < 6; ++face) {
    for (int32_t row = 0; row < kSide; ++row) {
      for (int32_t column = 0; column < kSide; ++column) {
        // A strip row runs through all six faces before the next row starts. Face 2, row 3, column
        // 5 is texel 3 * 48 + 2 * 8 + 5 = 165, at byte 660.
        uint8_t* texel = &pixels[(static_cast<size_t>(row) * 6 * kSide + face * kSide + column) * 4];
        texel[0] = static_cast<uint8_t>(face);
        texel[1] = static_cast<uint8_t>(row);
        texel[2] = static_cast<uint8_t>(column);
        texel[3] = 255;
      }
    }
  }
  ReadbackImage image;
  image.data = pixels.data();
  image.width = 6 * kSide;
  image.height = kSide;
  image.format = 7;
  image.byteSize = static_cast<int32_t>(pixels.size());
  const auto faces = CubeFaceImages::Make(image, CubeFaceImages::Columns::kMirrored);
  for (int32_t face = 0; face < 6; ++face) {
    const CpuImage& f = faces->faces[face];
    EXPECT_EQ(f.data - faces->copy.data(), face * kSide * 4) << "the faces keep their places in the strip";
    for (int32_t row = 0; row < kSide; ++row) {
      for (int32_t column = 0; column < kSide; ++column) {
        const uint8_t* texel = f.data + row * f.rowPitch + column * 4;
        EXPECT_EQ(texel[0], face);
        EXPECT_EQ(texel[1], row);
        // Columns are reversed inside each face, so column 0 reads what was column 7. Reversing
        // whole strip rows would also swap the faces and fail the check on texel[0].
        EXPECT_EQ(texel[2], kSide - 1 - column) << "face " << face << " row " << row;
      }
    }
  }
}

class TestProbeHost final : public AmbientProbeHost {
 public:
  std::shared_ptr<AmbientProbeCell> GetCell(int32_t x, int32_t y) override {
    // Cells are found by exact coordinates; one that has been removed from the list gives null.
    for (auto& cell : cells) {
      if (cell->X() == x && cell->Y() == y) return cell;
    }
    return nullptr;
  }
  std::shared_ptr<AmbientTextureRecord> CurrentEnvironment() override { return environment; }
  uint64_t FrameTimeMs() const override { return now.load(); }
  void CacheResult(const AmbientLightingResult& result) override { cached.push_back(result); }
  void RetireReadback(std::shared_ptr<ReadbackRing> readback) override { retired.push_back(readback); }

  std::vector<std::shared_ptr<AmbientProbeCell>> cells;
  std::shared_ptr<AmbientTextureRecord> environment = std::make_shared<AmbientTextureRecord>();
  // Atomic because the lighting tasks take their time from the host while running on a pool
  // thread.
  std::atomic<uint64_t> now{5000};
  std::vector<AmbientLightingResult> cached;
  std::vector<std::shared_ptr<ReadbackRing>> retired;
};

class AmbientProbeGlTest : public test::GlTest {};

TEST_F(AmbientProbeGlTest, ReadyCopiesBecomeTasksAndLateOnesWait) {
  RenderContext& context = ReadyMainContext();
  ThreadPool pool;
  pool.Start(1);
  TestProbeHost host;
  AmbientProbeManager manager(host, pool, CubeFaceImages::Columns::kCubeMap);
  manager.UpdateReadbacks();  // nothing queued, nothing pending
  EXPECT_TRUE(manager.pendingTasks.empty());

  // Cells A (x 1), B (x 2, copy still pending), C (x 3), D (destroyed after queueing).
  for (int32_t x = 1; x <= 4; ++x) {
    auto cell = std::make_shared<AmbientProbeCell>(x, 7);
    cell->capture = std::make_shared<AmbientProbeCapture>();
    cell->capture->readback = std::make_shared<ReadbackRing>(1, 6 * 4, 4, 7);
    ReadbackRing& ring = *cell->capture->readback;
    ASSERT_NE(ring.GetRenderSlot(), nullptr);
    // The green level tells the cells apart: 0.25 for A, 0.5 for B, 0.75 for C and 1.0 for D.
    context.Clear(ring.GetRenderSlot(), 0.0f, x * 0.25f, 0.0f, 1.0f);
    ring.ReadImage();
    context.Finish();
    // Ticks until the slot's countdown falls below 1, which marks the copy as arrived. The limit
    // of 100 keeps a countdown that never falls from hanging the test.
    for (int frame = 0; frame < 100 && ring.countdowns[0] >= 1; ++frame) ring.Tick();
    host.cells.push_back(cell);
  }
  // Puts B back to waiting although its copy was made; 5 is enough to keep it queued through both
  // later UpdateReadbacks calls.
  host.cells[1]->capture->readback->countdowns[0] = 5;
  // A is queued twice on purpose: entries are not merged, so it gets two tasks and two results.
  for (int i : {0, 1, 2, 3, 0}) manager.readbackQueue.push_back(host.cells[i]);
  // This was the last strong reference to D, so its queue entry can no longer be locked. Of five
  // entries, B waits and D is dropped, which leaves three tasks.
  host.cells.pop_back();  // D goes away

  manager.UpdateReadbacks();
  EXPECT_EQ(manager.pendingTasks.size(), 3u);  // A, C and A again
  EXPECT_TRUE(host.cached.empty()) << "a task is never consumed in the call that posted it";
  ASSERT_EQ(manager.readbackQueue.size(), 1u);
  EXPECT_EQ(manager.readbackQueue[0].lock(), host.cells[1]);

  // wait() leaves each result in its future for the manager to take; get() here would empty the
  // futures. Without the wait, the next call could find tasks still running.
  for (auto& future : manager.pendingTasks) future.wait();
  manager.UpdateReadbacks();
  EXPECT_TRUE(manager.pendingTasks.empty());
  ASSERT_EQ(host.cached.size(), 3u);
  // Consumed in posting order, each the lighting task's result for its
  // cell: keyed by the cell under the host's record, lit by its faces.
  std::vector<uint32_t> order;
  for (const AmbientLightingResult& result : host.cached) {
    order.push_back(result.valueA);
    EXPECT_EQ(result.built, 1);
    EXPECT_EQ(result.valueB, 7u);
    EXPECT_EQ(result.textureRecord, host.environment);
    // The cell's x and then its y are mixed into the hash of the host's record, so the same cell
    // under another record gets a different key.
    EXPECT_EQ(result.hash, AmbientHashCombine(AmbientHashCombine(host.environment->Hash(), result.valueA), 7));
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 1}));
  // Both of A's tasks read the same faces, so their blocks match byte for byte.
  EXPECT_EQ(std::memcmp(&host.cached[0].ambient, &host.cached[2].ambient, sizeof(AmbientLighting)), 0);
  EXPECT_GT(host.cached[1].ambient.vectors[1][3], host.cached[0].ambient.vectors[1][3])
      << "C's faces are greener than A's";
  // The task blended the cell's own transition towards the block, from the
  // host's frame time.
  const AmbientTransition blend = host.cells[0]->ReadTransition();
  EXPECT_EQ(blend.startTime, 5000u);
  EXPECT_EQ(blend.endTime, 5750u);
  // A's second task ran last on the single pool thread, so the transition ends at result 2.
  EXPECT_EQ(std::memcmp(&blend.end, &host.cached[2].ambient, sizeof(AmbientLighting)), 0);
  EXPECT_EQ(host.retired.size(), 3u);
  EXPECT_EQ(manager.readbackQueue.size(), 1u) << "B stays queued until its copy arrives";

  std::future<AmbientLightingResult> empty;
  // A future with no shared state raises an exception that reaches the caller, and is not reported
  // as a result that is not ready yet.
  EXPECT_THROW(manager.TryApplyResult(empty), std::future_error);
  pool.Stop();
}

}  // namespace
}  // namespace hlx
