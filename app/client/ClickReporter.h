// ClickReporter: collects mouse clicks while the client is connected to a
// game server and turns them, one at a time, into click packets.
//
// Owned by the input recorder. It owns its two rings of click records: the
// pending ring (clicks still to send) and the history ring (clicks the owner
// may take for its own reports). The game connection it reads and sends
// through belongs to the application and is reached through ClickLink.
// Recording and sending both happen on the main thread (the application
// delivers mouse events there), so the rings take no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace hlx {

struct ClickRecord {
  int32_t value = -1;
  float x = 0;
  float y = 0;
  int64_t time = 0;  // steady-clock ms
  int32_t button = 0;
  int32_t state = 0;  // only the lowest bit is reported
};

// The game connection as the reporter sees it.
class ClickLink {
 public:
  virtual ~ClickLink() = default;
  virtual int32_t ConnectionState() = 0;  // 2: connected
  virtual void SendClickPacket(const std::array<uint8_t, 7>& packet) = 0;
};

template <int32_t kSize>
struct ClickRing {
  bool Empty() const { return write == read; }
  void Add(const ClickRecord& record);

  std::array<ClickRecord, kSize> entries;
  int32_t write = 0;
  int32_t read = 0;
};

class ClickReporter {
 public:
  static constexpr int32_t kPendingSize = 10;
  static constexpr int32_t kHistorySize = 200;
  static constexpr int32_t kConnectedState = 2;
  static constexpr int64_t kIdleSendMs = 2000;
  static constexpr int64_t kDelayLimit = 65535;

  using Clock = std::function<int64_t()>;

  ClickReporter(ClickLink& link, Clock clock) : link(link), clock(std::move(clock)) {}

  bool WantsToSend();
  void SendNext();
  bool Enabled() const { return true; }
  std::optional<ClickRecord> TakeHistory();
  // The two listeners: record a click (into the pending or the history ring)
  // while connected; answer whether they recorded it.
  bool RecordPending(float x, float y, int32_t button, int32_t state);
  bool RecordHistory(float x, float y, int32_t button, int32_t state);

  // The click packet of a record sent delay milliseconds after the previous one.
  static std::array<uint8_t, 7> BuildPacket(const ClickRecord& record, int64_t delay);

  int64_t activityTime = 0;     // kept by the owner
  int64_t lastSentTime = 0;     // 0 before the first click is sent
  ClickRing<kPendingSize> pending;
  ClickRing<kHistorySize> history;

 private:
  ClickLink& link;
  Clock clock;
};

}  // namespace hlx
