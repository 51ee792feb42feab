// The loading overlay: the message slot's priority rule, the producers with
// their per-language texts and percentages, the loading-screen flags and
// the box layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tick/ClientState.h"
#include "app/tick/LoadingOverlay.h"

namespace hlx {
namespace {

// Stands in for the work the overlay reports on. Each test sets the fields by hand and calls
// UpdateMessages, which polls these methods and turns their answers into the message slot's code
// and text. The two counters record how often the shader list was saved and loaded.
struct FakeSources final : LoadingProgressSources {
  bool world = false;
  int32_t worldPercent = 0;
  bool icons = false;
  uint32_t iconPercent = 0;
  bool shaders = false;
  int32_t shaderIndex = 0, shaderLength = 0;
  bool benchmark = false;
  int32_t tests = 0, queued = 0;
  int saves = 0;
  int loads = 0;

  // The percentage is written even when nothing is loading, so the overlay has to go by the
  // returned flag and not by the number.
  bool WorldLoading(int32_t& percent) override {
    percent = worldPercent;
    return world;
  }
  void SaveShaderPreloadList() override { ++saves; }
  void LoadShaderPreloadList() override {
    // Holds when exactly one save has happened since the last load: in the first episode 0 + 1
    // equals 1 save. A load that came first would compare 1 with 0 and fail.
    EXPECT_EQ(loads + 1, saves) << "the list is read back after it was saved";
    ++loads;
  }
  bool IconPreloading(uint32_t& percent) override {
    percent = iconPercent;
    return icons;
  }
  bool ShaderPreloading(int32_t& index, int32_t& length) override {
    index = shaderIndex;
    length = shaderLength;
    return shaders;
  }
  bool BenchmarkRunning(int32_t& t, int32_t& q) override {
    t = tests;
    q = queued;
    return benchmark;
  }
};

TEST(LoadingOverlayTest, LowerCodesWinAndEachCodeClearsOnlyItself) {
  LoadingOverlay overlay(nullptr);
  EXPECT_EQ(overlay.MessageCode(), -1);
  overlay.SetMessage(20, "shaders");
  overlay.SetMessage(15, "world");
  EXPECT_EQ(overlay.Message(), "world");
  overlay.SetMessage(20, "shaders again");  // a higher code never displaces a lower one
  EXPECT_EQ(overlay.Message(), "world");
  overlay.ClearMessage(20);  // not the holder: nothing
  EXPECT_EQ(overlay.MessageCode(), 15);
  // An equal code must be let through, or a percentage could never advance while its own message
  // is shown.
  overlay.SetMessage(15, "world 50%");  // the holder refreshes its own text
  EXPECT_EQ(overlay.Message(), "world 50%");
  overlay.ClearMessage(15);
  EXPECT_EQ(overlay.MessageCode(), -1);
  EXPECT_EQ(overlay.Message(), "");
}

// The overlay is driven here as an observer of the client state, so no call in the test starts the
// loading screen directly. The language is 1, which selects the German texts.
TEST(LoadingOverlayTest, EnteringTheGameStartsTheLoadingScreenThroughTheClientState) {
  int32_t language = 1;
  LoadingOverlay overlay(&language);
  ClientState state;
  state.AddObserver(overlay);
  state.Set(10);
  state.Set(30);  // 10 -> 30
  EXPECT_TRUE(overlay.loading);
  EXPECT_FALSE(overlay.sceneLoaded);
  EXPECT_EQ(overlay.MessageCode(), 5);
  EXPECT_EQ(overlay.Message(), "Ladevorgang - bitte warte.");
  // The producers cannot take the slot while message 5 is shown.
  FakeSources sources;
  // The world's message has code 15, so the 5 set on entering the game outranks it and this update
  // leaves the slot alone.
  sources.world = true;
  sources.worldPercent = 40;
  overlay.UpdateMessages(sources);
  EXPECT_EQ(overlay.MessageCode(), 5);
  // The end of the loading screen needs the scene loaded and the completion test.
  EXPECT_FALSE(overlay.EndLoadingScreen(true));
  // Set by hand, as no scene is loaded in this test. Both conditions are tried alone first; the
  // call that meets both also clears message 5, which frees the slot for the producers.
  overlay.sceneLoaded = true;
  EXPECT_FALSE(overlay.EndLoadingScreen(false));
  EXPECT_TRUE(overlay.EndLoadingScreen(true));
  EXPECT_FALSE(overlay.loading);
  EXPECT_EQ(overlay.MessageCode(), -1);
  overlay.UpdateMessages(sources);  // the world message follows at once
  EXPECT_EQ(overlay.Message(), "Vorbereitung der Umgebung... 40%");
  state.Set(10);
  EXPECT_FALSE(overlay.loading);
  state.Set(37);
  EXPECT_TRUE(overlay.loading);
  state.RemoveObserver(overlay);
}

TEST(LoadingOverlayTest, ProducersTextsAndPercentages) {
  struct Case {
    const char* what;
    int32_t language;
    // Lambdas without captures convert to this plain function pointer, so a row can switch on just
    // the fields it needs.
    void (*set)(FakeSources&);
    int32_t code;
    const char* text;
  };
  // Shaders at index 1 of 3 give 33%; index 3 of 3 means the list is done and gives no message.
  // The French literal is split after \xA9 because a hex escape would otherwise take in the
  // following "c" as another digit.
  const Case cases[] = {
      {"world", 0, [](FakeSources& s) { s.world = true, s.worldPercent = 7; }, 15, "Pre-loading world... 7%"},
      {"icons", 0, [](FakeSources& s) { s.icons = true, s.iconPercent = 40; }, 16, "Pre-loading inventory icons...40%"},
      {"shaders", 2,
       [](FakeSources& s) { s.shaders = true, s.shaderIndex = 1, s.shaderLength = 3; }, 20,
       "Pr\xC3\xA9" "chargement des nuanceurs...33%"},
      {"benchmark", 6, [](FakeSources& s) { s.benchmark = true, s.tests = 4, s.queued = 1; }, 6,
       "Haciendo Auto-Configuraci\xC3\xB3n...50%"},
      {"benchmark without tests", 0, [](FakeSources& s) { s.benchmark = true; }, 6,
       "Running Auto-Configuration...100%"},
      {"world, empty prefix", 4, [](FakeSources& s) { s.world = true, s.worldPercent = 12; }, 15, " 12%"},
      {"shaders at the end of the list", 0,
       [](FakeSources& s) { s.shaders = true, s.shaderIndex = 3, s.shaderLength = 3; }, -1, ""},
  };
  for (const Case& c : cases) {
    int32_t language = c.language;
    // A fresh overlay for each row, so that no code left by an earlier row can hold the slot and
    // refuse a higher one.
    LoadingOverlay overlay(&language);
    FakeSources sources;
    c.set(sources);
    overlay.UpdateMessages(sources);
    EXPECT_EQ(overlay.MessageCode(), c.code) << c.what;
    EXPECT_EQ(overlay.Message(), c.text) << c.what;
  }
  // All four at once: the benchmark's 6 is the lowest code.
  LoadingOverlay overlay(nullptr);
  FakeSources all;
  all.world = all.icons = all.shaders = all.benchmark = true;
  all.shaderLength = 10;
  all.tests = 2;
  overlay.UpdateMessages(all);
  EXPECT_EQ(overlay.MessageCode(), 6);
  // The benchmark ends: next frame the world (15) takes the slot.
  all.benchmark = false;
  // The world's 15 is still refused while the 6 stands, and the benchmark's producer then clears
  // its own code. That leaves the slot empty for one update, and the next one fills it.
  overlay.UpdateMessages(all);
  EXPECT_EQ(overlay.MessageCode(), -1) << "cleared by its producer this frame";
  overlay.UpdateMessages(all);
  EXPECT_EQ(overlay.MessageCode(), 15);
}

// An episode runs from the first update with the world loading to the first one without it. The
// repeated updates on both sides show that the change triggers the save and not the state itself;
// an update before any world has loaded saves nothing.
TEST(LoadingOverlayTest, TheWorldMessagesEndSavesTheShaderListOncePerEpisode) {
  LoadingOverlay overlay(nullptr);
  FakeSources sources;
  overlay.UpdateMessages(sources);
  EXPECT_EQ(sources.saves, 0);
  sources.world = true;
  overlay.UpdateMessages(sources);
  overlay.UpdateMessages(sources);
  EXPECT_TRUE(overlay.worldMessageShown);
  sources.world = false;
  overlay.UpdateMessages(sources);
  overlay.UpdateMessages(sources);
  EXPECT_EQ(sources.saves, 1);
  EXPECT_EQ(sources.loads, 1);
  EXPECT_FALSE(overlay.worldMessageShown);
}

TEST(LoadingOverlayTest, BenchmarkPercentAndCompletionTest) {
  EXPECT_EQ(LoadingOverlay::BenchmarkPercent(0, 0), 100);
  // One test that is neither queued nor done is taken as running: (3 - 0 - 1) / 3 is 66.7, rounded
  // to 67. With 2 queued nothing is done yet, and with 3 queued the count must not drop below
  // zero.
  EXPECT_EQ(LoadingOverlay::BenchmarkPercent(3, 0), 67);  // 2 of 3 done, rounded
  EXPECT_EQ(LoadingOverlay::BenchmarkPercent(3, 2), 0);
  EXPECT_EQ(LoadingOverlay::BenchmarkPercent(3, 3), 0) << "all queued counts as none done";
  // A true first argument completes the screen whatever the others say. Otherwise the last two
  // must both be true, and the percentage must reach 95 unless the third argument is false.
  EXPECT_TRUE(LoadingOverlay::LoadingScreenComplete(true, 0, true, false, false));
  EXPECT_FALSE(LoadingOverlay::LoadingScreenComplete(false, 94, true, true, true));
  EXPECT_TRUE(LoadingOverlay::LoadingScreenComplete(false, 95, true, true, true));
  EXPECT_TRUE(LoadingOverlay::LoadingScreenComplete(false, 0, false, true, true));
  EXPECT_FALSE(LoadingOverlay::LoadingScreenComplete(false, 100, true, false, true));
  EXPECT_FALSE(LoadingOverlay::LoadingScreenComplete(false, 100, true, true, false));
}

TEST(LoadingOverlayTest, BoxLayoutFollowsItsAlignment) {
  LoadingOverlay overlay(nullptr);
  // In order: horizontal and vertical alignment, x and y offset, minimum width and height, three
  // sprite ids, text colour and font id.
  const int32_t values[11] = {1, 2, 10, 20, 300, 40, 1, 2, 3, 0xFFFFFF, 495};
  overlay.ConfigureBox(values, nullptr, nullptr);
  EXPECT_TRUE(overlay.boxEnabled);
  EXPECT_EQ(overlay.fontId, 495);
  // Text 100 x 12, inset 4: pad 6; width max(112, 300) = 300, height max(24, 40) = 40.
  LoadingBoxLayout box = overlay.LayoutBox(100, 12, 4, 1023, 700);
  EXPECT_EQ(box.pad, 6);
  EXPECT_EQ(box.width, 300);
  EXPECT_EQ(box.height, 40);
  EXPECT_EQ(box.x, 361);  // (1023 - 300) / 2, truncated
  EXPECT_EQ(box.y, 660);  // bottom-aligned
  overlay.horizontalAlignment = 0;
  overlay.verticalAlignment = 0;
  // Inset 0 gives pad 2, so the text's 400 + 2 * 2 = 404 exceeds the minimum width, while 30 + 4 =
  // 34 stays below the minimum height of 40. Alignment 0 places the box at the configured offsets.
  box = overlay.LayoutBox(400, 30, 0, 1023, 700);
  EXPECT_EQ(box.width, 404);
  EXPECT_EQ(box.height, 40);
  EXPECT_EQ(box.x, 10);
  EXPECT_EQ(box.y, 20);
  overlay.horizontalAlignment = 2;
  // Right-aligned: 1023 - 404 = 619, with the x offset of 10 left out.
  EXPECT_EQ(overlay.LayoutBox(400, 30, 0, 1023, 700).x, 619);
}

}  // namespace
}  // namespace hlx
