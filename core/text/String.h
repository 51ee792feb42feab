// String, HeapString and PathString: the client's growable UTF-8 text types.
//
// All three hold three pointers (begin, end, capacity end); the byte at end is
// always 0 and lengths, not terminators, count, so a text may hold zero bytes.
// They differ only in where their storage comes from:
//   String      shared block-pool storage; decoders and most game code use it.
//   HeapString  Allocate/Free storage; web requests, login and the console.
//   PathString  a 256-byte buffer inside the object (255 characters and the
//               terminator), growing onto the heap beyond that.
// A string owns its storage and returns it when destroyed. Every empty
// String/HeapString points at one shared static byte holding 0, which is
// never written and never returned, so empty strings cost no allocation and
// may be held by any thread. A string belongs to one thread at a time.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace hlx {

// The allocation pair a string variant uses.
struct StringAllocOps {
  void* (*allocate)(uint64_t size);
  void (*release)(void* address);
};

// Block-pool storage comes from the shared block pools: strings are made on
// workers and dropped on the main thread, and a block of a thread's own pools
// may only be freed on that thread. BlockFree accepts any block.
void* StringBlockAllocate(uint64_t size);
void StringBlockFree(void* address);
void* StringHeapAllocate(uint64_t size);
void StringHeapFree(void* address);

struct BlockStringStorage {
  static constexpr StringAllocOps kOps{&StringBlockAllocate, &StringBlockFree};
};
struct HeapStringStorage {
  static constexpr StringAllocOps kOps{&StringHeapAllocate, &StringHeapFree};
};

// The shared terminator of every empty string; only ever read.
extern char gSharedEmptyString[1];

// Compares the common length with memcmp; a non-zero result is returned as
// it is; otherwise the shorter text is smaller (-1 or 1); equal texts give 0.
int CompareStrings(const char* first1, const char* last1, const char* first2, const char* last2);

// Reading operations shared by every variant, and the growth machinery the
// variants drive with their own allocation pair.
class StringBase {
 public:
  StringBase(const StringBase&) = delete;
  StringBase& operator=(const StringBase&) = delete;

  const char* Data() const { return begin_; }
  char* MutableData() { return begin_; }
  const char* CStr() const { return begin_; }
  uint64_t Length() const { return static_cast<uint64_t>(end_ - begin_); }
  uint64_t Capacity() const { return static_cast<uint64_t>(capEnd_ - begin_) - 1; }
  bool IsEmpty() const { return end_ == begin_; }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  char operator[](uint64_t index) const { return begin_[index]; }
  std::string_view View() const { return std::string_view(begin_, Length()); }

  // True when the lengths are equal and the bytes match.
  bool Equals(const char* text) const;
  int CompareCString(const char* text) const;
  // Index of the first occurrence of the needle at or after position, or -1.
  int64_t Find(const char* needle, uint64_t position, uint64_t needleLength) const;
  // Index of the first character at or after position found in the set, or -1.
  int64_t FindFirstOf(const char* set, uint64_t position) const;
  // Over [first, last): index of the last character not in the set, or -1.
  static int64_t FindLastNotOf(const char* first, const char* last, const char* set, uint64_t setLength);

  // Removes [from, to) by moving the rest, with its terminator, down.
  void EraseTail(uint64_t from, uint64_t to);

  friend bool operator==(const StringBase& a, const StringBase& b) {
    return a.Length() == b.Length() && a.View() == b.View();
  }

 protected:
  StringBase() : begin_(gSharedEmptyString), end_(gSharedEmptyString), capEnd_(gSharedEmptyString + 1) {}
  StringBase(char* inlineBuffer, uint64_t inlineSize)
      : begin_(inlineBuffer), end_(inlineBuffer), capEnd_(inlineBuffer + inlineSize) {
    inlineBuffer[0] = 0;
  }
  ~StringBase() = default;

  bool IsShared() const { return begin_ == gSharedEmptyString; }
  // Storage that may be returned: more than one byte and not the given inline buffer.
  bool Owns(const char* inlineBuffer) const {
    return begin_ != nullptr && capEnd_ - begin_ > 1 && begin_ != inlineBuffer;
  }

  void InitRange(const char* first, const char* last, const StringAllocOps& ops);
  void Release(const StringAllocOps& ops, const char* inlineBuffer);
  void Append(const char* first, const char* last, const StringAllocOps& ops, const char* inlineBuffer);
  void PushBack(char c, const StringAllocOps& ops, const char* inlineBuffer);
  void Assign(const char* first, const char* last, const StringAllocOps& ops, const char* inlineBuffer);
  void ReserveExact(int64_t n, const StringAllocOps& ops);
  void Resize(uint64_t n, const StringAllocOps& ops, const char* inlineBuffer);
  void AppendFormatV(const char* format, va_list args, const StringAllocOps& ops, const char* inlineBuffer);
  // Moves the text into new storage of `capacity` characters plus the terminator.
  void Reallocate(uint64_t capacity, const StringAllocOps& ops, const char* inlineBuffer);
  // Growth rule: max(required, 8 when the capacity is 8 or less, else twice it).
  void GrowFor(uint64_t required, const StringAllocOps& ops, const char* inlineBuffer);
  void SetLength(uint64_t n) {
    end_ = begin_ + n;
    if (!IsShared()) *end_ = 0;
  }

  char* begin_;   // first character
  char* end_;     // one past the last character; always holds 0
  char* capEnd_;  // one past the last allocated byte
};

