#include "core/buffer/TextRecord.h"

#include "core/text/CharacterEncoding.h"

namespace hlx {

void EncodeTextRecord(const ClientInfoRecord& record, ByteBuffer& buffer) {
  uint64_t size = kTextRecordFixedBytes;
  for (const String& text : record.texts) size += CountUtf8CodePoints(text.begin(), text.end());
  buffer.Reset();
  buffer.Resize(size);

  auto text = [&](int i) { buffer.WriteMarkedGameString(record.texts[i].Data(), record.texts[i].Length()); };
  buffer.WriteUInt8(9);
  buffer.WriteUInt8(record.number1);
  buffer.WriteUInt8(record.number2 != 0 ? 1 : 0);
  buffer.WriteUInt16(record.number3);
  for (int i = 0; i < 5; ++i) buffer.WriteUInt8(0);
  buffer.WriteUInt16(0);
  buffer.WriteUInt8(1);
  buffer.WriteUInt8(record.number4 >> 16);
  buffer.WriteUInt8(record.number4 >> 8);
  buffer.WriteUInt8(record.number4);
  buffer.WriteUInt16(0);
  for (int i = 0; i < 4; ++i) text(i);
  buffer.WriteUInt8(record.number5);
  buffer.WriteUInt16(record.number6);
  text(4);
  text(5);
  buffer.WriteUInt8(record.number7);
  buffer.WriteUInt8(record.number8);
  buffer.WriteUInt32(record.number9);
  buffer.WriteUInt32(record.number10);
  buffer.WriteUInt32(record.number11);
  buffer.WriteUInt32(record.number12);
  text(6);
  text(7);
}

}  // namespace hlx
