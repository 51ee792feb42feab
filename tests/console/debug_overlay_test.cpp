// The overlay column drawn through the 2-D batcher on a real GL context:
// history bars read back as pixels, the layout down from the anchor, the
// expansion under the pointer, and the numbers the overlays show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/DebugOverlay.h"
#include "console/DiagnosticOverlays.h"
#include "console/TextDrawSurface.h"
#include "tests/text/FontFixture.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

class NoGlyphs final : public GlyphTextureSource {
 public:
  std::shared_ptr<TextureFrame> Find(int32_t) override { return nullptr; }
};

// The client as the overlays read it, held in plain fields.
struct FixedSources final : OverlaySources {
  bool FrameStatistics(bool renderThread, OverlayFrameStatistics& out) override {
    if (renderThread) return false;
    out = stats;
    return true;
  }
  void ResetFrameStatistics(bool) override { stats.meanFps = 0; }
  bool DiskStore(uint64_t& size, int32_t& queue) override {
    size = diskSize;
    queue = diskQueue;
    return hasDisk;
  }
  uint32_t TakeDiskOperations() override { return std::exchange(diskOperations, 0u); }
  bool DataConnection(bool& flag) override {
    flag = messageFlag;
    return dataConnected;
  }
  uint64_t TotalSent() override { return sent; }
  uint64_t TotalReceived() override { return received; }
  uint32_t WaitingBytes() override { return 1000; }
  std::string WaitingArchive() override { return waiting; }
  OverlayConnectionStatus Game() override { return game; }
  OverlayConnectionStatus Lobby() override { return lobby; }

  OverlayFrameStatistics stats{60.0f, 0, 0, 0, 16000000};
  bool hasDisk = false;
  uint64_t diskSize = 0;
  int32_t diskQueue = 0;
  uint32_t diskOperations = 0;
  bool dataConnected = false, messageFlag = false;
  uint64_t sent = 0, received = 0;
  std::string waiting;
  OverlayConnectionStatus game, lobby;
};

class DebugOverlayDrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    surface = std::make_unique<TextDrawSurface>(*renderer, owner);
    surface->SetFont(&font);
    manager.surface = surface.get();
    manager.visible = 1;
    manager.SetAnchor(kWidth, 0);
    OverlayGraphsEnabled = 1;  // a process-wide switch other tests turn
  }
  void DrawAt(uint64_t now, float px = -100, float py = -100) {
    ClearWindow(0, 0, 0);
    manager.Draw(now, px, py);
    renderer->Flush();
  }
  static bool Near(const std::vector<uint8_t>& pixel, int r, int g, int b) {
    return std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3;
  }
  NoGlyphs glyphs;
  text::Font font{&glyphs, test::MakeMetrics()};
  std::unique_ptr<TextDrawSurface> surface;
  DebugOverlayManager manager;
  FixedSources sources;
};

TEST_F(DebugOverlayDrawTest, FrameRateBarsAreDrawnRightOfTheirAge) {
  auto fps = std::make_shared<FpsOverlay>(&sources, false);
  ASSERT_TRUE(manager.AddOverlay(fps));
  fps->UpdateData(100000 - 7500);  // a sample of 60 half a window ago
  DrawAt(100000);
  // Line height 10: a collapsed box of 12, a graph of 60 x 10 from x = 4.
  EXPECT_EQ(fps->height, 12);
  EXPECT_EQ(fps->graphWidth, 60);
  EXPECT_EQ(manager.lineHeight, 10);
  // 60 of 80 gives bars of 7; colour ramp (154, 255, 64) at alpha 128 over black.
  EXPECT_TRUE(Near(At(50, 8), 77, 128, 32)) << int(At(50, 8)[0]) << "," << int(At(50, 8)[1]);
  EXPECT_TRUE(Near(At(50, 1), 0, 0, 0));   // above the bar: the dark background
  EXPECT_TRUE(Near(At(10, 8), 0, 0, 0));   // older than the sample: no bar
  EXPECT_EQ(fps->graph.peak, 60);
  EXPECT_EQ(fps->graph.lowest, 60);
  // The main line's width: graph, text and a gap of 2.
  const std::string line = "Main FPS : <colour=1FF40>60.0 (16.67ms)";
  EXPECT_EQ(fps->width, 60 + surface->MeasureWidth(line, true) + 2);
}

