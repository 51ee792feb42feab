// The overlay column drawn through the 2-D batcher on a real GL context:
// history bars read back as pixels, the layout down from the anchor, the
// expansion under the pointer, and the numbers the overlays show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/DebugOverlay.h"
#include "console/DebugWidget.h"
#include "console/DebugWidgets.h"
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
  void ResizeFrameStatistics(bool renderThread, int32_t n) override {
    if (!renderThread) stats.sampleCount = n, ++resizes;
  }
  int resizes = 0;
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

// The frame-rate overlay's option panel: its widgets in order, each slider
// and the button acting on the overlay and its statistics.
TEST(DebugOverlayOptions, TheFrameRatePanelsWidgetsActOnTheOverlayAndItsStatistics) {
  FixedSources sources;
  sources.stats.sampleCount = 15;
  sources.stats.meanFps = 58;
  auto fps = std::make_shared<FpsOverlay>(&sources, false);
  auto root = std::make_shared<DebugWidgetContainer>();
  fps->BuildOptions(*root);
  ASSERT_EQ(root->children.size(), 1u);
  auto panel = std::dynamic_pointer_cast<DebugWidgetContainer>(root->children.front());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->label, "Main FPS");
  EXPECT_EQ(panel->framed, 1);
  EXPECT_EQ(panel->expanded, 1);
  std::vector<std::pair<int32_t, std::string>> widgets;
  for (const auto& child : panel->children) widgets.emplace_back(child->kind, child->label);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {DebugWidget::kCheckBox, "Display FPS Counter"},
      {DebugWidget::kCheckBox, "Keep FPS counter expanded"},
      {DebugWidget::kFloatSlider, "FPS Sample Count"},
      {DebugWidget::kFloatSlider, "FPS Update Delay (s)"},
      {DebugWidget::kButton, "Reset FPS Counter"}};
  ASSERT_EQ(widgets, expected);
  auto it = panel->children.begin();
  auto display = *it++;
  auto keep = *it++;
  auto count = std::static_pointer_cast<DebugFloatSlider>(*it++);
  auto delay = std::static_pointer_cast<DebugFloatSlider>(*it++);
  auto reset = std::static_pointer_cast<DebugButton>(*it++);
  EXPECT_EQ(reset->fixedWidth, -1);
  EXPECT_FLOAT_EQ(count->minimum, 1.0f);
  EXPECT_FLOAT_EQ(count->maximum, 100.0f);
  EXPECT_FLOAT_EQ(delay->minimum, 0.0f);
  EXPECT_FLOAT_EQ(delay->maximum, 1.0f);

  // The switches are the overlay's own flags.
  display->SetBoolValue(0);
  display->PostEvent(WidgetEvent::kValueChanged);
  EXPECT_FALSE(fps->enabled);
  keep->SetBoolValue(1);
  keep->PostEvent(WidgetEvent::kValueChanged);
  EXPECT_TRUE(fps->keepExpanded);

  // A refresh shows the current values without rebuilding anything.
  count->RequestRefresh();
  delay->RequestRefresh();
  EXPECT_FLOAT_EQ(count->value, 15.0f);
  EXPECT_FLOAT_EQ(delay->value, 0.25f);
  EXPECT_EQ(sources.resizes, 0) << "showing the current size leaves the rings as they are";

  // Moving the sample count resizes the statistics; the same count again does not.
  struct CountCase {
    float slider;
    int32_t size;
  };
  for (const CountCase& c : {CountCase{1.0f, 1}, CountCase{40.0f, 40}, CountCase{100.0f, 100}, CountCase{250.0f, 100}}) {
    count->SetValue(c.slider);
    EXPECT_EQ(sources.stats.sampleCount, c.size) << c.slider;
  }
  const int before = sources.resizes;
  count->SetValue(100.0f);
  EXPECT_EQ(sources.resizes, before);

  // An update delay of 0 refreshes the shown value every frame.
  delay->SetValue(0.0f);
  EXPECT_EQ(fps->updatePeriod, 0u);
  EXPECT_EQ(fps->countdown, 0);
  for (float rate : {30.0f, 45.0f, 90.0f}) {
    sources.stats.fps = rate;
    fps->DrawContent(100, 100);
    EXPECT_FLOAT_EQ(fps->shownFps, rate);
  }
  delay->SetValue(0.5f);
  EXPECT_EQ(fps->updatePeriod, 500000000u);
  EXPECT_EQ(fps->countdown, 500000000);

  // The button resets the statistics and empties the graph.
  fps->graph.AddSample(1000, 60);
  reset->PostEvent(WidgetEvent::kRefresh);
  EXPECT_EQ(sources.stats.meanFps, 58) << "only the activation resets";
  reset->OnMouseButton(true, 0, 0);
  reset->OnMouseButton(false, 0, 0);
  EXPECT_EQ(sources.stats.meanFps, 0);
  EXPECT_TRUE(fps->graph.samples.empty());
  EXPECT_EQ(fps->graph.maximum, 0);

  // The panel outlives the overlay: its widgets then act on nothing.
  fps.reset();
  count->SetValue(7.0f);
  reset->PostEvent(WidgetEvent::kActivated);
  EXPECT_EQ(sources.stats.sampleCount, 100);
}

TEST(DebugOverlayOptions, TheOtherOverlaysOfferTheirDisplaySwitch) {
  FixedSources sources;
  std::vector<std::shared_ptr<DebugOverlay>> overlays = {std::make_shared<MemoryOverlay>(),
                                                         std::make_shared<DiskCacheOverlay>(&sources),
                                                         std::make_shared<ConnectionStatusOverlay>(&sources)};
  const char* labels[] = {"Display Memory Usage", "Display Disk Cache", "Display Game Connection Status"};
  for (size_t i = 0; i < overlays.size(); ++i) {
    auto root = std::make_shared<DebugWidgetContainer>();
    overlays[i]->BuildOptions(*root);
    ASSERT_EQ(root->children.size(), 1u);
    const auto& box = root->children.front();
    EXPECT_EQ(box->kind, DebugWidget::kCheckBox);
    EXPECT_EQ(box->label, labels[i]);
    box->SetBoolValue(0);
    box->PostEvent(WidgetEvent::kValueChanged);
    EXPECT_FALSE(overlays[i]->enabled) << labels[i];
  }
}

}  // namespace
}  // namespace hlx
