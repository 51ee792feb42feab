/*
 * Decodes the kind's definitions strictly, failing on an unknown opcode or a short list, and
 * manages what the provider keeps beside its store. Hold keeps heldRefs sorted, which its own
 * binary search relies on.
 */
#include "definitions/types/Group29Definition.h"

#include <algorithm>

namespace hlx {

const AssetStatus& Group29Definition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: value1 = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 2: {
      const uint8_t count = buffer.ReadUInt8();
      values2.clear();
      // The whole list must fit before any value is read: a count of 3 needs 6 bytes. On failure
      // the list is left empty.
      if (buffer.Failed() || buffer.Remaining() < size_t{count} * 2) return kAssetFailed;
      values2.reserve(count);
      for (uint8_t i = 0; i < count; ++i) values2.push_back(buffer.ReadUInt16());
      break;
    }
    case 3: value3 = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 4: value4 = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 5: value5 = static_cast<int32_t>(buffer.ReadUInt32()); break;
    case 6: value6 = static_cast<int32_t>(buffer.ReadUInt32()); break;
    // No other opcode exists for this kind: its operands cannot be skipped.
    default: return kAssetFailed;
  }
  return kAssetDone;
}

void Group29Provider::Clear() {
  TypedDefinitionProvider<Group29Definition>::Clear();
  // Resetting one by one fixes the release order, which clearing a vector does not promise.
  for (auto& held : heldRefs) held.second.Reset();
  heldRefs.clear();
  frontMap.Clear();
}

void Group29Provider::ReleaseUnused(uint32_t age) {
  TypedDefinitionProvider<Group29Definition>::ReleaseUnused(age);
  frontMap.ReleaseOld(age);
}

void Group29Provider::Hold(uint64_t key, const SharedRef<HeldObject>& object) {
  // Finds the first key not below the new one, so inserting 3 into 2, 5 puts it before 5.
  auto it = std::lower_bound(heldRefs.begin(), heldRefs.end(), key,
                             [](const auto& entry, uint64_t k) { return entry.first < k; });
  if (it != heldRefs.end() && it->first == key) {
    it->second = object;
    return;
  }
  heldRefs.insert(it, {key, object});
}

}  // namespace hlx
