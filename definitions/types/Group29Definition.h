// Group29Definition and Group29Provider: the kind-29 definitions (group 29
// of the configuration archive, file = id) that the sky pass and the world
// update read, and the kind's provider.
//
// A definition holds five integers and a list of 16-bit values, filled by
// the opcodes 1 to 6; an opcode the kind does not know makes the stream
// malformed (its operand size is unknown), so the file fails. The value
// list is bounded by its one-byte count.
//
// Group29Provider adds to the kind's store a front map of four decoded
// definitions keyed by id (DefinitionLruMap), which the asset-set code fills,
// and `heldRefs`: pending objects kept by 64-bit key in ascending order.
// Clear empties the store, then the held references in array order, then the
// front map; ReleaseUnused sweeps the store, then the front map. The
// provider owns both; main thread only, like their fillers.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/Definition.h"
#include "definitions/stores/DefinitionProvider.h"
#include "definitions/stores/LruDefinitionCache.h"

namespace hlx {

inline constexpr uint32_t kGroup29Slot = 29;

class Group29Definition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 16;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t value1 = -1;
  std::vector<uint16_t> values2;
  int32_t value3 = -1;
  int32_t value4 = 0;
  int32_t value5 = -1;
  int32_t value6 = -1;
};

// Something a provider keeps while it is pending, known only as something to release.
class HeldObject {
 public:
  virtual ~HeldObject() = default;
};

class Group29Provider final : public TypedDefinitionProvider<Group29Definition> {
 public:
  static constexpr uint32_t kFrontMapCapacity = 4;
  using TypedDefinitionProvider<Group29Definition>::TypedDefinitionProvider;

  void Clear() override;
  void ReleaseUnused(uint32_t age) override;
  // Keeps `object` under `key`, in ascending key order (an existing key is replaced).
  void Hold(uint64_t key, const SharedRef<HeldObject>& object);

  DefinitionLruMap frontMap{kFrontMapCapacity};
  std::vector<std::pair<uint64_t, SharedRef<HeldObject>>> heldRefs;
};

}  // namespace hlx
