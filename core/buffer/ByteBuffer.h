// ByteBuffer: the wire and file primitive of the client, and its bit reader.
//
// A ByteBuffer is a byte array with a position: typed reads and writes
// consume or produce bytes at the position and advance it. Multi-byte values
// are big-endian unless an operation says otherwise; text travels as
// zero-terminated game-charset strings and is held as UTF-8 String values.
// The buffer owns its storage (a byte array on the shared block pools, so any
// thread may free it) and returns it when resized to 0 or destroyed. The
// capacity is the storage's size, or less after Fit kept larger storage: a
// buffer refilled with records of many sizes then keeps one block, and
// nothing reads, writes or reports a byte past the capacity.
//
// Bounds: no read or write goes past the capacity. An operation that would
// sets a sticky failure flag instead, reads answer 0 (strings answer empty)
// and nothing is consumed; once failed, every later read answers 0. A decoder
// reads a whole record and then checks Failed() once, rejecting the record
// when it is set. Writers size the buffer first (Utf8Length, fixed record
// sizes), so a write failure means the writer's count was wrong.
//
// Cost: the read cursor is one counter, -1 (kOpen) minus the bytes reads
// can still take, beside an origin address chosen so that origin + cursor
// is the position's byte. A fixed-size read adds its size to the counter
// and the carry out of that one add, taken as unsigned, is the bounds check
// (one add and branch, the add moving the cursor as well). Readable() is
// -1 - cursor, a plain signed value, so a decoder that checks Readable()
// once for a record of known size gives the compiler the cursor's range,
// and it drops the checks of the reads inside the record (each read raises
// the cursor by a constant). Reads never move the origin (a
// failed read parks the cursor at kOpen and keeps the lost distance in a
// member of its own), so a decoder's loop loads the origin once and keeps
// it in a register: an origin stored on the failure path made one compiler
// load it again for every value. The failure flag is never read on the hot
// path. (A cursor counting up to the largest signed value, its signed
// overflow the check, cost the same add, but compilers rewrote a decoder's
// Readable() test of it into a form they could not relate to the reads'
// checks and kept every check; a cursor stopping at 0 and checked with a
// compare before the add kept them apart in fixed-size loops, a third
// slower there.)
// Positions are kept at most kMaxPosition, so the counts stay exact.
//
// A buffer belongs to one thread at a time; nothing here locks.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/ByteArray.h"
#include "core/text/String.h"

namespace hlx {

class ByteRecord;

class ByteBuffer {
  friend class ByteRecord;  // reads the storage through the same typed loads

 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept { Swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      Reset();
      Swap(other);
    }
    return *this;
  }
  ~ByteBuffer() = default;

