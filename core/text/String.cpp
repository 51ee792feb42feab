/*
 * Implements the text operations behind the two BasicString variants and PathString. A text is
 * three pointers: its begin, its end at the terminator, and capEnd one past the storage, so an
 * empty text can sit on one shared byte without allocating. StringBase holds no allocator:
 * operations that may replace the storage are handed the allocate and release pair, so a text must
 * be given the same pair throughout its life. Formatting and concatenation are built on the same
 * growing and appending steps.
 */
#include "core/text/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diag/Log.h"
#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocator.h"

namespace hlx {

char gSharedEmptyString[1] = {0};

void* StringBlockAllocate(uint64_t size) { return GlobalBlockAllocate(size).address; }
void StringBlockFree(void* address) { BlockFree(address); }
void* StringHeapAllocate(uint64_t size) { return Allocate(size); }
void StringHeapFree(void* address) { Free(address); }

namespace {

constexpr uint64_t kMinGrowCapacity = 8;
constexpr uint64_t kFormatRetryLimit = 999999;  // largest size retried after a formatter error
constexpr uint64_t kFormatGiveUpLength = 1000000;  // twice the length at which no retry is tried

// Storage for a text, never null: a failed allocation ends the process here
// rather than letting a copy write through a null pointer.
char* AllocateStorage(const StringAllocOps& ops, uint64_t size) {
  void* storage = ops.allocate(size);
  if (storage == nullptr) {
    Log(LogLevel::kError, log_tag::kText, "out of memory for a text");
    std::abort();
  }
  return static_cast<char*>(storage);
}

}  // namespace

// Orders by unsigned byte value, and a text that is a prefix of the other comes first: "ab" is
// below "abc". Only the sign of the result has a meaning.
int CompareStrings(const char* first1, const char* last1, const char* first2, const char* last2) {
  uint64_t n1 = static_cast<uint64_t>(last1 - first1);
  uint64_t n2 = static_cast<uint64_t>(last2 - first2);
  uint64_t common = n1 < n2 ? n1 : n2;
  if (common > 0) {
    int r = std::memcmp(first1, first2, common);
    if (r != 0) return r;
  }
  if (n1 == n2) return 0;
  return n1 < n2 ? -1 : 1;
}

bool StringBase::Equals(const char* text) const {
  uint64_t n = std::strlen(text);
  // The length test comes first so that memcmp stays inside both texts. A text holding a zero byte
  // equals no C string, because strlen stops there.
  return n == Length() && std::memcmp(begin_, text, n) == 0;
}

int StringBase::CompareCString(const char* text) const {
  return CompareStrings(begin_, end_, text, text + std::strlen(text));
}

int64_t StringBase::Find(const char* needle, uint64_t position, uint64_t needleLength) const {
  uint64_t length = Length();
  // Subtracting, after position is known to be in range, avoids the overflow that position +
  // needleLength could have.
  if (position > length || needleLength > length - position) return -1;
  // An empty needle is found at the position itself, even at the very end of the text.
  if (needleLength == 0) return static_cast<int64_t>(position);
  for (uint64_t i = position; i + needleLength <= length; ++i) {
    if (std::memcmp(begin_ + i, needle, needleLength) == 0) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t StringBase::FindFirstOf(const char* set, uint64_t position) const {
  uint64_t length = Length();
  for (uint64_t i = position; i < length; ++i) {
    // strchr also matches the set's terminator, so without the first test a zero byte in the text
    // would count as found.
    if (begin_[i] != 0 && std::strchr(set, begin_[i]) != nullptr) return static_cast<int64_t>(i);
  }
  return -1;
}

// Walks back from last and answers an offset from first. For "ab  " and a set of one space the
// answer is 1; an empty range, or one made up of set characters, gives -1.
int64_t StringBase::FindLastNotOf(const char* first, const char* last, const char* set, uint64_t setLength) {
  for (const char* p = last; p != first;) {
    --p;
    if (setLength == 0 || std::memchr(set, *p, setLength) == nullptr) return p - first;
  }
  return -1;
}

// Removes the characters from index from up to, but not including, to; what follows moves down.
// Erasing 1 to 3 from "abcdef" moves the four bytes of "def" and its terminator and leaves "adef".
void StringBase::EraseTail(uint64_t from, uint64_t to) {
  uint64_t length = Length();
  if (to > length) to = length;
  if (from >= to) return;
  std::memmove(begin_ + from, begin_ + to, length - to + 1);
  end_ -= to - from;
}

// For a text under construction only: the pointers are overwritten without releasing what they
// held, and an empty range leaves them untouched.
void StringBase::InitRange(const char* first, const char* last, const StringAllocOps& ops) {
  uint64_t n = static_cast<uint64_t>(last - first);
  if (n == 0) return;  // stays on the shared empty buffer
  char* storage = AllocateStorage(ops, n + 1);
  std::memcpy(storage, first, n);
  storage[n] = 0;
  begin_ = storage;
  end_ = storage + n;
  capEnd_ = storage + n + 1;
}

// Leaves the text on the shared empty buffer, so it can be used again at once. An owner with an
// inline buffer has to point itself back to it afterwards, as PathString::Free does.
void StringBase::Release(const StringAllocOps& ops, const char* inlineBuffer) {
  if (Owns(inlineBuffer)) ops.release(begin_);
  begin_ = end_ = gSharedEmptyString;
  capEnd_ = gSharedEmptyString + 1;
}

// The capacity must be at least the current length, since the whole text is copied. The old
// storage is released only after the copy.
void StringBase::Reallocate(uint64_t capacity, const StringAllocOps& ops, const char* inlineBuffer) {
  uint64_t length = Length();
  char* storage = AllocateStorage(ops, capacity + 1);
  std::memcpy(storage, begin_, length);
  storage[length] = 0;
  if (Owns(inlineBuffer)) ops.release(begin_);
  begin_ = storage;
  end_ = storage + length;
  capEnd_ = storage + capacity + 1;
}

void StringBase::GrowFor(uint64_t required, const StringAllocOps& ops, const char* inlineBuffer) {
  uint64_t capacity = Capacity();
  if (required <= capacity) return;
  // Doubling keeps the copying low for repeated appends. Pushing single characters onto an empty
  // text takes the capacity through 8, 9, 18 and 36, because at 8 the minimum still applies and
  // the required 9 wins.
  uint64_t doubled = capacity <= kMinGrowCapacity ? kMinGrowCapacity : 2 * capacity;
  Reallocate(required > doubled ? required : doubled, ops, inlineBuffer);
}

void StringBase::Append(const char* first, const char* last, const StringAllocOps& ops, const char* inlineBuffer) {
  uint64_t n = static_cast<uint64_t>(last - first);
  if (n == 0) return;
  uint64_t length = Length();
  if (length + n > Capacity()) {
    // Copy before returning the old storage: the range may lie inside it.
    uint64_t capacity = Capacity();
    uint64_t doubled = capacity <= kMinGrowCapacity ? kMinGrowCapacity : 2 * capacity;
    uint64_t newCapacity = length + n > doubled ? length + n : doubled;
    char* storage = AllocateStorage(ops, newCapacity + 1);
    std::memcpy(storage, begin_, length);
    std::memcpy(storage + length, first, n);
    storage[length + n] = 0;
    if (Owns(inlineBuffer)) ops.release(begin_);
    begin_ = storage;
    end_ = storage + length + n;
    capEnd_ = storage + newCapacity + 1;
    return;
  }
  std::memmove(end_, first, n);
  end_ += n;
  *end_ = 0;
}

void StringBase::PushBack(char c, const StringAllocOps& ops, const char* inlineBuffer) {
  GrowFor(Length() + 1, ops, inlineBuffer);
  *end_++ = c;
  *end_ = 0;
}

void StringBase::Assign(const char* first, const char* last, const StringAllocOps& ops, const char* inlineBuffer) {
  uint64_t n = static_cast<uint64_t>(last - first);
  uint64_t length = Length();
  // A longer text first overwrites the old characters, then appends the rest, which leaves growth
  // and the terminator to Append. Assigning "abcdef" over "xyz" writes "abc" and appends "def".
  if (n > length) {
    if (length > 0) std::memmove(begin_, first, length);
    Append(first + length, last, ops, inlineBuffer);
    return;
  }
  // memmove, because the new text may be a piece of this one.
  if (n > 0) std::memmove(begin_, first, n);
  SetLength(n);
}

// Makes the capacity exactly n. A smaller n cuts the text, a negative one trims the storage to the
// length, and 0 gives the storage back. With five characters in a capacity of 8, -1 leaves a
// capacity of 5 and 3 leaves three characters in four bytes.
void StringBase::ReserveExact(int64_t n, const StringAllocOps& ops) {
  uint64_t length = Length();
  uint64_t want = n < 0 ? length : static_cast<uint64_t>(n);
  if (want < length) SetLength(want);
  if (static_cast<uint64_t>(capEnd_ - begin_) == want + 1) return;
  if (want != 0) {
    Reallocate(want, ops, nullptr);
    return;
  }
  Release(ops, nullptr);
}

void StringBase::Resize(uint64_t n, const StringAllocOps& ops, const char* inlineBuffer) {
  uint64_t length = Length();
  if (n < length) {
    SetLength(n);
    return;
  }
  if (n == length) return;
  GrowFor(n, ops, inlineBuffer);
  // The extra byte is the new terminator: going from 3 to 5 characters clears three bytes.
  std::memset(begin_ + length, 0, n - length + 1);
  end_ = begin_ + n;
}

// Tries the free room first and, if the output is longer, grows to the length that vsnprintf
// reported and formats again. No argument may point into this text, since its terminator is
// overwritten and growing may release its storage.
void StringBase::AppendFormatV(const char* format, va_list args, const StringAllocOps& ops, const char* inlineBuffer) {
  va_list retry;
  // A va_list is used up by one pass, so the copy is kept for the later ones.
  va_copy(retry, args);
  const uint64_t oldLength = Length();
  const bool shared = IsShared();
  // The room counts the terminator: length 3 in a capacity of 8 leaves 6, enough for five
  // characters. On the shared buffer it is 0 with a null target, so this pass only measures.
  uint64_t room = shared ? 0 : static_cast<uint64_t>(capEnd_ - end_);
  int result = std::vsnprintf(shared ? nullptr : end_, room, format, args);
  if (result >= 0 && static_cast<uint64_t>(result) < room) {
    end_ += result;
    va_end(retry);
    return;
  }
  if (!shared) *end_ = 0;  // a cut-off attempt may have overwritten the terminator
  if (result < 0) {
    if (2 * oldLength >= kFormatGiveUpLength) {
      va_end(retry);
      return;
    }
    // A negative result gives no length to grow to, so sizes are guessed: from an empty text 7,
    // 14, 28 and so on, ending with the first one above the retry limit.
    uint64_t size = 2 * oldLength > 7 ? 2 * oldLength : 7;
    for (;;) {
      Resize(size, ops, inlineBuffer);
      room = size - oldLength + 1;
      va_list attempt;
      // Each attempt uses its own copy, which keeps retry unread for the final pass.
      va_copy(attempt, retry);
      result = std::vsnprintf(begin_ + oldLength, room, format, attempt);
      va_end(attempt);
      if (result >= 0 || size > kFormatRetryLimit) break;
      size *= 2;
    }
    if (result < 0) {
      // The formatter keeps failing: leave the text as it was.
      SetLength(oldLength);
      va_end(retry);
      return;
    }
    if (static_cast<uint64_t>(result) < room) {
      // Cuts the zero bytes that Resize added beyond the real output.
      SetLength(oldLength + static_cast<uint64_t>(result));
      va_end(retry);
      return;
    }
  }
  // The output did not fit: make exactly enough room and format again.
  Resize(oldLength + static_cast<uint64_t>(result), ops, inlineBuffer);
  std::vsnprintf(begin_ + oldLength, static_cast<uint64_t>(result) + 1, format, retry);
  va_end(retry);
  end_ = begin_ + oldLength + result;
}

template <class Storage>
BasicString<Storage>::BasicString(const char* text) {
  StringBase::InitRange(text, text + std::strlen(text), Storage::kOps);
}

template <class Storage>
void BasicString<Storage>::AppendCString(const char* text) {
  Append(text, text + std::strlen(text));
}

template <class Storage>
void BasicString<Storage>::AssignCString(const char* text) {
  Assign(text, text + std::strlen(text));
}

template <class Storage>
void BasicString<Storage>::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

template <class Storage>
void BasicString<Storage>::Format(const char* format, ...) {
  // Only the length is reset, so the storage is reused. The old text is gone before the arguments
  // are read, so none of them may point into it.
  SetLength(0);
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// The member templates are defined in this source file, so each storage used elsewhere must be
// instantiated here or its users will not link.
template class BasicString<BlockStringStorage>;
template class BasicString<HeapStringStorage>;

HeapString StringFromFormat(const char* format, ...) {
  HeapString s;
  uint64_t n = std::strlen(format);
  // An output no longer than the format itself then needs one pass; from the shared empty buffer
  // it would be formatted twice.
  if (n > 0) s.Reserve(static_cast<int64_t>(n));
  va_list args;
  va_start(args, format);
  s.AppendFormatV(format, args);
  va_end(args);
  return s;
}

HeapString StringConcat(const char* text, const StringBase& string) {
  uint64_t n = std::strlen(text);
  HeapString s;
  // Reserving the total lets both appends run without another allocation.
  s.Reserve(static_cast<int64_t>(n + string.Length()));
  s.Append(text, text + n);
  s.Append(string.begin(), string.end());
  return s;
}

HeapString StringConcatCString(const StringBase& string, const char* text) {
  uint64_t n = std::strlen(text);
  HeapString s;
  s.Reserve(static_cast<int64_t>(n + string.Length()));
  s.Append(string.begin(), string.end());
  s.Append(text, text + n);
  return s;
}

String MakeImgTag(int32_t iconId) {
  String s;
  // The tag has six fixed characters, so 8 holds a two-digit id; a longer one makes the text grow.
  s.Reserve(8);
  s.Format("<img=%d>", iconId);
  return s;
}

// Writes the digits backwards from the end of the buffer and returns where they start, which is
// usually not the buffer's beginning. count goes in as the buffer size and comes out as the
// length: 255 in base 16 with 8 bytes returns buffer + 5, "FF" and 2. A bad base or a number that
// does not fit gives an empty text and 0; a size of 0 writes nothing, not even a terminator.
const char* FormatInteger(char* buffer, uint32_t& count, int64_t value, int base) {
  const uint32_t size = count;
  count = 0;
  if (size == 0) return buffer;
  char* end = buffer + size - 1;
  *end = 0;
  if (base < 2 || base > 36) return end;
  // Negating as unsigned also covers the smallest int64_t, which has no positive counterpart.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* p = end;
  // The test comes last so that 0 still yields one digit.
  do {
    if (p == buffer) return end;  // does not fit
    int digit = static_cast<int>(magnitude % static_cast<uint64_t>(base));
    *--p = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    magnitude /= static_cast<uint64_t>(base);
  } while (magnitude != 0);
  if (value < 0) {
    if (p == buffer) return end;
    *--p = '-';
  }
  count = static_cast<uint32_t>(end - p);
  return p;
}

void PathString::Free() {
  Release(HeapStringStorage::kOps, inlineAddress_);
  // Release has left the pointers on the shared empty buffer; a PathString returns to its inline
  // array, where one of the kInlineBytes is for the terminator.
  begin_ = end_ = inlineAddress_;
  capEnd_ = inlineAddress_ + kInlineBytes;
  inline_[0] = 0;
}

void PathString::AppendCString(const char* text) { Append(text, text + std::strlen(text)); }

void PathString::Reserve(uint64_t n) {
  // Never shrinks or cuts the text, unlike ReserveExact. Short paths stay in the inline array as
  // long as they fit.
  uint64_t want = n > Length() ? n : Length();
  if (want <= Capacity()) return;
  Reallocate(want, HeapStringStorage::kOps, inlineAddress_);
}

void PathString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args, HeapStringStorage::kOps, inlineAddress_);
  va_end(args);
}

void PathString::Format(const char* format, ...) {
  SetLength(0);
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args, HeapStringStorage::kOps, inlineAddress_);
  va_end(args);
}

}  // namespace hlx
