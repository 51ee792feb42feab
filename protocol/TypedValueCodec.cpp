/*
 * Moves typed values to and from bytes through one stateless codec per kind. A read decodes into a
 * local and stores it only if the buffer has not failed. A write first asks the value for the
 * codec's own type and, if it holds another, marks the buffer failed before any byte goes out.
 */
#include "protocol/TypedValueCodec.h"

#include <cmath>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"
#include "protocol/ProtocolReaders.h"

namespace hlx {
namespace {

// The range tests come first because converting an out-of-range float to an integer is undefined.
// The upper literal rounds to 2147483648 as a float, so every value that passes fits. For example
// -3.7 gives -3, and NaN gives 0.
int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

}  // namespace

void IntCodec::Read(TypedValue& value, ByteBuffer& buffer) const {
  const int32_t number = static_cast<int32_t>(buffer.ReadUInt32());
  if (!buffer.Failed()) value.SetInt(number);
}

void IntCodec::Write(const TypedValue& value, ByteBuffer& buffer) const {
  const int32_t* number = value.Get<int32_t>();
  if (number == nullptr) {
    buffer.MarkFailed();
    return;
  }
  buffer.WriteUInt32(static_cast<uint32_t>(*number));
}

void LongCodec::Read(TypedValue& value, ByteBuffer& buffer) const {
  const int64_t number = static_cast<int64_t>(ReadUInt64(buffer));
  if (!buffer.Failed()) value.SetInt64(number);
}

void LongCodec::Write(const TypedValue& value, ByteBuffer& buffer) const {
  const int64_t* number = value.Get<int64_t>();
  if (number == nullptr) {
    buffer.MarkFailed();
    return;
  }
  buffer.WriteUInt64(static_cast<uint64_t>(*number));
}

void StringCodec::Read(TypedValue& value, ByteBuffer& buffer) const {
  String text;
  buffer.ReadGameString(text);
  if (!buffer.Failed()) value.SetString(text);
}

void StringCodec::Write(const TypedValue& value, ByteBuffer& buffer) const {
  const String* text = value.GetString();
  if (text == nullptr) {
    buffer.MarkFailed();
    return;
  }
  buffer.WriteMarkedGameString(text->Data(), text->Length());
}

// A float holds 24 significant bits, so large coordinates are rounded: 16777217 is stored as
// 16777216 and is written back that way.
void CoordCodec::Read(TypedValue& value, ByteBuffer& buffer) const {
  ValuePoint point;
  point.w = buffer.ReadUInt8();
  point.x = static_cast<float>(static_cast<int32_t>(buffer.ReadUInt32()));
  point.y = static_cast<float>(static_cast<int32_t>(buffer.ReadUInt32()));
  point.z = static_cast<float>(static_cast<int32_t>(buffer.ReadUInt32()));
  if (!buffer.Failed()) value.SetPoint(point);
}

void CoordCodec::Write(const TypedValue& value, ByteBuffer& buffer) const {
  const ValuePoint* point = value.Get<ValuePoint>();
  if (point == nullptr) {
    buffer.MarkFailed();
    return;
  }
  buffer.WriteUInt8(static_cast<uint32_t>(point->w));
  buffer.WriteUInt32(static_cast<uint32_t>(TruncateToInt32(point->x)));
  buffer.WriteUInt32(static_cast<uint32_t>(TruncateToInt32(point->y)));
  buffer.WriteUInt32(static_cast<uint32_t>(TruncateToInt32(point->z)));
}

// The statics are built once, on the first call, and the language makes that step thread-safe. The
// case numbers must match what each codec's Kind returns.
const TypedValueCodec* GetTypedValueCodec(int32_t kind) {
  static const IntCodec intCodec;
  static const LongCodec longCodec;
  static const StringCodec stringCodec;
  static const CoordCodec coordCodec;
  switch (kind) {
    case 0: return &intCodec;
    case 1: return &longCodec;
    case 2: return &stringCodec;
    case 3: return &coordCodec;
    default: return nullptr;
  }
}

}  // namespace hlx
