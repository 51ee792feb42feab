/*
 * Decodes a map element record opcode by opcode and turns its optional outline into triangles and
 * tile bounds. DecodeOpcode stores plain values straight into members, while opcode 15 goes
 * through ReadPolygon, which hands the outline to TriangulatePolygon at once. Opcodes 15 and 23
 * share one polygon, created on first use, so either may come first. PostDecode derives the bounds
 * from the stored points and so has to run after the last opcode.
 */
#include "definitions/types/MapElementDefinition.h"

#include <algorithm>

namespace hlx {

namespace {

// The sign tells which way the outline turns at c, and 0 means the three points lie on one line.
// Coordinates are 16-bit values times 512, so a product can exceed 32 bits; the operands are
// widened before subtracting.
int64_t Cross(const MapElementPolygon::Point& p, const MapElementPolygon::Point& c, const MapElementPolygon::Point& q) {
  return (int64_t{p.x} - q.x) * (int64_t{c.y} - q.y) - (int64_t{p.y} - q.y) * (int64_t{c.x} - q.x);
}

// The sign tells on which side of the line from a to b the point v lies; 0 is on the line.
int64_t Side(const MapElementPolygon::Point& v, const MapElementPolygon::Point& a, const MapElementPolygon::Point& b) {
  return (int64_t{v.x} - a.x) * (int64_t{b.y} - a.y) - (int64_t{v.y} - a.y) * (int64_t{b.x} - a.x);
}

}  // namespace

void TriangulatePolygon(MapElementPolygon& polygon) {
  const std::vector<MapElementPolygon::Point>& points = polygon.points;
  const size_t count = points.size();
  polygon.triangles.clear();
  if (count < 3) return;
  polygon.triangles.reserve(count * 3);
  // Indices of the points not yet cut off. The points themselves stay in place, so triangles can
  // refer to them by index.
  std::vector<int32_t> work(count);
  for (size_t i = 0; i < count; ++i) work[i] = static_cast<int32_t>(i);
  // The orientation, counted once before the first walk.
  int32_t negative = 0;
  int32_t positive = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto& p = points[(i + count - 1) % count];
    const auto& q = points[(i + 1) % count];
    (Cross(p, points[i], q) < 0 ? negative : positive) += 1;
  }
  // Gives convex corners a negative turn for either orientation. The square (0,0), (1,0), (1,1),
  // (0,1) has four positive corners, so flip is set and each turn of 1 becomes -1.
  const bool flip = negative <= positive;
  while (work.size() >= 3) {
    const size_t m = work.size();
    bool found = false;
    for (size_t c = 0; c < m; ++c) {
      const size_t pi = (c + m - 1) % m;
      const size_t qi = (c + 1) % m;
      const auto& p = points[work[pi]];
      const auto& cp = points[work[c]];
      const auto& q = points[work[qi]];
      int64_t turn = Cross(p, cp, q);
      if (flip) turn = -turn;
      // Reflex corners and straight ones (turn 0) cannot be ears.
      if (turn >= 0) continue;
      // An ear may contain no other remaining point. A point counts as inside when all three edge
      // tests agree, with 0 falling on the non-negative side.
      bool inside = false;
      for (size_t v = 0; v < m && !inside; ++v) {
        if (v == pi || v == c || v == qi) continue;
        const auto& vp = points[work[v]];
        const bool d1 = Side(vp, cp, p) < 0;
        const bool d2 = Side(vp, p, q) < 0;
        const bool d3 = Side(vp, q, cp) < 0;
        inside = d1 == d2 && d2 == d3;
      }
      if (inside) continue;
      // The two orders give the triangles the same winding whichever way the outline runs. The
      // square above yields {3, 0, 1}, then {3, 1, 2}.
      if (negative > positive) {
        polygon.triangles.insert(polygon.triangles.end(), {work[qi], work[c], work[pi]});
      } else {
        polygon.triangles.insert(polygon.triangles.end(), {work[pi], work[c], work[qi]});
      }
      // Each pass removes one index and then searches again from the start, so the loop ends after
      // at most count - 2 triangles.
      work.erase(work.begin() + static_cast<std::ptrdiff_t>(c));
      found = true;
      break;
    }
    if (!found) break;  // no ear left: keep what was found
  }
}

MapElementPolygon& MapElementDefinition::Polygon() {
  if (!polygon) polygon = std::make_unique<MapElementPolygon>();
  return *polygon;
}

