#include "console/DiagnosticOverlays.h"

#include <malloc.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "console/DebugWidget.h"
#include "console/DebugWidgets.h"

namespace hlx {
namespace {

constexpr uint32_t kGreen = 0x40FF40FFu;
constexpr uint32_t kYellow = 0xFFFF00FFu;
constexpr uint32_t kRed = 0xFF0000FFu;

uint32_t WithAlpha(uint32_t colour, int32_t alpha) { return (colour & 0xFFFFFF00u) | static_cast<uint32_t>(alpha & 255); }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

uint32_t FpsColour(double v) { return RampColour(static_cast<int64_t>(v), 0, 60) | 0x01000000u; }

}  // namespace

// ---- frame rate ----

FpsOverlay::FpsOverlay(OverlaySources* sources, bool renderThread)
    : DebugOverlay(kFrameRate, renderThread ? "Render" : "Main"), sources_(sources), renderThread_(renderThread) {
  enabled = 1;
  graph.higherIsBetter = 1;
}

OverlayFrameStatistics FpsOverlay::Statistics() const {
  OverlayFrameStatistics s;
  if (sources_ != nullptr && !sources_->FrameStatistics(renderThread_, s)) sources_->FrameStatistics(false, s);
  return s;
}

bool FpsOverlay::UpdateData(uint64_t now) {
  const OverlayFrameStatistics s = Statistics();
  if (now != 0) graph.AddSample(now, static_cast<int32_t>(s.fps));
  graph.maximum = 80;
  return true;
}

void FpsOverlay::DrawContent(int32_t right, int32_t top) {
  const OverlayFrameStatistics s = Statistics();
  countdown -= static_cast<int64_t>(s.lastFrameNs);
  if (countdown < 1) {
    countdown = static_cast<int64_t>(updatePeriod);
    shownFps = s.fps;
    shownFrameMs = s.fps != 0.0f ? 1000.0f / s.fps : 0.0f;
  }
  const char* label = name.c_str();
  std::string line;
  if (s.meanFps != 0) {
    line = Format("%s FPS : <colour=%X>%.1f (%.2fms)</colour> [Mean:<colour=%X>%u</colour>, Best:<colour=%X>%u</colour>, "
                  "Worst:<colour=%X>%u</colour>]",
                  label, FpsColour(shownFps), static_cast<double>(shownFps), static_cast<double>(shownFrameMs),
                  FpsColour(s.meanFps), static_cast<uint32_t>(s.meanFps), FpsColour(s.bestFps),
                  static_cast<uint32_t>(s.bestFps), FpsColour(s.worstFps), static_cast<uint32_t>(s.worstFps));
  } else {
    line = Format("%s FPS : <colour=%X>%.1f (%.2fms)", label, FpsColour(shownFps), static_cast<double>(shownFps),
                  static_cast<double>(shownFrameMs));
  }
  DrawLine(line, right, top, kGreen, 255);
  const int32_t a1 = LineAlpha(1);
  if (a1 != 0) {
    DrawLine(Format("Lowest %s FPS: %d", label, graph.lowest), right, top - collapsedHeight,
             WithAlpha(RampColour(graph.lowest, 0, 60), a1), a1);
    const int32_t a2 = LineAlpha(2);
    if (a2 != 0) {
      DrawLine(Format("Peak %s FPS: %d", label, graph.peak), right, top - 2 * collapsedHeight,
               WithAlpha(RampColour(graph.peak, 0, 60), a2), a2);
    }
  }
}

void FpsOverlay::Reset() {
  if (sources_ != nullptr) sources_->ResetFrameStatistics(renderThread_);
  graph.Clear();
}

void FpsOverlay::BuildOptions(DebugWidgetContainer& container) {
  auto panel = std::make_shared<DebugWidgetContainer>(Format("%s FPS", name.c_str()));
  panel->framed = 1;
  panel->expanded = 1;
  container.AddChild(panel);
  panel->AddCheckBox("Display FPS Counter", &enabled);
  panel->AddCheckBox("Keep FPS counter expanded", &keepExpanded);
  // The panel may outlive the overlay: its callbacks hold it weakly.
  const std::weak_ptr<DebugOverlay> self = weak_from_this();
  auto forward = [self](void (FpsOverlay::*handler)(const WidgetEvent&)) {
    return [self, handler](const WidgetEvent& event) {
      if (auto overlay = std::static_pointer_cast<FpsOverlay>(self.lock())) ((*overlay).*handler)(event);
    };
  };
  panel->AddSlider("FPS Sample Count", forward(&FpsOverlay::OnSampleCount), 1, 100, 1);
  panel->AddSlider("FPS Update Delay (s)", forward(&FpsOverlay::OnUpdateDelay), 0, 1, 0.01f);
  auto button = std::make_shared<DebugButton>("Reset FPS Counter");
  button->fixedWidth = -1;
  button->callback = forward(&FpsOverlay::OnReset);
  panel->AddChild(button);
}

void FpsOverlay::OnSampleCount(const WidgetEvent& event) {
  auto* slider = dynamic_cast<DebugFloatSlider*>(event.source.get());
  if (slider == nullptr) return;
  if (event.type == WidgetEvent::kRefresh) {
    slider->SetValue(static_cast<float>(Statistics().sampleCount));
  } else if (event.type == WidgetEvent::kValueChanged && sources_ != nullptr) {
    // The refresh's own echo (the size the statistics already have) would
    // only flatten the rings to their averages, so it rebuilds nothing.
    const int32_t n = static_cast<int32_t>(slider->value);
    if (n != Statistics().sampleCount) sources_->ResizeFrameStatistics(renderThread_, n);
  }
}

void FpsOverlay::OnUpdateDelay(const WidgetEvent& event) {
  auto* slider = dynamic_cast<DebugFloatSlider*>(event.source.get());
  if (slider == nullptr) return;
  if (event.type == WidgetEvent::kRefresh) {
    slider->SetValue(static_cast<float>(static_cast<double>(updatePeriod) * 1e-9));
  } else if (event.type == WidgetEvent::kValueChanged) {
    // A negative or non-finite value cannot come from the slider's range;
    // it reads as no delay rather than as a huge period.
    const double ns = static_cast<double>(slider->value) * 1e9;
    updatePeriod = std::isfinite(ns) && ns > 0.0 ? static_cast<uint64_t>(ns) : 0;
    countdown = static_cast<int64_t>(updatePeriod);
  }
}

void FpsOverlay::OnReset(const WidgetEvent& event) {
  if (event.type == WidgetEvent::kActivated) Reset();
}

// ---- memory ----

MemoryOverlay::MemoryOverlay() : DebugOverlay(kMemory, "Memory") { enabled = 1; }

bool MemoryOverlay::UpdateData(uint64_t now) {
  const struct mallinfo2 info = mallinfo2();
  inUseBytes = static_cast<int64_t>(info.uordblks);
  peakBytes = static_cast<int64_t>(info.usmblks);
  if (now != 0) graph.AddSample(now, static_cast<int32_t>(inUseBytes / 1024));
  graph.maximum = kScaleKb;
  return true;
}

void MemoryOverlay::DrawContent(int32_t right, int32_t top) {
  DrawLine("Memory: " + FormatByteSize(static_cast<uint64_t>(inUseBytes)), right, top,
           RampColour(inUseBytes / 1024, kScaleKb, 0), 255);
  const int32_t a = LineAlpha(1);
  if (a != 0) {
    DrawLine("Peak Memory: " + FormatByteSize(static_cast<uint64_t>(peakBytes)), right, top - collapsedHeight,
             WithAlpha(RampColour(peakBytes / 1024, kScaleKb, 0), a), a);
  }
}

void MemoryOverlay::BuildOptions(DebugWidgetContainer& container) {
  container.AddCheckBox("Display Memory Usage", &enabled);
}

// ---- disk cache ----

DiskCacheOverlay::DiskCacheOverlay(OverlaySources* sources) : DebugOverlay(kDiskCache, "DiskCache"), sources_(sources) {
  enabled = 1;
}

bool DiskCacheOverlay::UpdateData(uint64_t) {
  uint64_t size = 0;
  int32_t queue = 0;
  if (sources_ != nullptr && sources_->DiskStore(size, queue)) queueLength = queue;
  return true;
}

void DiskCacheOverlay::Tick(uint64_t now) {
  uint64_t size = 0;
  int32_t queue = 0;
  const bool store = sources_ != nullptr && sources_->DiskStore(size, queue);
  if (store && tickCount + 1 > 9) {
    tickCount = 0;
    const uint32_t done = sources_->TakeDiskOperations();
    if (now != 0) graph.AddSample(now, static_cast<int32_t>(done));
    graph.maximum = 1000;
    activityPerTick = static_cast<float>(done) * 0.1f;
  } else {
    ++tickCount;
  }
}

void DiskCacheOverlay::DrawContent(int32_t right, int32_t top) {
  uint64_t size = 0;
  int32_t queue = 0;
  if (sources_ == nullptr || !sources_->DiskStore(size, queue)) {
    DrawLine("Disk Cache Not Available", right, top, kRed, 255);
    return;
  }
  DrawLine("Disk Cache : " + FormatByteSize(size), right, top,
           RampColour(static_cast<int64_t>(size >> 20), 0, 5120), 255);
  const int32_t a1 = LineAlpha(1);
  if (a1 != 0) {
    DrawLine(Format("Queue : %u", static_cast<uint32_t>(queueLength)), right, top - collapsedHeight,
             WithAlpha(RampColour(queueLength, 1000, 0), a1), a1);
  }
  const int32_t a2 = LineAlpha(2);
  if (a2 != 0) {
    DrawLine(Format("Activity/Tick : %.3f", static_cast<double>(activityPerTick)), right, top - 2 * collapsedHeight,
             WithAlpha(RampColour(static_cast<int64_t>(activityPerTick), 1000, 0), a2), a2);
  }
}

// ---- connections ----

void DiskCacheOverlay::BuildOptions(DebugWidgetContainer& container) {
  container.AddCheckBox("Display Disk Cache", &enabled);
}

void ConnectionStatusOverlay::BuildOptions(DebugWidgetContainer& container) {
  container.AddCheckBox("Display Game Connection Status", &enabled);
}

ConnectionStatusOverlay::ConnectionStatusOverlay(OverlaySources* sources)
    : DebugOverlay(kConnectionStatus, "ConnectionStatus"), sources_(sources) {}

void ConnectionStatusOverlay::Tick(uint64_t now) {
  ++tickCount;
  if (tickCount % 10 != 0 || sources_ == nullptr) return;
  bool flag = false;
  if (!sources_->DataConnection(flag)) return;
  if (now != 0) graph.AddSample(now, static_cast<int32_t>(sources_->WaitingBytes()));
  graph.maximum = 0x400000;
  if (tickCount % 50 == 0) {
    const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(sources_->TotalReceived()));
    bytesPerSecond = static_cast<int32_t>(static_cast<uint32_t>(total) - static_cast<uint32_t>(lastReceivedTotal));
    lastReceivedTotal = total;
  }
}

