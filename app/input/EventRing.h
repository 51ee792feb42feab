// EventRing: the fixed ring of input records that the client's input records
// keep and their readers drain.
//
// N slots, a tail (next to read) and a head (next to write). A write that
// catches up with the tail drops the oldest record, so the ring holds at most
// N - 1 records. The ring owns its records by value; main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace hlx {

template <class Record, uint32_t N>
class EventRing {
 public:
  void Write(const Record& record) {
    records_[head_] = record;
    head_ = Next(head_);
    if (head_ == tail_) tail_ = Next(tail_);
  }
  // Takes the oldest record; false when the ring is empty.
  bool Read(Record& out) {
    if (tail_ == head_) return false;
    out = records_[tail_];
    tail_ = Next(tail_);
    return true;
  }
  uint32_t Count() const { return head_ >= tail_ ? head_ - tail_ : N - tail_ + head_; }
  bool IsEmpty() const { return head_ == tail_; }
  void Clear() { tail_ = head_; }
  static constexpr uint32_t Capacity() { return N; }

 private:
  static uint32_t Next(uint32_t index) { return index + 1 == N ? 0 : index + 1; }

  std::array<Record, N> records_{};
  uint32_t tail_ = 0;  // next record to read
  uint32_t head_ = 0;  // next slot to write
};

}  // namespace hlx
