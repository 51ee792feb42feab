/*
 * Holds the larger ByteBuffer operations, from storage changes and strings to size patching, and
 * the bit and coded readers built on them. The cursor and origin are derived from the storage
 * address, the capacity and the failure flag, so code that changes one of these must call MoveTo
 * afterwards, with a position taken beforehand if it is to be kept. String reads look for the
 * terminator before consuming any text. Writes check Remaining(), which ignores the failure flag,
 * while reads check Readable(), which is 0 after a failure.
 */
#include "core/buffer/ByteBuffer.h"

#include "core/text/TextEncoding.h"
#include "core/text/CharacterEncoding.h"

namespace hlx {
namespace {

template <class Target>
void EmptyTarget(Target& target) {
  target.Clear();
}

}  // namespace

// origin_ contains the storage's address, so it has to travel with bytes_; otherwise Position()
// would be computed against the wrong block.
void ByteBuffer::Swap(ByteBuffer& other) noexcept {
  std::swap(bytes_, other.bytes_);
  std::swap(size_, other.size_);
  std::swap(origin_, other.origin_);
  std::swap(cursor_, other.cursor_);
  std::swap(failed_, other.failed_);
  std::swap(stopShift_, other.stopShift_);
}

void ByteBuffer::Resize(uint64_t n) {
  // The same size clears the bytes; another size gives new, uncleared storage.
  const uint64_t position = Position();
  // Zero is excluded because after Fit(0) the capacity is 0 while storage is still held, and
  // Resize(0) must release it.
  if (n != 0 && n == size_) {
    std::memset(bytes_.data(), 0, n);
  } else {
    bytes_.Resize(n);
    size_ = bytes_.count();
  }
  MoveTo(position);
}

void ByteBuffer::Fit(uint64_t n) {
  const uint64_t position = Position();
  // Compares with the storage, not the capacity, so a shrunk buffer can grow back in place: with
  // 100 bytes held, Fit(40) and then Fit(80) keep the same block.
  if (n > bytes_.count()) {
    bytes_.Resize(n);
    size_ = bytes_.count();
  } else {
    size_ = n;
  }
  MoveTo(position);
}

void ByteBuffer::Reset() {
  Resize(0);
  // Cleared before MoveTo, which reads the flag to decide how much is readable.
  failed_ = false;
  MoveTo(0);
}

void ByteBuffer::Assign(const void* source, uint64_t n) {
  // This clears or replaces the storage before the copy, so `source` must not point into this
  // buffer.
  Resize(n);
  if (n != 0) std::memcpy(bytes_.data(), source, n);
  MoveTo(0);
}

void ByteBuffer::ReadInt3(int32_t out[3]) {
  const uint8_t* p = Take(12);
  for (int i = 0; i < 3; ++i) {
    out[i] = p ? static_cast<int32_t>((uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) |
                                      (uint32_t{p[4 * i + 2]} << 8) | p[4 * i + 3])
               : 0;
  }
}

uint16_t ByteBuffer::ReadUInt16Coded(uint8_t code) {
  // An unknown code is turned away before Take, so it neither moves the position nor fails the
  // buffer.
  if (code > 3) return 0;
  const uint8_t* p = Take(2);
  if (p == nullptr) return 0;
  const uint8_t b0 = p[0], b1 = p[1];
  switch (code) {
    case 0: return static_cast<uint16_t>((b0 << 8) + b1);
    case 1: return static_cast<uint16_t>((b1 << 8) + b0);
    // The cast wraps the low byte on its own, so no borrow reaches the high byte: bytes 1 and 5
    // give 256 + 133 = 389.
    case 2: return static_cast<uint16_t>((b0 << 8) + static_cast<uint8_t>(b1 - 128));
    default: return static_cast<uint16_t>((b1 << 8) + static_cast<uint8_t>(b0 - 128));
  }
}

int64_t ByteBuffer::TerminatedLength() const {
  const int64_t readable = Readable();  // 0 once failed or at the capacity
  if (readable == 0) return -1;
  const uint8_t* at = Cursor();
  const void* zero = std::memchr(at, 0, static_cast<uint64_t>(readable));
  if (zero == nullptr) return -1;
  return static_cast<const uint8_t*>(zero) - at;
}

template <class Target>
uint64_t ByteBuffer::ReadGameStringTo(Target& target) {
  const int64_t length = TerminatedLength();
  if (length < 0) {
    Fail();
    EmptyTarget(target);
    return 0;
  }
  if (length > 0) GameCharsetToUtf8(Cursor(), static_cast<uint64_t>(length), target);
  else EmptyTarget(target);
  // Skips the terminator too, and only after the conversion, which needs Cursor() at the text's
  // start.
  Skip(length + 1);
  return static_cast<uint64_t>(length);
}

uint64_t ByteBuffer::ReadGameString(String& target) { return ReadGameStringTo(target); }

uint64_t ByteBuffer::ReadGameStringInto(HeapString& target) { return ReadGameStringTo(target); }

uint64_t ByteBuffer::ReadString(String& target, bool marker) {
  if (marker) {
    const uint8_t* p = Take(1);
    // A null p means the marker itself did not fit, and Take has already failed the buffer.
    if (p == nullptr || *p != 0) {
      EmptyTarget(target);
      return 0;
    }
  }
  return ReadGameStringTo(target);
}

uint64_t ByteBuffer::ReadOptionalString(HeapString& target) {
  const uint8_t* p = Take(1);
  if (p == nullptr || *p != 0) {
    EmptyTarget(target);
    return 0;
  }
  return ReadGameStringTo(target);
}

uint64_t ByteBuffer::ReadRawCString(String& target) {
  const int64_t length = TerminatedLength();
  if (length < 0) {
    Fail();
    EmptyTarget(target);
    return 0;
  }
  const char* text = reinterpret_cast<const char*>(Cursor());
  target.Assign(text, text + length);
  Skip(length + 1);
  return static_cast<uint64_t>(length);
}

void ByteBuffer::ReadBytes(ByteBuffer& destination, uint64_t n) {
  // Both limits are checked before any copy. A destination that is too small fails this buffer,
  // not the destination.
  if (!CanRead(n) || n > destination.size_) {
    Fail();
    return;
  }
  if (n > 0) std::memcpy(destination.bytes_.data(), Cursor(), n);
  Skip(static_cast<int64_t>(n));
  destination.SetPosition(destination.Position() + n);
}

void ByteBuffer::WriteBytes(const void* source, uint64_t n) {
  if (n == 0) return;
  const uint64_t position = Position();
  const uint64_t room = Remaining();
  if (source == nullptr) {
    if (n > room) {
      Fail();
      return;
    }
    MoveTo(position + n);
    return;
  }
  if (n > room) {
    Fail();
    n = room;
  }
  if (n > 0) std::memcpy(bytes_.data() + position, source, n);
  MoveTo(position + n);
}

void ByteBuffer::WriteGameString(const char* text, uint64_t length) {
  // Measured first so that a string that does not fit writes nothing.
  if (Utf8Length(text, length) > Remaining()) {
    Fail();
    return;
  }
  uint64_t position = Position();
  uint64_t at = 0;
  while (at < length) {
    const uint32_t codePoint = DecodeUtf8Char(text, at, length);
    // Has no bounds check of its own: the length test above covers one byte for each decoded
    // character plus the terminator.
    bytes_.data()[position++] = CodePointToGameChar(static_cast<uint16_t>(codePoint));
  }
  bytes_.data()[position++] = 0;
  MoveTo(position);
}

void ByteBuffer::WriteMarkedGameString(const char* text, uint64_t length) {
  // The extra 1 is the marker, counted here so that a text that does not fit leaves no lone marker
  // behind.
  if (Utf8Length(text, length) + 1 > Remaining()) {
    Fail();
    return;
  }
  WriteUInt8(0);
  WriteGameString(text, length);
}

void ByteBuffer::PatchSize16(uint64_t n) {
  // Written as a subtraction so that a huge n cannot wrap past the check; a
  // size that does not fit in 16 bits would be written truncated.
  const uint64_t position = Position();
  if (position > size_ || position < 2 || n > position - 2 || n > 0xFFFF) {
    Fail();
    return;
  }
  // With position 10 and n 5, the size goes into bytes 3 and 4, just before the payload in bytes 5
  // to 9.
  uint8_t* p = bytes_.data() + position - n - 2;
  p[0] = static_cast<uint8_t>(n >> 8);
  p[1] = static_cast<uint8_t>(n);
}

uint32_t BitReader::ReadBits(int n) {
  const uint64_t p = bitPosition_;
  if (buffer_.Failed() || n < 1 || n > 32 || p + static_cast<uint64_t>(n) > buffer_.Capacity() * 8) {
    buffer_.MarkFailed();
    return 0;
  }
  bitPosition_ = static_cast<uint32_t>(p + static_cast<uint64_t>(n));
  const uint8_t* data = buffer_.Data();
  uint64_t index = p >> 3;
  // k is the number of unread bits in the current byte. Reading 6 bits from bit 5 takes the low 3
  // bits of byte 0, shifted left by 3, then the top 3 bits of byte 1.
  int k = 8 - static_cast<int>(p & 7);
  int remaining = n;
  uint64_t result = 0;
  while (remaining > k) {
    result += static_cast<uint64_t>(data[index++] & ((1u << k) - 1)) << (remaining - k);
    remaining -= k;
    k = 8;
  }
  if (remaining == k) {
    result += data[index] & ((1u << k) - 1);
  } else {
    result += (data[index] >> (k - remaining)) & ((1u << remaining) - 1);
  }
  return static_cast<uint32_t>(result);
}

uint16_t PacketReader::ReadUInt16Coded() {
  if (codeCursor_ == nullptr || codeCursor_ >= codeEnd_) {
    MarkFailed();  // the protocol's code table is exhausted
    return 0;
  }
  // The code is used up even when the value does not fit. The ByteBuffer:: prefix is needed
  // because this method hides the base one of the same name.
  return ByteBuffer::ReadUInt16Coded(*codeCursor_++);
}

}  // namespace hlx
