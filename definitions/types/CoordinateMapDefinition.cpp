/*
 * Decodes coordinate maps and finds them by key. Decoding fills the two tables and notes the
 * square of each source coordinate; after loading, OnAllLoaded builds the index that FindByKey
 * reads, so a search before that gives -1.
 */
#include "definitions/types/CoordinateMapDefinition.h"

namespace hlx {

namespace {
// Tile y 3200, x 3264 gives the pair (50, 51).
std::pair<int32_t, int32_t> SquareOf(const Coord::Unpacked& c) { return {c.y >> 6, c.x >> 6}; }
}  // namespace

const AssetStatus& CoordinateMapDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 2: key = ReadUInt24(buffer); break;
    case 3: {
      const Coord::Unpacked from = Coord::Unpack(static_cast<int32_t>(buffer.ReadUInt32()));
      const Coord::Unpacked to = Coord::Unpack(static_cast<int32_t>(buffer.ReadUInt32()));
      // A truncated pair is dropped before it can touch the table or the squares.
      if (buffer.Failed()) break;
      // A repeated source coordinate keeps its last target. The target's own square is not
      // recorded.
      coordinateTable[from] = to;
      touchedSquares.insert(SquareOf(from));
      break;
    }
    case 4: {
      const Coord::Unpacked at = Coord::Unpack(static_cast<int32_t>(buffer.ReadUInt32()));
      const int32_t value = static_cast<int32_t>(buffer.ReadUInt32());
      if (buffer.Failed()) break;
      valueTable[at] = value;
      touchedSquares.insert(SquareOf(at));
      break;
    }
    default:
      break;
  }
  return kAssetDone;
}

void CoordinateMapDefinitionProvider::OnAllLoaded() {
  for (int64_t id = static_cast<int64_t>(IdBound()) - 1; id >= 0; --id) {
    DefinitionRef<CoordinateMapDefinition> definition = Lookup(static_cast<int32_t>(id));
    if (definition) keyIndex_[definition->key] = static_cast<int32_t>(id);
  }
}

int32_t CoordinateMapDefinitionProvider::FindByKey(int32_t key) const {
  auto found = keyIndex_.find(key);
  return found != keyIndex_.end() ? found->second : -1;
}

}  // namespace hlx
