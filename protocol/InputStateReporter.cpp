/*
 * Compares the host's current input and window state with what was last reported and queues a
 * packet for each difference. Tick drives everything once the client is in the game and connected;
 * its steps are independent, so one that gets no packet does not stop the next. The two pointer
 * senders supply the hooks of MouseTrail, which does the batching, and each adds its own click
 * packet in Finish. The last-sent values are kept in members, and most later decisions and time
 * differences depend on them.
 */
#include "protocol/InputStateReporter.h"

#include <algorithm>

#include "net/Connection.h"
#include "net/Socket.h"
#include "protocol/PacketTables.h"

namespace hlx {

namespace {

constexpr int32_t kInGame = 30;
constexpr uint64_t kIdleBatchMs = 2000;
constexpr int32_t kCameraPacket = 2;
constexpr int32_t kWindowStatusPacket = 9;
constexpr int32_t kPointerBatchPacket = 23;
constexpr int32_t kKeyEventsPacket = 24;
constexpr int32_t kListenerClickPacket = 36;
constexpr int32_t kFocusPacket = 40;
constexpr int32_t kListenerBatchPacket = 73;
constexpr int32_t kGraphicsSettingsPacket = 79;
constexpr int32_t kClickPacket = 98;

bool Connected(Connection* connection) { return connection != nullptr && connection->IsConnected(); }

// Written as a negated comparison so that NaN also gives 0. The bounds come before the cast
// because converting an out-of-range float is undefined; 70000 gives 65535 and 12.9 gives 12.
uint32_t Clamp16(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 65535.0f) return 65535;
  return static_cast<uint32_t>(value);
}

// Queues a packet of the game pool with the given payload; false when none could be had.
template <size_t N>
bool QueueFixed(Connection& connection, int32_t opcode, const std::array<uint8_t, N>& payload) {
  PacketHandle packet = OutgoingPacketPool::Acquire(ClientPacket(opcode), connection.CipherOut());
  // Callers that keep a last-sent time rely on this result to leave it alone when nothing was
  // queued.
  if (!packet) return false;
  packet->buffer.WriteBytes(payload.data(), payload.size());
  connection.QueuePacket(packet);
  return true;
}

// A waiting click makes the batch due at once. Otherwise more than 2000 ms must have passed: with
// a last time of 10000, 12000 is not due and 12001 is. A clock that went back wraps to a huge
// difference and counts as due.
bool DueBatch(bool clicksWaiting, uint64_t now, uint64_t lastSampleTime) {
  return clicksWaiting || now - lastSampleTime > kIdleBatchMs;
}

}  // namespace

// --- ClientPointerSender ----------------------------------------------------

std::array<uint8_t, 6> ClientPointerSender::ClickPayload(const PointerSample& sample, uint64_t lastClickTime) {
  const uint32_t x = Clamp16(sample.x);
  const uint32_t y = Clamp16(sample.y);
  // The difference is taken without sign: a clock that went back also gives the maximum.
  const uint64_t difference = sample.time - lastClickTime;
  // The cap keeps the time to 15 bits, leaving the top bit free for the code flag. A click at 1250
  // after one at 1000 gives 250, sent as 122 (250 + 128, low byte) and then 0, or 0x80 with a
  // non-zero code.
  const uint32_t t = lastClickTime == 0 || difference >= 0x7FFF ? 0x7FFF : static_cast<uint32_t>(difference);
  return {static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
          static_cast<uint8_t>((t & 0xFF) + 128), static_cast<uint8_t>((t >> 8) | (sample.code != 0 ? 0x80 : 0))};
}

bool ClientPointerSender::Begin() {
  const PointerRecord& record = host.Pointer();
  return DueBatch(!record.clicks.Empty(), host.FrameTime(), lastTime);
}

void ClientPointerSender::Finish() {
  PointerRing<50>& clicks = host.Pointer().clicks;
  Connection* connection = TrailConnection();
  if (clicks.Empty() || connection == nullptr) return;
  // The read index stays: the tick consumes the click after the world and interfaces handled it.
  const PointerSample& click = clicks.entries[clicks.read];
  // The time moves only when the packet was queued, so the next difference counts from the last
  // click actually reported. The host must consume the click before the next flush, or the same
  // entry is sent again with a difference of 0.
  if (QueueFixed(*connection, kClickPacket, ClickPayload(click, lastClickTime))) lastClickTime = click.time;
}

const ClientPacketDescriptor& ClientPointerSender::Descriptor() const { return ClientPacket(kPointerBatchPacket); }

bool ClientPointerSender::NextSample(TrailSample& sample) {
  PointerSample taken;
  // Take removes the sample from the host's ring, so each movement is handed out once.
  if (!host.Pointer().movement.Take(taken)) return false;
  sample = {taken.x, taken.y, taken.time};
  return true;
}

