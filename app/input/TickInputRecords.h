// TickInputRecords: the client object's tick-paced input records - the
// 50-entry input event queue (read and write positions only) and the input
// state as it stood at the end of the previous tick.
//
// The game tick advances the queue's read position by one entry per tick
// and then takes the snapshot: the keyboard's held-key table with its
// modifier bits and held-key count becomes the previous state. Readers
// compare the keyboard's live flags with the previous state to see which
// keys went down or up between two ticks, independent of how many frames
// ran in between.
//
// Owned by the client object; main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/input/KeyCodes.h"

namespace hlx {

class ClientKeyboardState;

struct TickInputState {
  std::array<uint8_t, kGameKeyCodeCount> keys{};  // held flags by game key code
  int32_t modifiers = 0;                          // modifier bits (1 Shift, 2 Alt, 4 Ctrl, 8 GUI)
  int32_t keysHeld = 0;
};

class TickInputRecords {
 public:
  static constexpr uint32_t kQueueSize = 50;

  // Adds an entry at the write position; a full queue drops its oldest
  // entry, so it holds at most 49.
  void Post();
  // Advances the read position by one, wrapping from 49 to 0, unless empty.
  void AdvanceQueue();
  bool QueueEmpty() const { return readPosition == writePosition; }
  uint32_t QueueCount() const;

  // The keyboard's state now as a record of the snapshot's shape.
  static TickInputState Current(const ClientKeyboardState& keyboard);
  // The current state becomes the previous one.
  void Snapshot(const ClientKeyboardState& keyboard) { previous = Current(keyboard); }

  // Whether the key was held at the last snapshot.
  bool HeldLastTick(int32_t gameKey) const {
    return gameKey > 0 && gameKey < kGameKeyCodeCount && previous.keys[gameKey] != 0;
  }

  uint32_t readPosition = 0;
  uint32_t writePosition = 0;
  TickInputState previous;
};

}  // namespace hlx
