// ChangeLogView: the record of recent game-state changes as the interface
// tree pass reads it for the change-log hooks -- six rings of the last 64
// changed ids (each with the count of ids ever written), eleven stamp slots
// that take the global stamp when their kind of state changes, the global
// stamp itself (advanced every game tick) and the hold flag (set while a
// server packet waits to be offered again, when the hooks must not run).
//
// The protocol layer owns the record; the application hands the manager a
// view of it. Read only, main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class ChangeLogView {
 public:
  static constexpr int32_t kRingCount = 6;
  static constexpr int32_t kRingSize = 64;
  static constexpr int32_t kSlotCount = 11;

  virtual ~ChangeLogView() = default;
  virtual bool Held() const = 0;
  virtual uint32_t GlobalStamp() const = 0;
  // Ids ever written to the ring (the newest at counter - 1 modulo 64).
  virtual uint32_t RingCounter(int32_t ring) const = 0;
  virtual int32_t RingId(int32_t ring, uint32_t position) const = 0;
  virtual uint32_t SlotStamp(int32_t slot) const = 0;
};

}  // namespace hlx
