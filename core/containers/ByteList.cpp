#include "core/containers/ByteList.h"

#include "core/buffer/ByteBuffer.h"

namespace hlx {

bool ByteList::Decode(ByteBuffer& buffer) {
  const uint8_t count = buffer.ReadUInt8();
  UIntArray decoded;
  decoded.Allocate(count);
  for (uint32_t i = 0; i < count; ++i) decoded[i] = buffer.ReadUInt8();
  if (buffer.Failed()) return false;
  values = std::move(decoded);
  return true;
}

}  // namespace hlx
