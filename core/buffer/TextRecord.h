// ClientInfoRecord and EncodeTextRecord: the client-information record that
// the login block carries.
//
// The login code fills the record (the meaning of its numbers is its own);
// EncodeTextRecord sizes a buffer exactly and writes the record into it. The
// record owns its eight texts.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"

namespace hlx {

struct ClientInfoRecord {
  uint8_t number1 = 0;
  uint32_t number2 = 0;  // only zero or non-zero is written
  uint16_t number3 = 0;
  uint32_t number4 = 0;  // 24 bits are written
  uint8_t number5 = 0;
  uint16_t number6 = 0;
  uint8_t number7 = 0;
  uint8_t number8 = 0;
  uint32_t number9 = 0;
  uint32_t number10 = 0;
  uint32_t number11 = 0;
  uint32_t number12 = 0;
  String texts[8];  // UTF-8: text 1 to text 8
};

inline constexpr uint64_t kTextRecordFixedBytes = 55;  // fixed fields, markers and terminators

// Resets the buffer, sizes it to 55 plus the code points of the eight texts
// and writes the record; the record fills the buffer exactly.
void EncodeTextRecord(const ClientInfoRecord& record, ByteBuffer& buffer);

}  // namespace hlx