std::string ConnectionStatusOverlay::ConnectionLine(const char* label, const OverlayConnectionStatus& s) const {
  if (!s.connected) return Format("%s : %s", label, s.connecting ? "Connecting" : "Disconnected");
  std::string line = Format("%s : Sent: %s Rec: %s", label, FormatByteSize(s.sent).c_str(),
                            FormatByteSize(s.received).c_str());
  if (s.ping != -1) {
    line += Format(" Ping: <colour=%X>%dms", RampColour(s.ping, 1000, 0) | 0x01000000u, s.ping);
  }
  return line;
}

void ConnectionStatusOverlay::DrawContent(int32_t right, int32_t top) {
  if (sources_ == nullptr) return;
  const int32_t L = collapsedHeight;
  bool messageFlag = false;
  std::string data = "Data : Disconnected";
  if (sources_->DataConnection(messageFlag)) {
    data = Format("Data : Sent: %s Rec: %s (%s/s)",
                  FormatByteSize(static_cast<uint32_t>(sources_->TotalSent())).c_str(),
                  FormatByteSize(static_cast<uint32_t>(sources_->TotalReceived())).c_str(),
                  FormatByteSize(static_cast<uint32_t>(bytesPerSecond)).c_str());
  }
  DrawLine(data, right, top, messageFlag ? kGreen : kYellow, 255);
  int32_t y = top + L;
  auto further = [&](const std::string& text, uint32_t colour) {
    DrawLine(text, right + graphWidth, y, colour, 255);
    height += L;
    y += L;
  };
  const std::string waiting = sources_->WaitingArchive();
  if (!waiting.empty()) further("WAITING: " + waiting, kRed);
  const OverlayConnectionStatus game = sources_->Game();
  further(ConnectionLine("Game", game), game.connected ? kGreen : kYellow);
  if (!game.connected) further(ConnectionLine("Lobby", sources_->Lobby()), kYellow);
}

}  // namespace hlx
