// ByteBuffer: the wire and file primitive of the client, and its bit reader.
//
// A ByteBuffer is a byte array with a position: typed reads and writes
// consume or produce bytes at the position and advance it. Multi-byte values
// are big-endian unless an operation says otherwise; text travels as
// zero-terminated game-charset strings and is held as UTF-8 String values.
// The buffer owns its storage (a byte array on the shared block pools, so any
// thread may free it) and returns it when resized to 0 or destroyed.
//
// Bounds: no read or write goes past the capacity. An operation that would
// sets a sticky failure flag instead, reads answer 0 (strings answer empty)
// and nothing is consumed; once failed, every later read answers 0. A decoder
// reads a whole record and then checks Failed() once, rejecting the record
// when it is set. Writers size the buffer first (Utf8Length, fixed record
// sizes), so a write failure means the writer's count was wrong.
//
// A buffer belongs to one thread at a time; nothing here locks.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/ByteArray.h"
#include "core/text/String.h"

namespace hlx {

class ByteBuffer {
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

  uint64_t Capacity() const { return bytes_.count(); }
  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }
  uint64_t Position() const { return position_; }
  void SetPosition(uint64_t position) { position_ = position; }
  // Bytes between the position and the capacity (0 when the position is past it).
  uint64_t Remaining() const { return position_ < bytes_.count() ? bytes_.count() - position_ : 0; }
  bool Failed() const { return failed_; }
  void ClearFailure() { failed_ = false; }
  // For decoders that find a value they must reject: the record fails like a short read.
  void MarkFailed() { failed_ = true; }
  void Swap(ByteBuffer& other) noexcept;

  // n equal to the capacity zeroes the storage; another non-zero n gives new,
  // uncleared storage of n bytes (the old contents are not kept); 0 returns
  // the storage. The position is never changed.
  void Resize(uint64_t n);
  // Capacity 0, no storage, position 0, no failure.
  void Reset();

  // Reads.
  uint8_t ReadUInt8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t ReadUInt16() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
  }
  uint32_t ReadUInt32() {
    const uint8_t* p = Take(4);
    return p ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3] : 0;
  }
  float ReadFloat() {
    uint32_t bits = ReadUInt32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Three big-endian 32-bit values into out[0..2] (all 0 when they do not fit).
  void ReadInt3(int32_t out[3]);
  // 32 bits in host byte order, unconverted.
  uint32_t ReadRawUInt32() {
    const uint8_t* p = Take(4);
    uint32_t value = 0;
    if (p) std::memcpy(&value, p, sizeof value);
    return value;
  }
  // Bytes b0 b1 b2 b3 give b2 b3 b0 b1 from the most significant byte.
  uint32_t ReadUInt32Mixed() {
    const uint8_t* p = Take(4);
    return p ? (uint32_t{p[2]} << 24) | (uint32_t{p[3]} << 16) | (uint32_t{p[0]} << 8) | p[1] : 0;
  }
  // 0 to 127 in one byte, else the 16-bit value minus 32768 (0 to 32767).
  uint16_t ReadSmart() {
    if (!CanRead(1)) return Fail16();
    if (bytes_.data()[position_] < 128) return bytes_.data()[position_++];
    uint16_t value = ReadUInt16();
    return failed_ ? 0 : static_cast<uint16_t>(value - 32768);
  }
  // -64 to 63 in one byte, else the 16-bit value minus 49152 (-16384 to 16383).
  int16_t ReadSignedSmart() {
    if (!CanRead(1)) return static_cast<int16_t>(Fail16());
    if (bytes_.data()[position_] < 128) return static_cast<int16_t>(bytes_.data()[position_++] - 64);
    uint16_t value = ReadUInt16();
    return failed_ ? 0 : static_cast<int16_t>(static_cast<uint16_t>(value - 49152));
  }
  // Top bit set: the 32-bit value without it; else the 16-bit value, 32767 meaning -1.
  int32_t ReadSmart32() {
    if (!CanRead(1)) return Fail16();
    if (bytes_.data()[position_] & 0x80) return static_cast<int32_t>(ReadUInt32() & 0x7FFFFFFFu);
    uint16_t value = ReadUInt16();
    return value == 32767 ? -1 : value;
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
  bool CanRead(uint64_t n) const { return !failed_ && position_ <= bytes_.count() && n <= bytes_.count() - position_; }
  // The bytes of the next n-byte read, or null after failing the buffer.
  const uint8_t* Take(uint64_t n) {
    if (!CanRead(n)) {
      failed_ = true;
      return nullptr;
    }
    const uint8_t* p = bytes_.data() + position_;
    position_ += n;
    return p;
  }
  // Room for the next n-byte write, or null after failing the buffer.
  uint8_t* Place(uint64_t n) {
    if (position_ > bytes_.count() || n > bytes_.count() - position_) {
      failed_ = true;
      return nullptr;
    }
    uint8_t* p = bytes_.data() + position_;
    position_ += n;
    return p;
  }
  uint16_t Fail16() {
    failed_ = true;
    return 0;
  }
  // Length of the zero-terminated text at the position, or -1 when no
  // terminator lies before the capacity.
  int64_t TerminatedLength() const;
  template <class Target>
  uint64_t ReadGameStringTo(Target& target);

  // Storage and capacity (null and 0 when empty), on the shared block pools:
  // buffers are handed between threads and any thread may free them.
  SharedBlockByteArray bytes_;
  uint64_t position_ = 0;     // offset of the next read or write
  bool failed_ = false;       // sticky: a read or write did not fit
};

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
