// ParamValue: the parameter values of the definition data, in three classes
// told apart by their tag, and their encoding. The body (everything after
// the tag byte) is one byte per field:
//   tag 0  kind, minimum, count, then the ids
//   tag 1  kind, value
//   tag 2  count, then the ids
// Encode writes the low byte of each field, as the decoder reads it back.
// EncodeChecked refuses a value whose field does not hold it (a field is an
// unsigned byte, 0 to 255; the count as well) and a writer without room for
// the whole body, writing nothing then: a value that would come back as
// another number is not stored.
//
// Plain values owned by their holder; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

struct ParamValue {
  uint8_t tag = 0;
  int32_t kind = 0;     // tags 0 and 1
  int32_t minimum = 0;  // tag 0
  int32_t value = 0;    // tag 1
  std::vector<int32_t> ids;  // tags 0 and 2

  // Bytes of the body: count + 3, 2 or count + 1.
  uint64_t EncodedSize() const;
  // The body's bytes at the writer's position; a writer that runs out of
  // room fails (ByteBuffer) instead of being written past its end.
  void Encode(ByteBuffer& writer) const;
  // Whether every field holds its value in one byte.
  bool FitsBytes() const;
  // Encode when FitsBytes and the writer has room; false, writing nothing, otherwise.
  bool EncodeChecked(ByteBuffer& writer) const;
};

}  // namespace hlx
