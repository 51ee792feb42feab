// Small containers and helpers shared by many subsystems: the bounded
// unique-pointer list, the linear float tween,
// the packed world coordinate, and ordering, validity and comparison helpers.
//
// None of these is locked; each belongs to one owner and follows its locking.
// UniquePointerList owns only its pointer storage, never the pointees.
#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace hlx {

// A list of distinct pointers whose capacity the owner reserves; it never grows.
class UniquePointerList {
 public:
  UniquePointerList() = default;
  UniquePointerList(const UniquePointerList&) = delete;
  UniquePointerList& operator=(const UniquePointerList&) = delete;
  ~UniquePointerList();

  // Replaces the storage with room for `capacity` pointers, empty.
  bool Reserve(uint64_t capacity);

  uint64_t size() const { return static_cast<uint64_t>(end_ - begin_); }
  uint64_t capacity() const { return static_cast<uint64_t>(capacityEnd_ - begin_); }
  void* const* begin() const { return begin_; }
  void* const* end() const { return end_; }

 private:
  friend void AddUnique(UniquePointerList& list, void* pointer);
  void** begin_ = nullptr;
  void** end_ = nullptr;
  void** capacityEnd_ = nullptr;
};

// Appends `pointer` unless it is null, already listed, or the list is full.
void AddUnique(UniquePointerList& list, void* pointer);

// A float moving linearly from a start value to a target over a time span
// (milliseconds).
struct FloatTween {
  uint64_t startTime = 0;
  float startValue = 0.0f;
  uint64_t endTime = 0;
  float target = 0.0f;

  // The fraction of the span passed at `now`, from 0 to 1.
  double Fraction(uint64_t now) const;
  float Value(uint64_t now) const;
  // Starts a new span from the value at `now` towards `newTarget`.
  void SetTarget(const float& newTarget, uint64_t duration, uint64_t now);
};

// A packed world coordinate: x in bits 0-13, y in bits 14-27, level in bits
// 28-29; -1 means none.
struct Coord {
  struct Unpacked {
    int32_t level;
    int32_t y;
    int32_t x;
  };
  static constexpr int32_t kNone = -1;
  static Unpacked Unpack(int32_t packed);
};

struct Int3 {
  int32_t a;
  int32_t b;
  int32_t c;
};
// Lexicographic: the first values as signed, the second and third as unsigned.
bool Int3Less(const Int3& x, const Int3& y);

// A resource handle is valid when it names a target, a sub-index and a key
// (-1 meaning none for the last two).
template <typename Handle>
bool IsHandleValid(const Handle& handle) {
  return handle.target != nullptr && handle.subIndex != -1 && handle.key != -1;
}

// Compares two byte ranges after lower-casing each byte; -1, 0 or 1.
int CompareNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin, const char* secondEnd);

// The local time of `time` (seconds since the epoch) written with strftime's
// `format` (at most 255 bytes of text); empty when the time cannot be
// converted. The text is written over the result's, in its storage when
// it has room.
void FormatLocalTime(String& result, int64_t time, const String& format);

}  // namespace hlx
