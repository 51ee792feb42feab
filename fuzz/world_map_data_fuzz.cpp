// The world map's data readers from arbitrary bytes: the first byte picks
// the reader (tile record, area data, details file, area details with
// geometry, position list), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "interface/mapview/MapAreaData.h"
#include "interface/mapview/MapAreaList.h"

namespace {

hlx::ByteBuffer WorldMapFuzzBytes(const uint8_t* data, size_t size) {
  hlx::ByteBuffer in;
  if (size > 0) {
    in.Resize(size);
    in.WriteBytes(data, size);
  }
  in.SetPosition(0);
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  const uint8_t which = data[0] % 5;
  ++data;
  --size;
  switch (which) {
    case 0: {
      ByteBuffer in = WorldMapFuzzBytes(data, size);
      std::vector<MapLocationRecord> out;
      ReadMapTileElements(in, 1, 2, out);
      break;
    }
    case 1: {
      ByteBuffer in = WorldMapFuzzBytes(data, size);
      MapChunkGrid grid;
      grid.originX = 64;
      grid.originY = 128;
      grid.chunksAcross = grid.chunksUp = 16;
      grid.presence.assign(256, 0);
      std::vector<MapLocationRecord> out;
      DecodeMapAreaData(in, grid, out);
      break;
    }
    case 2: {
      ByteBuffer in = WorldMapFuzzBytes(data, size);
      MapDetails details;
      DecodeMapDetails(in, 128, details);
      break;
    }
    case 3: {
      // The first byte splits the rest into the details and geometry files.
      const size_t split = size > 0 ? data[0] % (size) : 0;
      ByteBuffer details = WorldMapFuzzBytes(data + (size > 0 ? 1 : 0), split > 0 ? split - 1 : 0);
      ByteBuffer geometry = WorldMapFuzzBytes(data + split, size - split);
      MapArea area(nullptr, 0);
      area.Decode(details, geometry);
      break;
    }
    default: {
      ByteBuffer in = WorldMapFuzzBytes(data, size);
      MapArea area(nullptr, 0);
      area.DecodePositions(in);
      break;
    }
  }
  return 0;
}
