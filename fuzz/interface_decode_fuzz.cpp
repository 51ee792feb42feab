// Feeds arbitrary bytes to the interface decoder as the component files of
// one interface (the input split at 0xFE 0xFE into files), then lays the
// interface out, walks it once and draws it onto a canvas that only counts.
// Whatever the bytes: no read leaves a file, no allocation follows a size the
// data cannot hold, parent links make no loop, and every walk ends.
#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/ComponentFactory.h"
#include "interface/InterfaceManager.h"

namespace {

class Files final : public hlx::InterfaceDataSource {
 public:
  bool Ready() const override { return true; }
  bool StartConfiguration(int32_t&, int32_t&) const override { return false; }  // the input names no start
  const std::vector<std::vector<uint8_t>>* InterfaceFiles(int32_t id) const override {
    return id == 1 ? &files : nullptr;
  }
  std::vector<std::vector<uint8_t>> files;
};

class Host final : public hlx::InterfaceManagerHost {
 public:
  int32_t ClientState() const override { return 10; }
  int32_t TickCount() const override { return 1; }
  int32_t ScreenWidth() const override { return 320; }
  int32_t ScreenHeight() const override { return 240; }
  void EntityMarkerPass() override {}  // no world: no entities to mark
  void ShowGameWindow() override {}    // no window
  bool SendClientPacket(int32_t, const std::vector<uint8_t>&) override { return false; }  // no connection
  void ViewMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override {
    left = top = right = bottom = 0;  // the view fills the screen
  }
  int32_t DisplayLanguage() const override { return 0; }
  int32_t StatusMessageLevel() const override { return statusLevel; }
  void SetStatusMessage(int32_t level, const std::string&) override { statusLevel = level; }
  int32_t statusLevel = -1;
};

class Counting final : public hlx::InterfaceCanvas {
 public:
  void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) override { ++calls; }
  void DrawLine(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) override { ++calls; }
  void DrawTextBox(const hlx::TextBox&, std::string_view) override { ++calls; }
  hlx::CanvasStatus DrawSprite(const hlx::SpriteDraw&) override {
    ++calls;
    return hlx::CanvasStatus::Ready;
  }
  void DrawTurnedSprite(const hlx::SpriteBoxImage&, int32_t, int32_t, int32_t, int32_t, float) override { ++calls; }
  int64_t calls = 0;

 protected:
  void OnClipChanged() override { ++calls; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Files source;
  source.files.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (i + 1 < size && data[i] == 0xFE && data[i + 1] == 0xFE) {
      source.files.emplace_back();
      ++i;
      continue;
    }
    source.files.back().push_back(data[i]);
  }
  Host host;
  hlx::InterfaceManager manager(host, &source, &hlx::CreateComponent, nullptr);
  manager.SetTopLevelInterface(1);
  manager.Input().pointerX = 10;
  manager.Input().pointerY = 10;
  manager.Input().PushPress({0, 10, 10});
  manager.Input().buttonMask = 1;
  manager.Tick(true);
  manager.Tick(true);
  Counting canvas;
  manager.Draw(canvas);
  return 0;
}
