// TypedValueCodec: the four codecs that read and write the values of typed
// parameter definitions (integer, 64-bit integer, text, coordinate).
//
// Each codec is one process-wide object without fields (GetTypedValueCodec
// by kind), referred to by every definition of its type and never freed.
//
// Bounds: reads go through the bounded ByteBuffer reader; a value cut short
// fails the buffer and leaves the target value unchanged. A write of a value
// that does not hold the codec's type, or that does not fit, fails the
// buffer. The raw forms produce the same bytes through the same reader.
// Any thread may use a codec on a buffer it owns.
#pragma once

#include <cstdint>

namespace hlx {

class ByteBuffer;
class TypedValue;

class TypedValueCodec {
 public:
  virtual ~TypedValueCodec() = default;
  virtual int32_t Kind() const = 0;
  virtual void Read(TypedValue& value, ByteBuffer& buffer) const = 0;
  void ReadRaw(TypedValue& value, ByteBuffer& buffer) const { Read(value, buffer); }
  virtual void Write(const TypedValue& value, ByteBuffer& buffer) const = 0;
  void WriteRaw(const TypedValue& value, ByteBuffer& buffer) const { Write(value, buffer); }
};

// 4 bytes big-endian, signed.
class IntCodec final : public TypedValueCodec {
 public:
  int32_t Kind() const override { return 0; }
  void Read(TypedValue& value, ByteBuffer& buffer) const override;
  void Write(const TypedValue& value, ByteBuffer& buffer) const override;
};

// 8 bytes big-endian, signed.
class LongCodec final : public TypedValueCodec {
 public:
  int32_t Kind() const override { return 1; }
  void Read(TypedValue& value, ByteBuffer& buffer) const override;
  void Write(const TypedValue& value, ByteBuffer& buffer) const override;
};

// Read: game-charset text up to a zero byte. Write: a zero byte, the text,
// a zero byte (the reader of the other side expects the leading zero).
class StringCodec final : public TypedValueCodec {
 public:
  int32_t Kind() const override { return 2; }
  void Read(TypedValue& value, ByteBuffer& buffer) const override;
  void Write(const TypedValue& value, ByteBuffer& buffer) const override;
};

// One byte, then three big-endian signed 32-bit integers as floats; written
// back truncated toward zero (clamped to the 32-bit range).
class CoordCodec final : public TypedValueCodec {
 public:
  int32_t Kind() const override { return 3; }
  void Read(TypedValue& value, ByteBuffer& buffer) const override;
  void Write(const TypedValue& value, ByteBuffer& buffer) const override;
};

// The codec of a kind (0-3), null for any other.
const TypedValueCodec* GetTypedValueCodec(int32_t kind);

}  // namespace hlx