// --- ListenerPointerSender --------------------------------------------------

std::array<uint8_t, 7> ListenerPointerSender::ClickPayload(const PointerSample& sample, uint64_t lastClickTime) {
  const uint64_t difference = sample.time - lastClickTime;
  // No flag shares this field, so all 16 bits hold the time; 0xFFFF stands for no earlier click or
  // a longer gap.
  const uint32_t ms = lastClickTime == 0 || difference >= 65536 ? 0xFFFF : static_cast<uint32_t>(difference);
  const uint32_t x = Clamp16(sample.x);
  const uint32_t y = Clamp16(sample.y);
  // The first byte packs two values: value3 = 1 and value4 = 1 give 3 + 128 = 131. The other
  // fields go high byte first, unlike the low-first coordinates of the other sender's click.
  return {static_cast<uint8_t>(((sample.value3 * 2) | (sample.value4 & 1)) + 128),
          static_cast<uint8_t>(ms >> 8),
          static_cast<uint8_t>(ms),
          static_cast<uint8_t>(y >> 8),
          static_cast<uint8_t>(y),
          static_cast<uint8_t>(x >> 8),
          static_cast<uint8_t>(x)};
}

bool ListenerPointerSender::Recording() {
  Connection* connection = host.GameConnection();
  return connection != nullptr && connection->GetSocket() && connection->GetSocket()->State() == Socket::kConnected;
}

bool ListenerPointerSender::OnMovement(int32_t x, int32_t y, int32_t value3, int32_t value4) {
  if (!Recording()) return false;
  movement.Add({-1, static_cast<float>(x), static_cast<float>(y), host.FrameTime(), value3, value4});
  return true;
}

bool ListenerPointerSender::OnClick(int32_t x, int32_t y, int32_t value3, int32_t value4) {
  if (!Recording()) return false;
  // The ring holds nine waiting clicks; a tenth pushes out the oldest.
  clicks.Add({0, static_cast<float>(x), static_cast<float>(y), host.FrameTime(), value3, value4});
  return true;
}

bool ListenerPointerSender::Begin() { return DueBatch(!clicks.Empty(), host.FrameTime(), lastTime); }

void ListenerPointerSender::Finish() {
  Connection* connection = TrailConnection();
  if (clicks.Empty() || connection == nullptr) return;
  const PointerSample& click = clicks.entries[clicks.read];
  // On failure the click stays first in the ring and is tried again at a later flush.
  if (!QueueFixed(*connection, kListenerClickPacket, ClickPayload(click, lastClickTime))) return;
  lastClickTime = click.time;
  // This sender owns its ring and consumes the click itself. The modulus must match the size given
  // to PointerRing for clicks.
  clicks.read = (clicks.read + 1) % 10;
}

const ClientPacketDescriptor& ListenerPointerSender::Descriptor() const { return ClientPacket(kListenerBatchPacket); }

bool ListenerPointerSender::NextSample(TrailSample& sample) {
  // TrailSample has no room for value4, so the whole sample is kept for SampleWritten, which must
  // run before the next one is taken.
  if (!movement.Take(pendingSample)) return false;
  sample = {pendingSample.x, pendingSample.y, pendingSample.time};
  return true;
}

void ListenerPointerSender::SampleWritten(OutgoingPacket& packet, const TrailSample&) {
  packet.buffer.WriteUInt8(static_cast<uint32_t>(pendingSample.value4) & 0xFF);
}

// --- InputStateReporter -----------------------------------------------------

std::array<uint8_t, 4> InputStateReporter::CameraPayload(int32_t pitch14, int32_t yaw14) {
  // Dividing by 8 turns 16384 steps per turn into 2048. The yaw runs backwards from an offset and
  // wraps: 0 gives 1024, 4096 gives 512, and 16384 gives 1024 again.
  const uint32_t yaw = static_cast<uint32_t>(3072 - yaw14 / 8) & 2047;
  // Pitch is not wrapped to a turn; a negative angle keeps its two's complement form, so -8
  // becomes 0xFFFF.
  const uint32_t pitch = static_cast<uint32_t>(pitch14 / 8) & 0xFFFF;
  return {static_cast<uint8_t>(yaw >> 8), static_cast<uint8_t>(yaw), static_cast<uint8_t>(pitch),
          static_cast<uint8_t>(pitch >> 8)};
}

void InputStateReporter::OnStateChange(int32_t, int32_t newState) {
  if (newState == kInGame) SendWindowStatus();
}