  uint64_t Capacity() const { return size_; }
  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }
  static constexpr uint64_t kMaxPosition = uint64_t{1} << 62;

  uint64_t Position() const {
    return origin_ + static_cast<uint64_t>(cursor_) - static_cast<uint64_t>(stopShift_) -
           reinterpret_cast<uintptr_t>(bytes_.data());
  }
  // A position past kMaxPosition is kept as kMaxPosition: past any capacity either way.
  void SetPosition(uint64_t position) { MoveTo(position < kMaxPosition ? position : kMaxPosition); }
  // Bytes between the position and the capacity (0 when the position is past it).
  uint64_t Remaining() const {
    const uint64_t position = Position();
    return position < size_ ? size_ - position : 0;
  }
  // Bytes the reads can still take: Remaining(), or 0 once the buffer failed.
  // A decoder that checks this once for a record of known size lets the
  // compiler drop the checks of the reads inside the record.
  int64_t Readable() const { return kOpen - cursor_; }
  bool Failed() const { return failed_; }
  void ClearFailure() {
    const uint64_t position = Position();
    failed_ = false;
    MoveTo(position);
  }
  // For decoders that find a value they must reject: the record fails like a short read.
  void MarkFailed() { Fail(); }
  void Swap(ByteBuffer& other) noexcept;

  // n equal to the capacity zeroes the storage; another non-zero n gives new,
  // uncleared storage of n bytes (the old contents are not kept); 0 returns
  // the storage. The position is never changed.
  void Resize(uint64_t n);
  // The capacity becomes n (0 included) on the storage the buffer holds when
  // that has room for n bytes, else on new storage of n bytes; the bytes are
  // not cleared and the position is never changed. The bytes past n stay
  // out of every read and write until a later Fit or Resize reaches them.
  void Fit(uint64_t n);
  // Capacity 0, no storage, position 0, no failure.
  void Reset();
  // Holds a copy of the n bytes at `source` (no storage for 0) with the
  // position at the start, for decoding them; a failure stays as it was.
  void Assign(const void* source, uint64_t n);

  // A window over the next min(Readable(), maxBytes) bytes for decoding one
  // record with local state (see ByteRecord); CloseRecord moves past what it
  // read and fails the buffer when the record failed.
  ByteRecord OpenRecord(uint64_t maxBytes) const;
  void CloseRecord(const ByteRecord& record);

  // Reads. Each reader loads the origin and the cursor first and stores the
  // cursor once, where its paths meet (the position unmoved when the read
  // fails): a store on each path would not count as one that always runs,
  // and the compiler would keep it in a decoder's loop. Its loads
  // are typed (LoadUInt8/16/32 below), so the compiler knows they cannot read
  // the cursor. A decoder's loop then keeps it in registers and writes it
  // back once, after the loop.
  uint8_t ReadUInt8() { return ReadFixed<uint8_t, 1, LoadUInt8>(); }
  uint16_t ReadUInt16() { return __builtin_bswap16(ReadFixed<uint16_t, 2, LoadUInt16>()); }
  uint32_t ReadUInt32() { return __builtin_bswap32(ReadRawUInt32()); }
  float ReadFloat() {
    uint32_t bits = ReadUInt32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Three big-endian 32-bit values into out[0..2] (all 0 when they do not fit).
  void ReadInt3(int32_t out[3]);
  // 32 bits in host byte order, unconverted.
  uint32_t ReadRawUInt32() { return ReadFixed<uint32_t, 4, LoadUInt32>(); }
  // Bytes b0 b1 b2 b3 give b2 b3 b0 b1 from the most significant byte.
  uint32_t ReadUInt32Mixed() {
    const uint32_t value = __builtin_bswap32(ReadRawUInt32());  // b0 b1 b2 b3 from the top
    return (value << 16) | (value >> 16);
  }
  // 0 to 127 in one byte, else the 16-bit value minus 32768 (0 to 32767).
  // While two bytes remain either form fits: one check; the last byte of the
  // storage and a failed buffer take the careful path.
  uint16_t ReadSmart() { return ReadSmartForm(0, 32768); }
  // -64 to 63 in one byte, else the 16-bit value minus 49152 (-16384 to 16383).
  int16_t ReadSignedSmart() { return static_cast<int16_t>(ReadSmartForm(64, 49152)); }
  // Top bit set: the 32-bit value without it; else the 16-bit value, 32767 meaning -1.
  int32_t ReadSmart32() {
    const uintptr_t origin = origin_;
    const int64_t at = cursor_;
    int64_t step;
    int32_t value;
    if (__builtin_expect(Fits(at, 4), 1)) {
      const uint32_t four = __builtin_bswap32(LoadUInt32(At(origin, at)));
      if (four & 0x80000000u) {
        step = 4;
        value = static_cast<int32_t>(four & 0x7FFFFFFFu);
      } else {
        step = 2;
        const uint16_t half = static_cast<uint16_t>(four >> 16);
        value = half == 32767 ? -1 : half;
      }
    } else {
      value = Smart32NearEnd(origin, at, step);
    }
    Advance(at, step);
    return value;
  }
  // The 16-bit value under a transform code: 0 big-endian, 1 little-endian,
  // 2 and 3 the same with 128 taken from the low byte; any other code reads
  // nothing and answers 0.
  uint16_t ReadUInt16Coded(uint8_t code);

  // Zero-terminated game-charset text converted to UTF-8; answers the byte
  // length. An unterminated text fails the buffer and empties the target.
  uint64_t ReadGameString(String& target);
  uint64_t ReadGameStringInto(HeapString& target);
  // With the marker flag, a non-zero marker byte empties the target and ends
  // the read; a zero marker is followed by the text.
  uint64_t ReadString(String& target, bool marker);
  uint64_t ReadOptionalString(HeapString& target);
  // The zero-terminated bytes copied unchanged; answers their length.
  uint64_t ReadRawCString(String& target);
  // Copies n bytes into the start of the destination's storage and advances
  // both positions by n.
  void ReadBytes(ByteBuffer& destination, uint64_t n);

  // Writes.
  void WriteUInt8(uint32_t value) {
    if (uint8_t* p = Place(1)) p[0] = static_cast<uint8_t>(value);
  }
  void WriteUInt16(uint32_t value) {
    if (uint8_t* p = Place(2)) {
      p[0] = static_cast<uint8_t>(value >> 8);
      p[1] = static_cast<uint8_t>(value);
    }
  }
  void WriteUInt32(uint32_t value) {
    if (uint8_t* p = Place(4)) {
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
  }
  // Least significant byte first, for the few fields the wire carries little-endian.
  void WriteUInt32LE(uint32_t value) {
    if (uint8_t* p = Place(4)) {
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  void WriteUInt64(uint64_t value) {
    if (uint8_t* p = Place(8)) {
      for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    }
  }
  void WriteZero32() { WriteUInt32(0); }
  // Nothing for n = 0. A null source skips n bytes for the caller to fill
  // later. Otherwise copies min(n, room) bytes; a cut write also fails the buffer.
  void WriteBytes(const void* source, uint64_t n);
  // The UTF-8 text in the game character set ("?" for characters it lacks),
  // then a zero byte: Utf8Length(text, length) bytes.
  void WriteGameString(const char* text, uint64_t length);
  // A zero marker byte, then the game string.
  void WriteMarkedGameString(const char* text, uint64_t length);
  // Writes n big-endian into the two bytes before the last n bytes written
  // (at position - n - 2); the position does not move.
  void PatchSize16(uint64_t n);

 private:
  // Loads from the storage, typed as what they read instead of as bytes. A
  // byte (char) load may read any object, the buffer's own position among
  // them, and would force the position out to memory before every read; a
  // load typed as a 16- or 32-bit value or as an Octet cannot, so the
  // position stays in a register across a decoder's reads. The storage is
  // written only through bytes, memcpy and system calls (never through
  // other typed stores), and those are ordered with every load.
  enum class Octet : uint8_t {};
  typedef uint16_t UnalignedUInt16 __attribute__((aligned(1)));
  typedef uint32_t UnalignedUInt32 __attribute__((aligned(1)));
  static uint8_t LoadUInt8(const uint8_t* p) { return static_cast<uint8_t>(*reinterpret_cast<const Octet*>(p)); }
  static uint16_t LoadUInt16(const uint8_t* p) { return *reinterpret_cast<const UnalignedUInt16*>(p); }
  static uint32_t LoadUInt32(const uint8_t* p) { return *reinterpret_cast<const UnalignedUInt32*>(p); }
  // The cursor with nothing left to read.
  static constexpr int64_t kOpen = -1;
  // The byte at cursor `at` (origin + at, modulo 2^64).
  static const uint8_t* At(uintptr_t origin, int64_t at) {
    return reinterpret_cast<const uint8_t*>(origin + static_cast<uint64_t>(at));
  }
  const uint8_t* Cursor() const { return At(origin_, cursor_); }
  // Whether n more bytes lie before the stop at cursor `at` (n >= 1 a small constant).
  // Written exactly as Readable() >= n, so that the compiler folds it with a
  // decoder's own Readable() test of the same cursor.
  static bool Fits(int64_t at, int64_t n) { return kOpen - at >= n; }
  // A fixed-size read: the unsigned carry of the add that moves the cursor
  // is the check (the cursor passes kOpen, all ones). Both paths meet at one
  // store of the cursor, which a decoder's loop then keeps in a register
  // (stores on separate paths stay in the loop).
  template <typename T, int64_t kSize, T (*kLoad)(const uint8_t*)>
  T ReadFixed() {
    const uintptr_t origin = origin_;
    uint64_t unext;
    int64_t next;
    T value;
    if (__builtin_expect(!__builtin_add_overflow(static_cast<uint64_t>(cursor_), static_cast<uint64_t>(kSize), &unext), 1)) {
      next = static_cast<int64_t>(unext);
      value = kLoad(At(origin, next - kSize));
    } else {
      // The old cursor from the wrapped one. GCC otherwise keeps the old
      // cursor in a second register on the fast path, for this path alone;
      // clang needs no barrier, and with one it stores the cursor on every
      // value of a decoder's loop.
#if !defined(__clang__)
      asm("" : "+r"(unext));
#endif
      value = 0;
      next = Stopped(static_cast<int64_t>(unext - kSize));
#if defined(__clang__) && __has_builtin(__builtin_elementwise_min)
      // The same kOpen, as the smaller of it and the wrapped cursor (0 to
      // kSize - 1 here). Clang takes the cursor after this read as either
      // path's, and with the constant -1 from this one it kept the check of
      // every read after the first inside a record whose room the decoder
      // had checked: it finds this path dead only after the pass that
      // drops checks has run. Its range of the wrapped cursor here is the
      // fast path's one (it does not narrow it by the failed check), so the
      // minimum stays within the record's range and the whole record keeps
      // the decoder's one check. (As a compare and select, whether clang
      // saw it so depended on the order of its passes; GCC drops this path
      // itself and keeps the constant.)
      next = __builtin_elementwise_min(static_cast<int64_t>(unext), next);
#endif
    }
    cursor_ = next;
    return value;
  }
  // The end of the variable-length reads: the cursor stored on every path,
  // so that the compiler can keep it in a register across a decoder's loop.
  // A failed read (step 0) stops the buffer at its position.
  void Advance(int64_t at, int64_t step) { cursor_ = __builtin_expect(step != 0, 1) ? at + step : Stopped(at); }
  // Fails the buffer with the cursor at `at`: nothing more can be read, the
  // position stays. The cursor goes to kOpen and the distance it jumped is
  // added to stopShift_ (nothing, when it was there already); the origin
  // is left alone.
  void StopAt(int64_t at) { cursor_ = Stopped(at); }
  // StopAt without the store: answers the cursor for the read's one store.
  int64_t Stopped(int64_t at) {
    failed_ = true;
    stopShift_ += kOpen - at;
    return kOpen;
  }
  // Puts the position at `position` (at most kMaxPosition) after the
  // position, the storage or the failure changed: reads stop at the
  // capacity, or at the position itself once failed or past the capacity.
  void MoveTo(uint64_t position) {
    const uint64_t count = size_;
    const uint64_t readable = !failed_ && position < count ? count - position : 0;
    cursor_ = kOpen - static_cast<int64_t>(readable);
    stopShift_ = 0;
    origin_ = reinterpret_cast<uintptr_t>(bytes_.data()) + position - static_cast<uint64_t>(cursor_);
  }
  // Moves the cursor past n bytes that Readable() holds.
  void Skip(int64_t n) { cursor_ += n; }
  // Whether n more bytes can be read (false once failed), n a small constant
  // or any length read from the data.
  bool HasSmall(uint64_t n) const { return Readable() >= static_cast<int64_t>(n); }
  bool CanRead(uint64_t n) const { return n <= static_cast<uint64_t>(Readable()); }
  // The bytes of the next n-byte read (n a small constant), or null after
  // failing the buffer.
  const uint8_t* Take(uint64_t n) {
    if (__builtin_expect(!HasSmall(n), 0)) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = Cursor();
    Skip(static_cast<int64_t>(n));
    return p;
  }
  // Room for the next n-byte write, or null after failing the buffer.
  uint8_t* Place(uint64_t n) {
    const uint64_t position = Position();
    if (position > size_ || n > size_ - position) {
      Fail();
      return nullptr;
    }
    MoveTo(position + n);
    return bytes_.data() + position;
  }
  void Fail() { StopAt(cursor_); }
  uint8_t FailZero() {
    Fail();
    return 0;
  }
  // One smart form: the byte minus `shortBias` below 0x80, else the 16-bit
  // value minus `longBias`.
  uint16_t ReadSmartForm(uint16_t shortBias, uint16_t longBias) {
    const uintptr_t origin = origin_;
    const int64_t at = cursor_;
    int64_t step;
    uint16_t value;
    if (__builtin_expect(Fits(at, 2), 1)) {
      // A branch on the first byte, not a select: the step then does not
      // wait for the load, so the next value's load can start at once (the
      // sizes in game data follow each other predictably). Written as a
      // select, one compiler kept the step in a chain through every load.
      // The two forms load on their own paths, so that the compiler keeps
      // the branch, and every path ends in the one store of Advance.
      const uint8_t first = LoadUInt8(At(origin, at));
      if (first < 0x80) {
        value = static_cast<uint16_t>(first - shortBias);
        step = 1;
      } else {
        value = static_cast<uint16_t>(__builtin_bswap16(LoadUInt16(At(origin, at))) - longBias);
        step = 2;
      }
    } else {
      value = SmartNearEnd(origin, at, shortBias, longBias, step);
    }
    Advance(at, step);
    return value;
  }
  // The careful forms of the smart reads at cursor `at`, for the last bytes
  // of the storage and for a failed buffer: a short form that fits still
  // reads.
  // They answer the value and the bytes it took (0 after failing the
  // buffer) and leave the position to the caller, whose single store of it
  // keeps a decoder's loop free of stores.
  // The one-byte form answers the byte minus shortBias, the two-byte form
  // the 16-bit value minus longBias.
  uint16_t SmartNearEnd(uintptr_t origin, int64_t at, uint16_t shortBias, uint16_t longBias, int64_t& step) {
    step = 0;
    if (!Fits(at, 1)) return 0;
    const uint8_t first = LoadUInt8(At(origin, at));
    if (first < 128) {
      step = 1;
      return static_cast<uint16_t>(first - shortBias);
    }
    if (!Fits(at, 2)) return 0;
    step = 2;
    return static_cast<uint16_t>(__builtin_bswap16(LoadUInt16(At(origin, at))) - longBias);
  }
  int32_t Smart32NearEnd(uintptr_t origin, int64_t at, int64_t& step) {
    step = 0;
    if (!Fits(at, 2) || (LoadUInt8(At(origin, at)) & 0x80)) return 0;  // the long form needs four
    step = 2;
    const uint16_t half = __builtin_bswap16(LoadUInt16(At(origin, at)));
    return half == 32767 ? -1 : half;
  }
  // Length of the zero-terminated text at the position, or -1 when no
  // terminator lies before the capacity.
  int64_t TerminatedLength() const;
  template <class Target>
  uint64_t ReadGameStringTo(Target& target);

  // Storage and capacity (null and 0 when empty), on the shared block pools:
  // buffers are handed between threads and any thread may free them.
  SharedBlockByteArray bytes_;
  uint64_t size_ = 0;  // the capacity: bytes_.count(), or less after Fit
  // The read cursor: origin_ + cursor_ - stopShift_ (modulo 2^64) is the position's byte.
  uintptr_t origin_ = static_cast<uintptr_t>(0) - static_cast<uintptr_t>(kOpen);
  int64_t cursor_ = kOpen;  // kOpen minus the bytes reads can still take (kOpen once failed or at the capacity)
  bool failed_ = false;     // sticky: a read or write did not fit
  // What Position() takes off origin_ + cursor_: the distance the cursor
  // jumped to kOpen when a read failed (0 until a read fails after the
  // position was last set).
  int64_t stopShift_ = 0;
};

// ByteRecord: one record's reads with the record's bounds held in the reader
// itself. Opened from a ByteBuffer over at most a given number of bytes, it
// reads like the buffer (big-endian, smarts) and fails like it (a read past
// the window answers 0, consumes nothing and fails the record for good).
// Kept as a local, its cursor and end live in registers, and where the
// window's size is known the compiler drops the checks of the reads inside
// it: one check per record. It borrows the buffer's storage and must be
// closed (ByteBuffer::CloseRecord) before the buffer changes. It reads the
// storage through the buffer's typed loads: a byte load could read the
// buffer's own cursor, and would keep a decoder's loop storing the cursor
// after every record. One thread.
class ByteRecord {
 public:
  ByteRecord(const uint8_t* at, uint64_t size) : start_(at), size_(static_cast<int64_t>(size)) {}

  bool Failed() const { return failed_; }
  uint64_t Consumed() const { return static_cast<uint64_t>(offset_); }
  uint64_t Remaining() const { return static_cast<uint64_t>(size_ - offset_); }

  uint8_t ReadUInt8() {
    if (__builtin_expect(size_ - offset_ < 1, 0)) return Fail();
    return ByteBuffer::LoadUInt8(start_ + offset_++);
  }
  uint16_t ReadUInt16() {
    if (__builtin_expect(size_ - offset_ < 2, 0)) return Fail();
    const uint16_t value = __builtin_bswap16(ByteBuffer::LoadUInt16(start_ + offset_));
    offset_ += 2;
    return value;
  }
  uint32_t ReadUInt32() {
    if (__builtin_expect(size_ - offset_ < 4, 0)) return Fail();
    const uint32_t value = ByteBuffer::LoadUInt32(start_ + offset_);
    offset_ += 4;
    return __builtin_bswap32(value);
  }
  // `count` values into out[0..count-1], checked once as a whole; when they
  // do not all fit, all are 0 and the record fails.
  void ReadUInt32s(uint32_t* out, uint64_t count) {
    if (__builtin_expect(static_cast<uint64_t>(size_ - offset_) / 4 < count, 0)) {
      for (uint64_t i = 0; i < count; ++i) out[i] = 0;
      Fail();
      return;
    }
    const uint8_t* at = start_ + offset_;
    for (uint64_t i = 0; i < count; ++i) out[i] = __builtin_bswap32(ByteBuffer::LoadUInt32(at + 4 * i));
    offset_ += static_cast<int64_t>(4 * count);
  }
  // 0 to 127 in one byte, else the 16-bit value minus 32768.
  uint16_t ReadSmart() {
    if (__builtin_expect(size_ - offset_ < 1, 0)) return Fail();
    const uint8_t first = ByteBuffer::LoadUInt8(start_ + offset_);
    if (first < 128) {
      ++offset_;
      return first;
    }
    return static_cast<uint16_t>(ReadUInt16() - (failed_ ? 0 : 32768));
  }

 private:
  uint8_t Fail() {
    failed_ = true;
    size_ = offset_;  // nothing more is read from a failed record
    return 0;
  }

  // The reads count the bytes taken from the window's start, rather than
  // move a pointer: what the record consumed is then the count itself, and
  // a decoder that closes one fixed-size record after another adds it to the
  // buffer's cursor at once, instead of taking one address from another.
  const uint8_t* start_;
  int64_t offset_ = 0;  // bytes read so far, at most size_
  int64_t size_;        // the window's size; the bytes read once the record failed
  bool failed_ = false;
};

inline ByteRecord ByteBuffer::OpenRecord(uint64_t maxBytes) const {
  const auto readable = static_cast<uint64_t>(Readable());
  // With nothing readable the window is empty and its start is never read
  // through, so the cursor's address serves whatever the state: no branch
  // in a decoder's loop.
  return ByteRecord(Cursor(), readable < maxBytes ? readable : maxBytes);
}

inline void ByteBuffer::CloseRecord(const ByteRecord& record) {
  Skip(static_cast<int64_t>(record.Consumed()));
  if (record.Failed()) Fail();
}

// Bit fields read from a buffer's storage, most significant bit of each byte
// first. It starts at the buffer's byte position and, when done, puts the
// buffer at the next whole byte. The buffer is not owned.
class BitReader {
 public:
  explicit BitReader(ByteBuffer& buffer)
      : buffer_(buffer), bitPosition_(static_cast<uint32_t>(buffer.Position() * 8)) {}

  // The next n bits (1 to 32), the first read the most significant. Bits past
  // the capacity fail the buffer and answer 0.
  uint32_t ReadBits(int n);
  uint32_t BitPosition() const { return bitPosition_; }
  void SetBitPosition(uint32_t bitPosition) { bitPosition_ = bitPosition; }
  // Sets the buffer's position to the next whole byte.
  void EndBitAccess() { buffer_.SetPosition((uint64_t{bitPosition_} + 7) / 8); }

 private:
  ByteBuffer& buffer_;
  uint32_t bitPosition_;  // counted from the first bit of the storage
};

// The reader of the entity-update decoders: a buffer copied from a source
// buffer, with a cursor into the protocol's table of transform codes, one
// code per ReadUInt16Coded. Running past the end of the code table fails the
// buffer. Neither the source nor the code table is owned.
class PacketReader : public ByteBuffer {
 public:
  PacketReader() = default;
  explicit PacketReader(const ByteBuffer* source) : source_(source) {}

  const ByteBuffer* Source() const { return source_; }
  void SetTransformCodes(const uint8_t* codes, uint64_t count) {
    codeCursor_ = codes;
    codeEnd_ = codes + count;
  }
  uint16_t ReadUInt16Coded();

 private:
  const ByteBuffer* source_ = nullptr;
  const uint8_t* codeCursor_ = nullptr;
  const uint8_t* codeEnd_ = nullptr;
};

}  // namespace hlx
