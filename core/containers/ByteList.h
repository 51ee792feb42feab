// ByteList: a list of small values, each sent as one unsigned byte after a
// one-byte count. A value object of the definition decoders; it owns its
// values.
#pragma once

#include "core/containers/ByteArray.h"

namespace hlx {

class ByteBuffer;

struct ByteList {
  UIntArray values;

  // Reads the count and the values. A truncated record is rejected whole:
  // the answer is false and the list keeps what it held.
  bool Decode(ByteBuffer& buffer);
};

}  // namespace hlx