template <class Storage>
class BasicString : public StringBase {
 public:
  BasicString() = default;
  BasicString(const char* first, const char* last) { StringBase::InitRange(first, last, Storage::kOps); }
  BasicString(const char* data, uint64_t length) { StringBase::InitRange(data, data + length, Storage::kOps); }
  explicit BasicString(const char* text);
  explicit BasicString(std::string_view text) { StringBase::InitRange(text.data(), text.data() + text.size(), Storage::kOps); }
  BasicString(const BasicString& other) : StringBase() { StringBase::InitRange(other.begin_, other.end_, Storage::kOps); }
  explicit BasicString(const StringBase& other) { StringBase::InitRange(other.begin(), other.end(), Storage::kOps); }
  BasicString(BasicString&& other) noexcept { Swap(other); }
  BasicString& operator=(const BasicString& other) {
    if (this != &other) Assign(other.begin_, other.end_);
    return *this;
  }
  BasicString& operator=(BasicString&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }
  ~BasicString() { Free(); }

  static BasicString InitRange(const char* first, const char* last) { return BasicString(first, last); }
  static BasicString InitCopy(const StringBase& other) { return BasicString(other.begin(), other.end()); }
  static BasicString InitCString(const char* text) { return BasicString(text); }

  // Returns owned storage; the string is empty afterwards.
  void Free() { StringBase::Release(Storage::kOps, nullptr); }
  void Swap(BasicString& other) noexcept {
    char* b = begin_; char* e = end_; char* c = capEnd_;
    begin_ = other.begin_; end_ = other.end_; capEnd_ = other.capEnd_;
    other.begin_ = b; other.end_ = e; other.capEnd_ = c;
  }

  void Append(const char* first, const char* last) { StringBase::Append(first, last, Storage::kOps, nullptr); }
  void Append(std::string_view text) { Append(text.data(), text.data() + text.size()); }
  void AppendCString(const char* text);
  void PushBack(char c) { StringBase::PushBack(c, Storage::kOps, nullptr); }
  void Assign(const char* first, const char* last) { StringBase::Assign(first, last, Storage::kOps, nullptr); }
  void AssignCString(const char* text);
  // Allocated size becomes exactly n + 1; n = -1 shrinks to fit, n below the
  // length cuts the text, n = 0 returns to the shared empty string.
  void Reserve(int64_t n) { StringBase::ReserveExact(n, Storage::kOps); }
  // Room for max(n, length) characters; reallocates exactly only when needed.
  void Grow(uint64_t n) {
    uint64_t want = n > Length() ? n : Length();
    if (want > Capacity()) Reserve(static_cast<int64_t>(want));
  }
  // New characters are zero bytes.
  void Resize(uint64_t n) { StringBase::Resize(n, Storage::kOps, nullptr); }
  void Clear() { SetLength(0); }

  void AppendFormatV(const char* format, va_list args) {
    StringBase::AppendFormatV(format, args, Storage::kOps, nullptr);
  }
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

using String = BasicString<BlockStringStorage>;
using HeapString = BasicString<HeapStringStorage>;

extern template class BasicString<BlockStringStorage>;
extern template class BasicString<HeapStringStorage>;

// A heap string whose first allocation is strlen(format) + 1 bytes.
HeapString StringFromFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The C string followed by the string, allocated exactly.
HeapString StringConcat(const char* text, const StringBase& string);
// The string followed by the C string, allocated exactly.
HeapString StringConcatCString(const StringBase& string, const char* text);

// The icon tag of the text markup, "<img=%d>", with room for 8 characters reserved.
String MakeImgTag(int32_t iconId);

// Writes the value in the base (2 to 36; digits 0-9 then A onwards, a leading
// "-" for negative values) at the end of the buffer, zero-terminated in its
// last byte, and returns the first character. `count` holds the buffer size
// (32) on entry and the number of characters on return. A value whose digits
// would not fit, or a base outside 2 to 36, gives the empty text and count 0.
const char* FormatInteger(char* buffer, uint32_t& count, int64_t value, int base);

// PathString: short texts (file paths, build strings) without allocation.
class PathString : public StringBase {
 public:
  static constexpr uint64_t kInlineBytes = 256;

  PathString() : StringBase(inline_, kInlineBytes), inlineAddress_(inline_) {}
  explicit PathString(const char* text) : PathString() { AppendCString(text); }
  explicit PathString(std::string_view text) : PathString() { Append(text.data(), text.data() + text.size()); }
  PathString(const PathString& other) : PathString() { Append(other.begin_, other.end_); }
  PathString& operator=(const PathString& other) {
    if (this != &other) {
      SetLength(0);
      Append(other.begin_, other.end_);
    }
    return *this;
  }
  ~PathString() { Free(); }

  bool IsInline() const { return begin_ == inlineAddress_; }

  // Returns heap storage (never the inline buffer); empty and inline afterwards.
  void Free();
  void Append(const char* first, const char* last) { StringBase::Append(first, last, HeapStringStorage::kOps, inlineAddress_); }
  void AppendCString(const char* text);
  void PushBack(char c) { StringBase::PushBack(c, HeapStringStorage::kOps, inlineAddress_); }
  // Only grows: moves to heap storage of exactly max(n, length) + 1 bytes when needed.
  void Reserve(uint64_t n);
  void Clear() { SetLength(0); }
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  char* inlineAddress_;  // recognises inline storage
  char inline_[kInlineBytes];
};

}  // namespace hlx