TEST_F(DebugOverlayDrawTest, DisabledOverlaysKeepSamplingButTakeNoRoom) {
  auto memory = std::make_shared<MemoryOverlay>();
  auto disk = std::make_shared<DiskCacheOverlay>(&sources);
  manager.AddOverlay(memory);
  manager.AddOverlay(disk);
  memory->enabled = 0;
  DrawAt(5000);
  EXPECT_FALSE(memory->graph.samples.empty()) << "updated while hidden";
  EXPECT_EQ(disk->hitTop, 0) << "the next overlay takes the top";
  // Without a store: the red line only.
  EXPECT_EQ(disk->width, disk->graphWidth + surface->MeasureWidth("Disk Cache Not Available", true) + 2);
  memory->enabled = 1;
  DrawAt(5020);
  EXPECT_EQ(disk->hitTop, 12);
}

TEST_F(DebugOverlayDrawTest, ExpandsUnderThePointerAndCollapsesWhenNotExpandable) {
  auto fps = std::make_shared<FpsOverlay>(&sources, false);
  manager.AddOverlay(fps);
  manager.expandable = 1;
  DrawAt(1000, 60, 5);  // over the box: the expansion starts
  EXPECT_EQ(fps->expandState, 1);
  EXPECT_EQ(fps->LineAlpha(1), 0);
  DrawAt(1250, 60, 5);
  EXPECT_EQ(fps->height, 12 + (38 - 12) / 2);
  DrawAt(1500, 60, 5);
  EXPECT_EQ(fps->height, 38);
  EXPECT_EQ(fps->alpha, 255);
  EXPECT_EQ(fps->LineAlpha(1), 255);
  EXPECT_EQ(fps->LineAlpha(2), 255);
  manager.expandable = 0;  // collapses over 500 ms even under the pointer
  DrawAt(1600, 60, 5);
  EXPECT_EQ(fps->expandState, 0);
  DrawAt(2100, 60, 5);
  EXPECT_EQ(fps->height, 12);
  EXPECT_EQ(fps->alpha, 128);
  // Kept expanded without the pointer.
  manager.expandable = 1;
  fps->keepExpanded = 1;
  DrawAt(3000);
  EXPECT_EQ(fps->expandState, 1);
}

TEST(DebugOverlay, ColoursSizesAndGraphWindow) {
  EXPECT_EQ(RampColour(0, 0, 60), 0xFF0040FFu);
  EXPECT_EQ(RampColour(60, 0, 60), 0x00FF40FFu);
  EXPECT_EQ(RampColour(15, 0, 60), 0xFF7E40FFu);  // t = 63
  EXPECT_EQ(RampColour(0, 10, 0), 0x00FF40FFu);   // reversed: low is green
  EXPECT_EQ(RampColour(20, 0, 10), 0x8080FFFFu);  // beyond: u = 255, (128, 128, 255)
  EXPECT_EQ(FormatByteSize(1500000), "1.431MB");
  EXPECT_EQ(FormatByteSize(1024), "1024 bytes");
  EXPECT_EQ(FormatByteSize(1025), "1.001KB");

  OverlayGraph graph;
  graph.AddSample(1000, 5);
  graph.AddSample(2000, 5);  // same value: a step function keeps one
  EXPECT_EQ(graph.samples.size(), 1u);
  graph.AddSample(3000, 9);
  EXPECT_EQ(graph.maximum, 9);
  // 16.5 s later: only the newest sample older than the cut-off stays.
  graph.AddSample(3000 + 16500 + 1000, 2);
  ASSERT_EQ(graph.samples.size(), 2u);
  EXPECT_EQ(graph.samples.front().value, 9);
  EXPECT_EQ(graph.oldestTime, 3000u);
}

TEST(DebugOverlay, ConnectionAndDiskLinesFollowTheirSources) {
  FixedSources sources;
  DebugOverlayManager manager;
  ConnectionStatusOverlay connection(&sources);
  DiskCacheOverlay disk(&sources);
  // Disk: every tenth tick samples and resets the store's counter.
  sources.hasDisk = true;
  sources.diskOperations = 250;
  for (int i = 0; i < 9; ++i) disk.Tick(1000 + i * 20);
  EXPECT_TRUE(disk.graph.samples.empty());
  disk.Tick(1200);
  EXPECT_EQ(sources.diskOperations, 0u);
  EXPECT_FLOAT_EQ(disk.activityPerTick, 25.0f);
  EXPECT_EQ(disk.graph.maximum, 1000);
  // Connection: bytes per second every fiftieth tick.
  sources.dataConnected = true;
  sources.received = 5000;
  for (int i = 0; i < 50; ++i) connection.Tick(2000 + i * 20);
  EXPECT_EQ(connection.bytesPerSecond, 5000);
  sources.received = 7000;
  for (int i = 0; i < 50; ++i) connection.Tick(3000 + i * 20);
  EXPECT_EQ(connection.bytesPerSecond, 2000);
  EXPECT_EQ(connection.graph.maximum, 0x400000);
}

}  // namespace
}  // namespace hlx