void MapElementDefinition::ReadPolygon(ByteBuffer& buffer) {
  MapElementPolygon& poly = Polygon();
  const uint32_t n = buffer.ReadUInt8();
  // The count is one byte, so sizing before the data is read costs at most 255 entries. The loops
  // stop at the first failed read.
  poly.points.assign(n, {0, 0});
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) {
    poly.points[i].x = ReadInt16(buffer) * 512;
    poly.points[i].y = ReadInt16(buffer) * 512;
  }
  poly.fillColour = RotateLeft8(buffer.ReadUInt32());
  const uint32_t m = buffer.ReadUInt8();
  poly.colours.assign(m, 0);
  for (uint32_t i = 0; i < m && !buffer.Failed(); ++i) poly.colours[i] = RotateLeft8(buffer.ReadUInt32());
  // One value per point as read, the closing point included, so this list can be one longer than
  // points afterwards.
  poly.pointValues.assign(n, 0);
  for (uint32_t i = 0; i < n && !buffer.Failed(); ++i) poly.pointValues[i] = static_cast<int8_t>(buffer.ReadUInt8());
  // After a failed read the remaining points are still zero, so no triangles are built from them.
  if (buffer.Failed()) return;
  // A closed outline repeats its first point (a single point is its own
  // last point and goes too); with no point there is nothing to close.
  if (n > 0 && poly.points.front().x == poly.points.back().x && poly.points.front().y == poly.points.back().y) {
    poly.points.pop_back();
  }
  TriangulatePolygon(poly);
}

const AssetStatus& MapElementDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: value1 = buffer.ReadSmart32(); break;
    case 2: value2 = buffer.ReadSmart32(); break;
    case 3: buffer.ReadGameString(label); break;
    // The 24 bits move up and the low byte is filled with 0xFF: 0x112233 becomes 0x112233FF.
    case 4: colour1 = (static_cast<uint32_t>(ReadUInt24(buffer)) << 8) | 0xFF; break;
    case 5: colour2 = (static_cast<uint32_t>(ReadUInt24(buffer)) << 8) | 0xFF; break;
    case 6: labelClass = buffer.ReadUInt8(); break;
    case 7: {
      const uint8_t flags = buffer.ReadUInt8();
      // The bits only move the flags away from their defaults: 1 changes nothing, 0 clears shown,
      // 3 sets flag2.
      if ((flags & 1) == 0) shown = false;
      if ((flags & 2) != 0) flag2 = true;
      break;
    }
    case 8: flag3 = buffer.ReadUInt8() == 1; break;
    case 9:
    case 20: {
      // Both opcodes have the same layout, and the locals keep the four reads in stream order.
      // Opcode 9 fills the first condition, 20 the second.
      const int32_t varBit = ReadNullableId16(buffer);
      const int32_t variable = ReadNullableId16(buffer);
      const int32_t minimum = static_cast<int32_t>(buffer.ReadUInt32());
      const int32_t maximum = static_cast<int32_t>(buffer.ReadUInt32());
      (opcode == 9 ? condition1VarBit : condition2VarBit) = varBit;
      (opcode == 9 ? condition1Variable : condition2Variable) = variable;
      (opcode == 9 ? condition1Minimum : condition2Minimum) = minimum;
      (opcode == 9 ? condition1Maximum : condition2Maximum) = maximum;
      break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      // The first option opcode creates all five texts, so opcode 12 can write index 2 while the
      // others stay empty.
      if (optionTexts.empty()) optionTexts.resize(kOptionCount);
      buffer.ReadGameString(optionTexts[opcode - 10]);
      break;
    case 15: ReadPolygon(buffer); break;
    case 16: flag16 = false; break;
    case 17: buffer.ReadGameString(name); break;
    case 18: value18 = buffer.ReadSmart32(); break;
    case 19: category = buffer.ReadUInt16(); break;
    case 21: colour3 = RotateLeft8(buffer.ReadUInt32()); break;
    case 22: colour4 = RotateLeft8(buffer.ReadUInt32()); break;
    case 23: {
      MapElementPolygon& poly = Polygon();
      for (int32_t& v : poly.values23) v = buffer.ReadUInt8();
      break;
    }
    case 24:
      offsetX = ReadInt16(buffer) * 512;
      offsetY = ReadInt16(buffer) * 512;
      break;
    case 25: value25 = buffer.ReadSmart32(); break;
    case 26:
    case 27: ReadIdSelection(buffer, opcode == 27, condition1VarBit, condition1Variable, valueSelection); break;
    case 28: value28 = buffer.ReadUInt8(); break;
    case 29: value29 = buffer.ReadUInt8(); break;
    case 30: value30 = buffer.ReadUInt8(); break;
    case 249: DecodeParams(buffer); break;
    default: break;
  }
  // Returned even when a read ran past the end; that failure shows only in the buffer's own state.
  return kAssetDone;
}

void MapElementDefinition::PostDecode() {
  // The polygon can exist without points when only opcode 23 created it; the bounds then keep
  // their inverted start values.
  if (!polygon || polygon->points.empty()) return;
  for (const MapElementPolygon::Point& p : polygon->points) {
    // Undoes the scaling of ReadPolygon exactly: a stored -3 became -1536 and gives tile -3 again.
    polygon->minX = std::min(polygon->minX, p.x / 512);
    polygon->maxX = std::max(polygon->maxX, p.x / 512);
    polygon->minY = std::min(polygon->minY, p.y / 512);
    polygon->maxY = std::max(polygon->maxY, p.y / 512);
  }
}

}  // namespace hlx
