// InputStateReporter: reports the player's input and window state to the
// game server on every tick while in the game: pointer movement in batches
// (two samplers), clicks, key presses with their timing, the camera's
// angles, the keyboard focus, the window mode and render size, and the
// graphics settings after they changed.
//
// What it reads comes through InputReportHost, which the application
// implements. Three of its inputs belong to subsystems that are not built
// yet and are small interfaces here: the interface manager's key-event list
// of the tick (ReportedKeyEvent), the camera (CameraReportSource) and the
// graphics-settings block; the client object's pointer record
// (PointerRecord) is a plain pair of rings the host keeps.
//
// The reporter owns its two samplers and the listener sampler's rings; it
// owns neither the host nor the connection. Full rings drop their oldest
// sample. Main thread only: the listeners run from the event dispatch, the
// tick from the game tick.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/MouseTrail.h"

namespace hlx {

class Connection;

struct PointerSample {
  int32_t code = 0;   // a click's non-zero code sets the top bit of its time field; movement: -1
  float x = 0.0f;
  float y = 0.0f;
  uint64_t time = 0;  // frame time, milliseconds
  int32_t value3 = 0;
  int32_t value4 = 0;
};

// A ring that drops its oldest sample when full (one slot stays free).
template <int32_t kSize>
struct PointerRing {
  bool Empty() const { return read == write; }
  void Add(const PointerSample& sample) {
    entries[write] = sample;
    write = (write + 1) % kSize;
    if (write == read) read = (read + 1) % kSize;
  }
  bool Take(PointerSample& out) {
    if (Empty()) return false;
    out = entries[read];
    read = (read + 1) % kSize;
    return true;
  }
  std::array<PointerSample, kSize> entries;
  int32_t write = 0;
  int32_t read = 0;
};

// The client object's pointer record: movement and clicks as the
// application recorded them. The tick consumes one click per tick after the
// world and the interfaces handled it.
struct PointerRecord {
  PointerRing<200> movement;
  PointerRing<50> clicks;
};

// One key event of the interface manager's list of this tick.
struct ReportedKeyEvent {
  uint8_t keyCode = 0;
  uint8_t skip = 0;   // non-zero: not reported
  uint64_t time = 0;  // milliseconds
};

// The camera as the reporter sees it.
class CameraReportSource {
 public:
  virtual ~CameraReportSource() = default;
  virtual bool Changed() = 0;
  virtual void ClearChanged() = 0;
  // The active controller (the first in camera mode 6, else the second) can give its orientation.
  virtual bool ActiveControllerReady() = 0;
  // Angles in 1/16384 turn.
  virtual void Orientation(int32_t& pitch14, int32_t& yaw14) = 0;
};

class InputReportHost {
 public:
  virtual ~InputReportHost() = default;
  virtual int32_t CurrentClientState() = 0;
  virtual Connection* GameConnection() = 0;  // null when none
  virtual uint64_t FrameTime() = 0;
  virtual bool HasWindow() = 0;
  virtual int32_t WindowMode() = 0;  // 1 full screen, 2 windowed, 3 borderless
  virtual bool WindowHasFocus() = 0;
  virtual int32_t RenderWidth() = 0;
  virtual int32_t RenderHeight() = 0;
  virtual uint8_t AntialiasingMode() = 0;
  virtual const std::vector<ReportedKeyEvent>& KeyEvents() = 0;
  virtual CameraReportSource* Camera() = 0;  // null: no camera
  // The graphics-settings block (its format version first); false when there is none.
  virtual bool GraphicsSettingsBlock(std::vector<uint8_t>& block) = 0;
  virtual PointerRecord& Pointer() = 0;
};

// The sampler of the client object's pointer record: batches of type 23,
// clicks of type 98.
class ClientPointerSender final : public MouseTrail {
 public:
  explicit ClientPointerSender(InputReportHost& host) : MouseTrail(nullptr), host(host) {}
  void Flush(Connection* connection) {
    SetConnection(connection);
    Send();
  }
  // The click packet of a sample: x, y clamped to 0..65535 in the byte order
  // 2 3 0 1, then the milliseconds since the last click (0x7FFF when none
  // or that many or more) in two bytes, the top bit for a non-zero code.
  static std::array<uint8_t, 6> ClickPayload(const PointerSample& sample, uint64_t lastClickTime);

  uint64_t lastClickTime = 0;

 protected:
  bool Begin() override;
  void Finish() override;
  const ClientPacketDescriptor& Descriptor() const override;
  int32_t HeaderSize() const override { return 0; }
  bool NextSample(TrailSample& sample) override;
  void SampleWritten(OutgoingPacket&, const TrailSample&) override {}

 private:
  InputReportHost& host;
};

// The sampler of the pointer listeners: batches of type 73 (one extra byte
// per sample), clicks of type 36.
class ListenerPointerSender final : public MouseTrail {
 public:
  explicit ListenerPointerSender(InputReportHost& host) : MouseTrail(nullptr), host(host) {}
  void Flush(Connection* connection) {
    SetConnection(connection);
    Send();
  }
  // The two listeners: record while the game connection's socket is connected.
  bool OnMovement(int32_t x, int32_t y, int32_t value3, int32_t value4);
  bool OnClick(int32_t x, int32_t y, int32_t value3, int32_t value4);
  static std::array<uint8_t, 7> ClickPayload(const PointerSample& sample, uint64_t lastClickTime);

  uint64_t lastClickTime = 0;
  PointerRing<200> movement;
  PointerRing<10> clicks;

 protected:
  bool Begin() override;
  void Finish() override;
  const ClientPacketDescriptor& Descriptor() const override;
  int32_t HeaderSize() const override { return 1; }
  bool NextSample(TrailSample& sample) override;
  void SampleWritten(OutgoingPacket& packet, const TrailSample& sample) override;

 private:
  bool Recording();
  InputReportHost& host;
  PointerSample pendingSample;  // the sample NextSample handed out last
};

// The application passes its client-state changes on to OnStateChange.
class InputStateReporter {
 public:
  static constexpr int32_t kCameraInterval = 20;  // ticks
  static constexpr uint32_t kMaxKeyDelta = 0xFFFFFF;

  explicit InputStateReporter(InputReportHost& host) : host(host), clientSender(host), listenerSender(host) {}

  void Tick();
  void SendWindowStatus();
  void OnStateChange(int32_t oldState, int32_t newState);

  // The packets' payloads, as the tick writes them.
  static std::array<uint8_t, 4> CameraPayload(int32_t pitch14, int32_t yaw14);

  bool focusSent = true;
  uint64_t lastKeyTime = 0;
  int32_t cameraCountdown = 0;
  int32_t lastWindowMode = 2;
  bool settingsSent = true;  // cleared by a graphics-settings change

 private:
  InputReportHost& host;

 public:
  ClientPointerSender clientSender;
  ListenerPointerSender listenerSender;
};

}  // namespace hlx
