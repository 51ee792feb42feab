// Feeds arbitrary bytes to the light loader of the world update: the light
// files of a map square and, for a region square, the packed chunk words
// that say which chunks of which source squares its chunks copy. The input
// is {flags byte; when bit 0 is set: level byte, word count byte, that many
// 32-bit big-endian packed chunk words (a 10 x 10 grid, row by row)}, then
// the light files, separated by the two bytes 0xFE 0xFE (one per source
// square of the layout, or one for an ordinary square). Whatever the bytes:
// no read leaves a file, a malformed file gives no lights, every light keeps
// one span per row of the footprint its radius covers, each span inside it,
// and the assembled lights of a region lie inside the square.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "world/update/MapRegionLayout.h"
#include "world/update/MapSquareLightLoader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int32_t kSquareX = 50;
constexpr int32_t kSquareY = 50;

// Known heights on levels 0 and 1, none above.
class Ground final : public hlx::GroundHeightQuery {
 public:
  bool GroundHeightAt(int32_t level, int32_t worldX, int32_t worldZ, int32_t& height) const override {
    if (level > 1) return false;
    height = -((worldX ^ worldZ) & 1023);
    return true;
  }
};

// A footprint of 2j + 1 rows goes with the radius 512 j + 256. (A placed
// copy keeps its footprint in its spans alone.)
void CheckLight(const hlx::PointLight& light) {
  Check(light.level >= 0 && light.level < 8);
  const size_t rows = light.spans.size();
  Check(rows % 2 == 1 && light.radius == static_cast<int32_t>(512 * (rows / 2) + 256));
  for (uint32_t span : light.spans) {
    const uint32_t start = span >> 8;
    const uint32_t length = span & 0xFF;
    Check(start + length <= rows);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t at = 1;
  hlx::SharedRef<hlx::MapRegionLayout> layout;
  if (data[0] & 1) {
    if (size < 3) return 0;
    const int32_t level = data[1] & 3;
    const size_t words = data[2];
    at = 3;
    hlx::PackedRegionData packed;
    auto& rows = packed.levels[static_cast<size_t>(level)];
    rows.assign(hlx::MapRegionLayout::kSide, std::vector<int32_t>(hlx::MapRegionLayout::kSide, -1));
    for (size_t i = 0; i < words && i < 100 && at + 4 <= size; ++i, at += 4) {
      const uint32_t word = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
                            data[at + 3];
      rows[i / hlx::MapRegionLayout::kSide][i % hlx::MapRegionLayout::kSide] = static_cast<int32_t>(word);
    }
    layout = hlx::MakeShared<hlx::MapRegionLayout>();
    hlx::MapRegionLayout::BuildFromPacked(*layout, packed, kSquareX * 8 - 1, kSquareY * 8 - 1, kSquareX, kSquareY);
  }

  hlx::MapSquareLightLoader loader(kSquareX, kSquareY, layout);
  loader.sourceLists.resize(layout ? std::max<size_t>(layout->sourceSquares.size(), 1) : 1);
  size_t file = 0;
  while (at <= size && file < loader.sourceLists.size()) {
    size_t end = at;
    while (end + 1 < size && !(data[end] == 0xFE && data[end + 1] == 0xFE)) ++end;
    if (end + 1 >= size) end = size;
    hlx::PointLightList& list = loader.sourceLists[file++];
    if (!hlx::MapSquareLightLoader::DecodeFile(list, data + at, end - at)) Check(list.empty());
    for (const auto& light : list) {
      CheckLight(*light);
      Check(light->footprintSize == static_cast<int32_t>(light->spans.size()));
    }
    at = end + 2;
  }
  loader.Assemble();
  loader.LiftOntoGround(Ground());
  for (const auto& light : loader.result) {
    CheckLight(*light);
    if (layout) {
      Check(light->x >= 0.0f && light->x < 64.0f * 512.0f);
      Check(light->z >= 0.0f && light->z < 64.0f * 512.0f);
    }
  }
  return 0;
}
