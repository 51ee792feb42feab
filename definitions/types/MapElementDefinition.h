// MapElementDefinition: something a map interface component draws at a tile
// (group 36 of the configuration archive): a label, up to five option texts
// with a name and a category, two visibility conditions over script
// variables and an optional filled polygon (MapElementPolygon), which the
// decoder triangulates at once (ear clipping) and whose tile bounds
// PostDecode computes.
//
// The definition owns its polygon, texts and arrays. Bounds: reads go
// through the bounded ByteBuffer; a polygon of fewer than three points has
// no triangle; products in the triangulation are 64-bit. Threads: decoded on
// the loading thread, read-only once published.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "definitions/Definition.h"

namespace hlx {

struct MapElementPolygon {
  struct Point {
    int32_t x;
    int32_t y;
  };
  std::vector<Point> points;  // 1/512 tile units
  int32_t minX = INT32_MAX;
  int32_t minY = INT32_MAX;
  int32_t maxX = INT32_MIN;
  int32_t maxY = INT32_MIN;
  uint32_t fillColour = 0;
  int32_t values23[3] = {-1, -1, -1};
  std::vector<uint32_t> colours;
  std::vector<int32_t> pointValues;
  std::vector<int32_t> triangles;  // three point indices per triangle
};

// Ear clipping of the polygon's points into its triangle list.
void TriangulatePolygon(MapElementPolygon& polygon);

class MapElementDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 2048;
  static constexpr int32_t kOptionCount = 5;
  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  // The polygon's tile bounds.
  void PostDecode() override;

  // The members the map drawing reads, by their role there (the members
  // keep the names of the opcodes that set them).
  int32_t SpriteId() const { return value1; }
  int32_t HoverSpriteId() const { return value2; }
  int32_t FlashSpriteId() const { return value18; }
  int32_t SecondaryKey() const { return value25; }
  int32_t HorizontalAlign() const { return value29; }  // 0 left, 1 centre, 2 right
  int32_t VerticalAlign() const { return value30; }    // 0 top, 1 centre, 2 bottom
  int32_t LabelSize() const { return labelClass; }     // font size class 0 to 2
  uint32_t LabelColour() const { return colour1; }
  uint32_t LabelHoverColour() const { return colour2; }  // 0xFFFFFFFF: none
  uint32_t LabelBackground() const { return colour3; }   // 0: none
  uint32_t LabelBorder() const { return colour4; }       // 0: none

  int32_t value1 = -1;
  int32_t value2 = -1;
  String label;
  uint32_t colour1 = 0;
  uint32_t colour2 = 0xFFFFFFFFu;
  int32_t labelClass = 0;
  uint32_t colour4 = 0;
  uint32_t colour3 = 0;
  bool shown = true;
  bool flag2 = false;
  bool flag3 = true;
  std::vector<String> optionTexts;  // empty, or kOptionCount texts
  String name;
  int32_t value18 = -1;
  int32_t condition1Minimum = -1;
  int32_t condition1Maximum = -1;
  int32_t condition1VarBit = -1;
  int32_t condition1Variable = -1;
  int32_t condition2Minimum = -1;
  int32_t condition2Maximum = -1;
  int32_t condition2VarBit = -1;
  int32_t condition2Variable = -1;
  std::vector<int32_t> valueSelection;
  std::unique_ptr<MapElementPolygon> polygon;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  bool flag16 = true;
  int32_t category = -1;
  int32_t value25 = -1;
  int32_t value28 = -1;
  int32_t value29 = 1;
  int32_t value30 = 1;

 private:
  MapElementPolygon& Polygon();
  void ReadPolygon(ByteBuffer& buffer);
};

}  // namespace hlx
