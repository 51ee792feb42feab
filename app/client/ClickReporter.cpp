/*
 * Collects clicks in two fixed rings while connected and packs pending ones into seven-byte
 * packets. The owner asks WantsToSend, then calls SendNext, which sends the oldest pending click
 * and frees its slot. The history ring is filled and drained independently.
 */
#include "app/client/ClickReporter.h"

#include <cmath>

namespace hlx {

// Equal indexes mean empty, so one slot stays unused: the pending ring holds at most 9 clicks.
// Adding to a full ring drops the oldest.
template <int32_t kSize>
void ClickRing<kSize>::Add(const ClickRecord& record) {
  entries[static_cast<size_t>(write)] = record;
  write = write + 1 == kSize ? 0 : write + 1;
  if (write == read) read = read + 1 == kSize ? 0 : read + 1;
  if (write == 0 && read == 0) read = 1;
}

template struct ClickRing<ClickReporter::kPendingSize>;
template struct ClickRing<ClickReporter::kHistorySize>;

namespace {

// Toward zero, then into 0..65535 (NaN counts as 0).
uint32_t ClampCoordinate(float value) {
  if (!(value > 0)) return 0;
  if (value >= 65535.0f) return 65535;
  return static_cast<uint32_t>(value);
}

}  // namespace

// Also true after more than 2000 ms without activity, even with nothing pending; SendNext then
// returns without sending.
bool ClickReporter::WantsToSend() { return !pending.Empty() || clock() - activityTime > kIdleSendMs; }

std::array<uint8_t, 7> ClickReporter::BuildPacket(const ClickRecord& record, int64_t delay) {
  const uint32_t x = ClampCoordinate(record.x);
  const uint32_t y = ClampCoordinate(record.y);
  // y takes the high half: x 300 and y 200 give the bytes 0, 200, 1, 44.
  const uint32_t position = (y << 16) | x;
  // Button 1 with state 1 gives 2 + 1 + 128 = 131.
  const uint32_t first = static_cast<uint32_t>(record.button * 2 + (record.state & 1) + 128);
  const uint16_t wait = static_cast<uint16_t>(delay);
  return {static_cast<uint8_t>(first),           static_cast<uint8_t>(wait >> 8),
          static_cast<uint8_t>(wait),            static_cast<uint8_t>(position >> 24),
          static_cast<uint8_t>(position >> 16), static_cast<uint8_t>(position >> 8),
          static_cast<uint8_t>(position)};
}

void ClickReporter::SendNext() {
  if (pending.Empty()) return;
  // This refers into the ring, so the read index moves on only after the packet is built.
  const ClickRecord& record = pending.entries[static_cast<size_t>(pending.read)];
  // The first click has no predecessor and reports the limit, 65535.
  int64_t delay = kDelayLimit;
  if (lastSentTime != 0) {
    delay = record.time - lastSentTime;
    if (delay > kDelayLimit) delay = kDelayLimit;
    if (delay < 0) delay = 0;
  }
  lastSentTime = record.time;
  link.SendClickPacket(BuildPacket(record, delay));
  if (!pending.Empty()) pending.read = pending.read + 1 == kPendingSize ? 0 : pending.read + 1;
}

std::optional<ClickRecord> ClickReporter::TakeHistory() {
  if (history.Empty()) return std::nullopt;
  ClickRecord record = history.entries[static_cast<size_t>(history.read)];
  history.read = history.read + 1 == kHistorySize ? 0 : history.read + 1;
  return record;
}

bool ClickReporter::RecordPending(float x, float y, int32_t button, int32_t state) {
  if (link.ConnectionState() != kConnectedState) return false;
  pending.Add(ClickRecord{0, x, y, clock(), button, state});
  return true;
}

bool ClickReporter::RecordHistory(float x, float y, int32_t button, int32_t state) {
  if (link.ConnectionState() != kConnectedState) return false;
  history.Add(ClickRecord{-1, x, y, clock(), button, state});
  return true;
}

}  // namespace hlx
