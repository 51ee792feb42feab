/*
 * Small independent helpers, of which only the pointer list and the tween keep state between
 * calls. The list accepts nothing until Reserve has given it room, and the tween takes the time
 * from its caller, reading no clock.
 */
#include "core/containers/SmallContainers.h"

#include "core/memory/Allocator.h"

#include <cctype>
#include <ctime>

namespace hlx {

UniquePointerList::~UniquePointerList() { Free(begin_); }

bool UniquePointerList::Reserve(uint64_t capacity) {
  // Allocating before freeing leaves the list as it was on failure; on success the old entries are
  // dropped, not copied.
  void** fresh = capacity != 0 ? static_cast<void**>(Allocate(capacity * sizeof(void*))) : nullptr;
  if (capacity != 0 && fresh == nullptr) return false;
  Free(begin_);
  begin_ = end_ = fresh;
  capacityEnd_ = fresh + capacity;
  return true;
}

void AddUnique(UniquePointerList& list, void* pointer) {
  if (pointer == nullptr || list.end_ == list.capacityEnd_) return;
  for (void** p = list.begin_; p != list.end_; ++p) {
    if (*p == pointer) return;
  }
  *list.end_++ = pointer;
}

double FloatTween::Fraction(uint64_t now) const {
  // Testing the end first keeps a zero-length span away from the division.
  if (now >= endTime) return 1.0;
  if (now < startTime) return 0.0;
  return static_cast<double>(now - startTime) / static_cast<double>(endTime - startTime);
}

float FloatTween::Value(uint64_t now) const {
  if (now >= endTime) return target;
  if (now < startTime) return startValue;
  return static_cast<float>(startValue + (target - startValue) * Fraction(now));
}

void FloatTween::SetTarget(const float& newTarget, uint64_t duration, uint64_t now) {
  // Value still reads the old span, so it must run before the fields change: retargeting halfway
  // from 0 to 10 starts the new span at 5.
  startValue = Value(now);
  startTime = now;
  target = newTarget;
  endTime = now + duration;
}

Coord::Unpacked Coord::Unpack(int32_t packed) {
  if (packed == kNone) return {-1, 0, 0};
  const auto c = static_cast<uint32_t>(packed);
  // For example, 0x10008003 unpacks to level 1, y 2, x 3.
  return {static_cast<int32_t>((c >> 28) & 3), static_cast<int32_t>((c >> 14) & 0x3fff), static_cast<int32_t>(c & 0x3fff)};
}

bool Int3Less(const Int3& x, const Int3& y) {
  if (x.a != y.a) return x.a < y.a;
  // As unsigned, -1 sorts after every other value.
  const auto xb = static_cast<uint32_t>(x.b);
  const auto yb = static_cast<uint32_t>(y.b);
  if (xb != yb) return xb < yb;
  return static_cast<uint32_t>(x.c) < static_cast<uint32_t>(y.c);
}

int CompareNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin, const char* secondEnd) {
  const char* a = firstBegin;
  const char* b = secondBegin;
  for (; a != firstEnd && b != secondEnd; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a == firstEnd && b == secondEnd) return 0;
  // A proper prefix sorts first: "ab" against "ABC" gives -1.
  return a == firstEnd ? -1 : 1;
}

void FormatLocalTime(String& result, int64_t time, const String& format) {
  const auto seconds = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    result.Clear();
    return;
  }
  char text[256];
  // Text that does not fit yields length 0, and so an empty result.
  const size_t length = std::strftime(text, sizeof(text), format.CStr(), &local);
  // Written over the result's own storage, which grows only when too small.
  result.Assign(text, text + length);
}

}  // namespace hlx
