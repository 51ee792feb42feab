// ClientValues and ClientServiceHost: the client state that the server's
// small client-state and game-control packets set, and what those packets
// ask of the application above the protocol.
//
// ClientValues is plain data owned by the GameState: the three-by-eight slot
// grid, the mini-menu flag, the camera-control value, the deferred action
// list (bounded: kMaxDeferredActions) and the walk option of the mini-menu.
//
// ClientServiceHost is implemented by the application (the minimap, the
// countdown, the camera system, the login controller, the machine
// identifier, frame rates, the diagnostics, the world's area objects and
// environment and the sound listener live above or beside the protocol). The GameState
// holds a pointer to it; with none the packets change only the protocol's
// own state. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text/String.h"

namespace hlx {

class CameraSystem;
struct EnvironmentOverride;

struct SlotGridEntry {
  int32_t kind = 0;  // 0 empty, 1-7
  int32_t extra = 0;
  int32_t id = -1;
  int32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;
};

struct ClientValues {
  static constexpr int32_t kSlotGroups = 3;
  static constexpr int32_t kSlotsPerGroup = 8;
  static constexpr size_t kMaxDeferredActions = 1024;

  std::array<std::array<SlotGridEntry, kSlotsPerGroup>, kSlotGroups> slotGrid{};
  bool miniMenuFlag = false;
  int32_t cameraControlValue = 0;
  // Actions the client queued for the server's go-ahead; run in order once
  // the acknowledged count has reached the list's length.
  std::vector<std::function<void()>> deferredActions;
  int32_t deferredAcknowledged = 0;
  String walkOptionText;
  int32_t walkOptionValue = -1;
  bool walkOptionSet = false;  // false: the mini-menu keeps its own text

  // Runs the deferred actions when all are acknowledged; false when not.
  bool RunDeferredActions();
};

class ClientServiceHost {
 public:
  ClientServiceHost() = default;
  // A copy is another host with a handle of its own.
  ClientServiceHost(const ClientServiceHost&) : ClientServiceHost() {}
  ClientServiceHost& operator=(const ClientServiceHost&) { return *this; }
  virtual ~ClientServiceHost() = default;

  // What outlives a packet and asks the host later (a voice that follows the
  // listener) holds this weakly: it expires with the host.
  std::weak_ptr<ClientServiceHost* const> Handle() const { return handle_; }

  // Client state.
  virtual void SetMinimapMode(int32_t mode, bool interfaceFlag) = 0;
  // The countdown in game ticks; the host also marks its change stamp.
  virtual void SetCountdown(int32_t ticks) = 0;
  virtual CameraSystem* Cameras() = 0;

  // Game control. LeaveWorld: relogin false when the reason forbids it;
  // forgetLogin also clears the remembered account and sign-in token.
  virtual void LeaveWorld(int32_t reason, bool forgetLogin) = 0;
  virtual void ResetClient() = 0;
  virtual int32_t AverageFrameRate() = 0;
  virtual float CurrentFrameRate() = 0;
  // A machine identifier that passed its check: 24 bytes and their 48 hex digits.
  virtual void StoreMachineId(const uint8_t* identifier, const std::string& hex) = 0;
  // The diagnostic commands the application carries out (2, 5, 6, 10, 19,
  // 20, 24, 28); the others do nothing there.
  virtual void Diagnostic(int32_t command) = 0;
  virtual int32_t DisplayLanguage() = 0;
  // The mini-menu's walk option text and value (-1 none).
  virtual void SetWalkOption(const String& text, int32_t value) = 0;

  // Area objects of the current map area with this group id start a fade:
  // of their 32-bit value A (valueFade; 0xFFFFFFFF keeps the current target)
  // or of their scale B, over `ticks` game ticks.
  virtual void FadeAreaObjects(int32_t groupId, bool valueFade, uint32_t value, float scale, int32_t ticks) = 0;
  // The game tick's length; every client runs 20 ms ticks unless it says otherwise.
  virtual int32_t TickLengthMs() { return 20; }
  // The world takes the environment override as its pending one; false
  // when there is no world to take it.
  virtual bool SetEnvironmentOverride(std::unique_ptr<EnvironmentOverride> record) = 0;

  // The sound listener's fine position and level; false when unknown.
  virtual bool SoundListener(int32_t& x, int32_t& height, int32_t& y, int32_t& level) = 0;

 private:
  std::shared_ptr<ClientServiceHost* const> handle_ = std::make_shared<ClientServiceHost* const>(this);
};

}  // namespace hlx
