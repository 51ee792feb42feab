// CoordinateMapDefinition: a 24-bit key, a table from world coordinates to
// other coordinates, a table from coordinates to 32-bit values, and the set
// of map squares (y square, x square: tile coordinates >> 6) those tables
// touch. Both tables order their coordinates by (level, y, x).
//
// CoordinateMapDefinitionProvider keeps the kind's whole table (preloaded)
// and, once every id is loaded, the key index: each key mapped to the lowest
// id that carries it. The index is built inside the table's last preparation
// step on the main thread and read there afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/containers/SmallContainers.h"
#include "definitions/Definition.h"
#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

struct CoordLess {
  bool operator()(const Coord::Unpacked& a, const Coord::Unpacked& b) const {
    return Int3Less(Int3{a.level, a.y, a.x}, Int3{b.level, b.y, b.x});
  }
};

class CoordinateMapDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 1024;

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;

  int32_t key = 0;
  std::map<Coord::Unpacked, int32_t, CoordLess> valueTable;
  std::map<Coord::Unpacked, Coord::Unpacked, CoordLess> coordinateTable;
  std::set<std::pair<int32_t, int32_t>> touchedSquares;  // (y square, x square)
};

class CoordinateMapDefinitionProvider final : public TypedDefinitionProvider<CoordinateMapDefinition> {
 public:
  using TypedDefinitionProvider::TypedDefinitionProvider;

  // BuildKeyIndex: walks the ids downwards so that each key keeps its lowest id.
  void OnAllLoaded() override;
  // The id carrying the key, or -1.
  int32_t FindByKey(int32_t key) const;
  size_t KeyCount() const { return keyIndex_.size(); }

 private:
  std::unordered_map<int32_t, int32_t> keyIndex_;
};

}  // namespace hlx
