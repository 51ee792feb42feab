#include <gtest/gtest.h>

#include <chrono>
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
  const auto faces = CubeFaceImages::Make(image);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(faces->faces[i].rowPitch, 768);
    EXPECT_EQ(faces->faces[i].data - faces->copy.data(), 128 * i);
    EXPECT_EQ(faces->faces[i].width, 32);
    EXPECT_EQ(faces->faces[i].ownsData, i == 0);
    EXPECT_EQ(faces->faces[i].byteSize, 32 * 32 * 4);
  }
  EXPECT_NE(faces->copy.data(), pixels.data());
  image.format = 40;  // unknown: every face at the start, no pitch
  const auto unknown = CubeFaceImages::Make(image);
  EXPECT_EQ(unknown->faces[5].data, unknown->copy.data());
  EXPECT_EQ(unknown->faces[5].rowPitch, 0);
  // The key of a result.
  const uint64_t h = 77;
  const uint64_t afterX = h ^ (uint64_t{0xFFFFFFFF} + 0x9E3779B9ull + (h << 6) + (h >> 2));
  EXPECT_EQ(AmbientProbeKey(77, -1, 5), afterX ^ (5 + 0x9E3779B9ull + (afterX << 6) + (afterX >> 2)));
}

class TestProbeHost final : public AmbientProbeHost {
 public:
  std::shared_ptr<AmbientProbeCell> GetCell(int32_t x, int32_t y) override {
    for (auto& cell : cells) {
      if (cell->x == x && cell->y == y) return cell;
    }
    return nullptr;
  }
  std::shared_ptr<void> CurrentEnvironment() override { return environment; }
  AmbientProbeResult ComputeAmbientProbe(const std::shared_ptr<CubeFaceImages>& faces,
                                         const std::weak_ptr<AmbientProbeCell>& weakCell,
                                         const std::weak_ptr<void>& weakEnvironment) override {
    AmbientProbeResult result;
    std::shared_ptr<AmbientProbeCell> cell = weakCell.lock();
    std::shared_ptr<void> env = weakEnvironment.lock();
    if (cell == nullptr || env == nullptr) return result;
    result.valid = true;
    result.x = cell->x;
    result.y = cell->y;
    result.environment = env;
    result.lighting.vectors[0][0] = faces->faces[3].data[1];  // green of face 3
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(cell->x);
    return result;
  }
  void CacheResult(const AmbientProbeResult& result) override { cached.push_back(result); }
  void RetireReadback(std::shared_ptr<ReadbackRing> readback) override { retired.push_back(readback); }

  std::vector<std::shared_ptr<AmbientProbeCell>> cells;
  std::shared_ptr<void> environment = std::make_shared<int>(1);
  std::mutex mutex;
  std::vector<int32_t> order;  // guarded by mutex
  std::vector<AmbientProbeResult> cached;
  std::vector<std::shared_ptr<ReadbackRing>> retired;
};

class AmbientProbeGlTest : public test::GlTest {};

TEST_F(AmbientProbeGlTest, ReadyCopiesBecomeTasksAndLateOnesWait) {
  RenderContext& context = ReadyMainContext();
  ThreadPool pool;
  pool.Start(1);
  TestProbeHost host;
  AmbientProbeManager manager(host, pool);
  manager.UpdateReadbacks();  // nothing queued, nothing pending
  EXPECT_TRUE(manager.pendingTasks.empty());

  // Cells A (x 1), B (x 2, copy still pending), C (x 3), D (destroyed after queueing).
  for (int32_t x = 1; x <= 4; ++x) {
    auto cell = std::make_shared<AmbientProbeCell>();
    cell->x = x;
    cell->capture = std::make_shared<AmbientProbeCapture>();
    cell->capture->readback = std::make_shared<ReadbackRing>(1, 6 * 4, 4, 7);
    ReadbackRing& ring = *cell->capture->readback;
    ASSERT_NE(ring.GetRenderSlot(), nullptr);
    context.Clear(ring.GetRenderSlot(), 0.0f, x * 0.25f, 0.0f, 1.0f);
    ring.ReadImage();
    context.Finish();
    for (int frame = 0; frame < 100 && ring.countdowns[0] >= 1; ++frame) ring.Tick();
    host.cells.push_back(cell);
  }
  host.cells[1]->capture->readback->countdowns[0] = 5;
  for (int i : {0, 1, 2, 3, 0}) manager.readbackQueue.push_back(host.cells[i]);
  host.cells.pop_back();  // D goes away

  manager.UpdateReadbacks();
  EXPECT_EQ(manager.pendingTasks.size(), 3u);  // A, C and A again
  EXPECT_TRUE(host.cached.empty()) << "a task is never consumed in the call that posted it";
  ASSERT_EQ(manager.readbackQueue.size(), 1u);
  EXPECT_EQ(manager.readbackQueue[0].lock(), host.cells[1]);

  for (auto& future : manager.pendingTasks) future.wait();
  manager.UpdateReadbacks();
  EXPECT_TRUE(manager.pendingTasks.empty());
  ASSERT_EQ(host.cached.size(), 3u);
  EXPECT_EQ(host.order, (std::vector<int32_t>{1, 3, 1}));
  EXPECT_EQ(host.cached[0].x, 1);
  EXPECT_FLOAT_EQ(host.cached[0].lighting.vectors[0][0], 64.0f);
  EXPECT_FLOAT_EQ(host.cached[1].lighting.vectors[0][0], 191.0f);
  EXPECT_EQ(host.retired.size(), 3u);
  EXPECT_EQ(manager.readbackQueue.size(), 1u) << "B stays queued until its copy arrives";

  std::future<AmbientProbeResult> empty;
  EXPECT_THROW(manager.TryApplyResult(empty), std::future_error);
  pool.Stop();
}

}  // namespace
}  // namespace hlx