void InputStateReporter::SendWindowStatus() {
  Connection* connection = host.GameConnection();
  if (!Connected(connection)) return;
  // Set only after the connection check, so a mode change seen while disconnected still differs
  // later and Tick reports it. Without a window the mode counts as 2.
  lastWindowMode = host.HasWindow() ? host.WindowMode() : 2;
  const uint32_t width = static_cast<uint32_t>(host.RenderWidth());
  const uint32_t height = static_cast<uint32_t>(host.RenderHeight());
  QueueFixed(*connection, kWindowStatusPacket,
             std::array<uint8_t, 6>{static_cast<uint8_t>(lastWindowMode), static_cast<uint8_t>(width >> 8),
                                    static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
                                    static_cast<uint8_t>(height), host.AntialiasingMode()});
}

void InputStateReporter::Tick() {
  // 1. Only in the game, on a connected game connection.
  Connection* connection = host.GameConnection();
  if (host.CurrentClientState() != kInGame || !Connected(connection)) return;

  // 2. The two pointer batches, each with at most one click.
  clientSender.Flush(connection);
  listenerSender.Flush(connection);

  // 3. The key events of this tick that are not skipped, with their spacing.
  const std::vector<ReportedKeyEvent>& keys = host.KeyEvents();
  // The size goes out before the entries, so the events are counted first. This test and the skip
  // in the loop below must agree.
  const auto count = std::count_if(keys.begin(), keys.end(), [](const ReportedKeyEvent& k) { return k.skip == 0; });
  if (count > 0) {
    PacketHandle packet = OutgoingPacketPool::Acquire(ClientPacket(kKeyEventsPacket), connection->CipherOut());
    if (packet) {
      ByteBuffer& out = packet->buffer;
      // Each entry takes four bytes: one for the key code and three for the time. Three events
      // give 12.
      out.WriteUInt16(static_cast<uint32_t>(4 * count));
      for (const ReportedKeyEvent& key : keys) {
        if (key.skip != 0) continue;
        // Skipped keys do not move lastKeyTime, so their time is part of the next reported key's
        // difference.
        const uint64_t delta = key.time - lastKeyTime;
        out.WriteUInt8(key.keyCode);
        // Three bytes hold the difference: 70000 ms is sent as 1 and then 4464. A key time before
        // the last one wraps and is capped too.
        const uint32_t capped = delta > kMaxKeyDelta ? kMaxKeyDelta : static_cast<uint32_t>(delta);
        out.WriteUInt8(capped >> 16);
        out.WriteUInt16(capped & 0xFFFF);
        lastKeyTime = key.time;
      }
      connection->QueuePacket(packet);
    }
  }

  // 4. The camera, at most once per 20 ticks.
  if (CameraReportSource* camera = host.Camera()) {
    const bool changed = camera->Changed();
    bool report = changed;
    if (cameraCountdown > 0) {
      --cameraCountdown;
      // A report on tick 100 sets the countdown to 20; ticks 101 to 119 stay silent and tick 120
      // may report again. The changed flag stays set meanwhile, so a move during the wait is not
      // lost.
      report = changed && cameraCountdown == 0;
    }
    // If the controller is not ready, neither the flag nor the countdown is reset, and the next
    // tick tries again.
    if (report && camera->ActiveControllerReady()) {
      cameraCountdown = kCameraInterval;
      camera->ClearChanged();
      int32_t pitch14 = 0;
      int32_t yaw14 = 0;
      camera->Orientation(pitch14, yaw14);
      QueueFixed(*connection, kCameraPacket, CameraPayload(pitch14, yaw14));
    }
  }

  // 5. The keyboard focus, when it changed.
  const bool focus = host.HasWindow() && host.WindowHasFocus();
  // focusSent starts as true, so a window without focus is reported on the first tick that gets
  // here.
  if (focus != focusSent) {
    focusSent = focus;
    QueueFixed(*connection, kFocusPacket, std::array<uint8_t, 1>{static_cast<uint8_t>(focus ? 1 : 0)});
  }

  // 6. The window mode, when it changed.
  if (host.HasWindow() && host.WindowMode() != lastWindowMode) SendWindowStatus();

  // 7. The graphics settings after a change.
  if (!settingsSent) {
    std::vector<uint8_t> block;
    // The length is sent in a single byte, hence the limit of 255.
    if (host.GraphicsSettingsBlock(block) && block.size() <= 255) {
      PacketHandle packet =
          OutgoingPacketPool::Acquire(ClientPacket(kGraphicsSettingsPacket), connection->CipherOut());
      if (packet) {
        packet->buffer.WriteUInt8(static_cast<uint32_t>(block.size()));
        packet->buffer.WriteBytes(block.data(), block.size());
        connection->QueuePacket(packet);
      }
    }
    // Set even when there was no block to send, so the host is not asked again every tick until
    // another change clears the flag.
    settingsSent = true;
  }
}

}  // namespace hlx
