// Small containers and helpers shared by many subsystems: the bounded
// unique-pointer list, the set of prepared toggles, the linear float tween,
// the packed world coordinate, and ordering, validity and comparison helpers.
//
// None of these is locked; each belongs to one owner and follows its locking.
// UniquePointerList owns only its pointer storage, never the pointees;
// ToggleSet does not own its entries.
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

// One entry of a ToggleSet; the subsystems that own a toggle fill these in.
class Toggle {
 public:
  virtual ~Toggle() = default;
  // Makes the toggle ready; answers whether it can be on.
  virtual bool Prepare() { return true; }
  virtual bool IsAvailable() { return true; }
};

// 99 toggles, each enabled, allowed (by the owner), effective (enabled and
// allowed) and prepared (its entry was prepared once). Ids of 99 and above
// have no entry and are ignored.
class ToggleSet {
 public:
  static constexpr uint32_t kToggleCount = 99;

  struct Bits {
    uint64_t words[2] = {0, 0};
    bool Test(uint32_t n) const { return (words[n / 64] >> (n % 64)) & 1u; }
    void Set(uint32_t n) { words[n / 64] |= uint64_t{1} << (n % 64); }
    void Clear(uint32_t n) { words[n / 64] &= ~(uint64_t{1} << (n % 64)); }
  };

  // A prepared toggle is enabled at once; otherwise an available entry is
  // prepared first and enabled only if it can be on. An unavailable (or
  // missing) entry changes nothing.
  void Enable(uint8_t id);
  void Disable(uint8_t id);
  void SetAllowed(uint8_t id, bool allowed);
  void SetEntry(uint8_t id, Toggle* entry);

  const Bits& enabled() const { return enabled_; }
  const Bits& allowed() const { return allowed_; }
  const Bits& effective() const { return effective_; }
  const Bits& prepared() const { return prepared_; }

 private:
  void UpdateEffective();

  Bits enabled_;
  Bits allowed_;
  Bits effective_;
  Bits prepared_;
  Toggle* entries_[kToggleCount] = {};
};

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
// converted.
void FormatLocalTime(String& result, int64_t time, const String& format);

}  // namespace hlx
