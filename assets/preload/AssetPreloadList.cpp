#include "assets/preload/AssetPreloadList.h"

#include <algorithm>
#include <cstring>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

bool AssetPreloadList::OnRecordLoaded(const uint8_t* value, uint64_t length) {
  if (value == nullptr || length < 4) return false;
  ByteBuffer record;
  record.Resize(length);
  record.WriteBytes(value, length);
  record.SetPosition(0);
  const uint32_t format = record.ReadUInt8();
  const uint32_t version = record.ReadUInt8();
  const uint32_t count = record.ReadUInt16();
  if (record.Failed() || format != kFormat || version != kVersion) return false;
  if (count == 0) return true;
  // As many entries as the list's storage holds, at most the count.
  const size_t take = std::min<size_t>(count, entries.capacity());
  // A record shorter than what is read from it is damaged: none of it is trusted.
  if (length - 4 < static_cast<uint64_t>(take) * 8) return false;
  for (size_t i = 0; i < take; ++i) {
    uint8_t bytes[8];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(record.ReadUInt8());
    uint64_t entry = 0;
    std::memcpy(&entry, bytes, sizeof entry);  // stored in the machine's own order
    entries.push_back(entry);
  }
  return !record.Failed();
}

}  // namespace hlx
