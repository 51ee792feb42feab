// ClientInputReport: the running client's side of the input and window
// report to the game server. It answers the reporter's questions from the
// application (through InputReportSources, a set of plain getters the
// application fills), records the pointer's movement and left clicks that
// the application hands it from the client's mouse record for the listener
// batches, passes client-state changes on (the
// window status goes out on entering the game) and runs the reporter's
// tick, which also sends the two pointer trails.
//
// The key events of the tick are the interface manager's key presses (its
// key-code ring), which the sources copy each time the reporter asks.
//
// ClientTickProtocol is the game tick's protocol slot over the application's
// current input report: the window status when the renderer's viewport
// changed in the game, and the input report of every tick (with the two
// pointer trails). Without a report (before the client init) both do nothing.
//
// Ownership: the application owns the report; it owns the reporter and the
// client object's pointer record. The tick's subsystems own the slot, which
// asks the application for the report each time. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/tick/ClientState.h"
#include "app/tick/TickSubsystems.h"
#include "protocol/InputStateReporter.h"

namespace hlx {

class ClientObject;

struct InputReportSources {
  std::function<int32_t()> clientState;
  std::function<Connection*()> gameConnection;
  std::function<uint64_t()> frameTime;
  // The window's mode (1 full screen, 2 windowed, 3 borderless), focus and
  // render size; windowMode answers 0 without a window.
  std::function<int32_t()> windowMode;
  std::function<bool()> windowFocused;
  std::function<int32_t()> renderWidth;
  std::function<int32_t()> renderHeight;
  std::function<uint8_t()> antialiasingMode;
  // The graphics settings' block; false while there are no settings.
  std::function<bool(std::vector<uint8_t>&)> settingsBlock;
  // The camera as reported (null while the client has none).
  std::function<CameraReportSource*()> camera;
  // The key presses of this tick, as the reporter sends them (none while
  // there are no interfaces).
  std::function<void(std::vector<ReportedKeyEvent>&)> keyEvents;
};

class ClientInputReport final : public InputReportHost, public ClientStateObserver {
 public:
  explicit ClientInputReport(InputReportSources sources);
  ClientInputReport(const ClientInputReport&) = delete;
  ClientInputReport& operator=(const ClientInputReport&) = delete;

  // The game tick's report (it reports only in the game, when connected).
  void Tick() { reporter.Tick(); }
  void OnStateChange(int32_t oldState, int32_t newState) override { reporter.OnStateChange(oldState, newState); }
  // The pointer's trail, as the client's mouse record took it (window pixels).
  void OnPointerMoved(float x, float y);
  void OnLeftClick(float x, float y);

  // InputReportHost
  int32_t CurrentClientState() override;
  Connection* GameConnection() override;
  uint64_t FrameTime() override;
  bool HasWindow() override;
  int32_t WindowMode() override;
  bool WindowHasFocus() override;
  int32_t RenderWidth() override;
  int32_t RenderHeight() override;
  uint8_t AntialiasingMode() override;
  const std::vector<ReportedKeyEvent>& KeyEvents() override;
  CameraReportSource* Camera() override { return sources.camera ? sources.camera() : nullptr; }
  bool GraphicsSettingsBlock(std::vector<uint8_t>& block) override {
    return sources.settingsBlock && sources.settingsBlock(block);
  }
  PointerRecord& Pointer() override { return pointer; }

  InputStateReporter reporter{*this};
  PointerRecord pointer;

 private:
  InputReportSources sources;
  std::vector<ReportedKeyEvent> keys_;
};

class ClientTickProtocol final : public TickProtocol {
 public:
  explicit ClientTickProtocol(std::function<ClientInputReport*()> report) : report_(std::move(report)) {}
  void SendWindowFocusState() override {
    if (ClientInputReport* report = report_()) report->reporter.SendWindowStatus();
  }
  void SendInputState() override {
    if (ClientInputReport* report = report_()) report->Tick();
  }

 private:
  std::function<ClientInputReport*()> report_;
};

// The tick's input slot over the client object's tick-paced records; the
// client object is asked for each tick (the client init may rebuild it).
class ClientTickInput final : public TickClientInput {
 public:
  explicit ClientTickInput(std::function<ClientObject*()> client) : client_(std::move(client)) {}
  void AdvanceInputQueue() override;
  void SnapshotInput() override;

 private:
  std::function<ClientObject*()> client_;
};

}  // namespace hlx
