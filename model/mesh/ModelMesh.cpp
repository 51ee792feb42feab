/*
 * Builds a triangle mesh from its model file body, then turns, colours and compacts it for upload.
 * Decode fills the float positions, attributes, index lists and the slot tables; Rotate works on
 * the float positions, so it must run before QuantisePositions, which replaces them with 16-bit
 * ones and frees them. ApplyFaceColours and PruneDetailLevels need only the index lists and the
 * attribute or face arrays. The slot maps stay sorted by id and the groups by slot, because every
 * lookup is a binary search.
 */
#include "model/mesh/ModelMesh.h"

#include <algorithm>
#include <cmath>

#include "core/buffer/ByteBuffer.h"
#include "core/image/Colour.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "definitions/types/GroundDefinitions.h"
#include "model/mesh/ModelFileReader.h"

namespace hlx {

// Answers 0 for an unknown id. That is unambiguous because Decode starts both slot counters at 1.
uint16_t FindSlot(const std::vector<SlotMapEntry>& map, uint16_t id) {
  auto it = std::lower_bound(map.begin(), map.end(), id, [](const SlotMapEntry& e, uint16_t key) { return e.id < key; });
  return it != map.end() && it->id == id ? it->slot : 0;
}

// Slots follow first appearance while the map stays ordered by id: ids 40, 7, 40 get slots 1, 2,
// 1, and the map ends as 7 to 2, 40 to 1.
uint16_t FindOrInsertSlot(std::vector<SlotMapEntry>& map, uint16_t id, uint8_t& next, bool& overflow) {
  auto it = std::lower_bound(map.begin(), map.end(), id, [](const SlotMapEntry& e, uint16_t key) { return e.id < key; });
  // Known ids are answered before the counter is tested, so they still resolve once all 255 slots
  // are taken.
  if (it != map.end() && it->id == id) return it->slot;
  // Slot bytes hold 1..255; a 256th id has no slot to take.
  if (next == 0) {
    overflow = true;
    return 0;
  }
  const uint16_t slot = next;
  map.insert(it, SlotMapEntry{id, slot});
  next = static_cast<uint8_t>(next + 1);  // wraps to 0 after 255: the next insert overflows
  return slot;
}

// The reference holds only until the next insertion, which may move the groups. The reserve
// applies only to a newly made group.
MeshGroup& GroupForSlot(std::vector<MeshGroup>& groups, uint16_t slot, uint32_t reserve) {
  auto it = std::lower_bound(groups.begin(), groups.end(), slot,
                             [](const MeshGroup& g, uint16_t key) { return g.slot < key; });
  if (it != groups.end() && it->slot == slot) return *it;
  it = groups.insert(it, MeshGroup{slot, {}});
  it->vertices.reserve(reserve);
  return *it;
}

const MeshGroup* FindGroup(const std::vector<MeshGroup>& groups, uint16_t slot) {
  auto it = std::lower_bound(groups.begin(), groups.end(), slot,
                             [](const MeshGroup& g, uint16_t key) { return g.slot < key; });
  return it != groups.end() && it->slot == slot ? &*it : nullptr;
}

// Reads the blocks strictly in file order, testing each block's size against the remaining bytes
// first. On false the mesh is left partly filled and must not be used.
bool ModelMesh::Decode(ByteBuffer& buffer, uint32_t flags) {
  ModelFileReader in(buffer);
  hasFaceColours = (flags & kFlagFaceColours) ? 1 : 0;
  hasFaceAlphas = (flags & kFlagFaceAlphas) ? 1 : 0;
  noDraw = (flags & kFlagNoDraw) ? 1 : 0;
  changed = 0;

  const uint32_t faces = in.U16();
  // For example, 100 faces with colours and alphas but no textures need 100 * (2 + 1) = 300 bytes.
  const uint64_t faceBytes = uint64_t{faces} * (((flags & kFlagFaceColours) ? 2 : 0) + ((flags & kFlagFaceAlphas) ? 1 : 0) +
                                                ((flags & kFlagFaceTextures) ? 2 : 0));
  if (in.Failed() || faceBytes > in.Remaining()) return false;
  faceColours.assign(faces, 0xFFFF);
  if (flags & kFlagFaceColours) {
    for (uint32_t f = 0; f < faces; ++f) faceColours[f] = in.U16();
  }
  faceAlphas.assign(faces, 0xFF);
  if (flags & kFlagFaceAlphas) {
    for (uint32_t f = 0; f < faces; ++f) faceAlphas[f] = in.U8();
  }
  std::vector<uint16_t> faceTextures;
  if (flags & kFlagFaceTextures) {
    faceTextures.resize(faces);
    for (uint32_t f = 0; f < faces; ++f) faceTextures[f] = in.U16();
  }

  const uint32_t lists = in.U8();
  if (in.Failed() || lists < 1 || lists > kMeshDetailLevels) return false;
  for (uint32_t i = 0; i < lists; ++i) {
    const uint32_t n = in.U16();
    // A bad count rejects the whole mesh: reading on from here would take
    // the rest of its body for the next record.
    if (in.Failed() || n % 3 != 0 || uint64_t{n} * 2 > in.Remaining()) return false;
    indexLists[i].resize(n);
    for (uint32_t k = 0; k < n; ++k) indexLists[i][k] = in.U16();
  }
  // Absent levels repeat the last list read, so every level can be indexed; PruneDetailLevels
  // later drops such repeats.
  for (uint32_t i = lists; i < kMeshDetailLevels; ++i) indexLists[i] = indexLists[lists - 1];
  indexListCount = kMeshDetailLevels;

  const uint32_t vertices = in.U16();
  if (in.Failed()) return false;
  // Position, normal, tangent and texture coordinates take 17 bytes a vertex, 19 with a group id.
  const uint64_t vertexBytes = uint64_t{vertices} * (6 + 3 + 4 + 4 + ((flags & kFlagVertexGroups) ? 2 : 0));
  if (vertexBytes > in.Remaining()) return false;
  // Must come before the texture pass below, which writes through these indices without a test of
  // its own.
  for (uint32_t i = 0; i < kMeshDetailLevels; ++i) {
    for (uint16_t index : indexLists[i]) {
      if (index >= vertices) return false;
    }
  }
  // The texture pass reads three indices per face from the first list, so a shorter list would be
  // read past its end.
  if ((flags & kFlagFaceTextures) && indexLists[0].size() < uint64_t{faces} * 3 && vertices > 0) return false;

  attributes.assign(vertices, VertexAttributes{});
  positions.assign(vertices, VertexPosition{});
  textureMap.clear();
  groupMap.clear();
  groups.clear();
  groups.reserve(56);
  nextTextureSlot = 1;
  nextGroupSlot = 1;
  if (vertices == 0) return true;

  for (uint32_t v = 0; v < vertices; ++v) {
    positions[v].x = static_cast<float>(in.S16());
    positions[v].y = static_cast<float>(in.S16());
    positions[v].z = static_cast<float>(in.S16());
  }
  for (uint32_t v = 0; v < vertices; ++v) {
    for (int k = 0; k < 3; ++k) attributes[v].normal[k] = static_cast<int8_t>(in.U8());
  }
  for (uint32_t v = 0; v < vertices; ++v) {
    for (int k = 0; k < 4; ++k) attributes[v].tangent[k] = static_cast<int8_t>(in.U8());
  }
  // The one big-endian field of the file.
  for (uint32_t v = 0; v < vertices; ++v) {
    attributes[v].u = in.U16BigEndian();
    attributes[v].v = in.U16BigEndian();
  }
  if (flags & kFlagVertexGroups) {
    // Counting first lets each group reserve its exact size. Vertices without an id count under
    // slot 0 and form a group of their own.
    uint32_t slotCounts[256] = {};
    bool overflow = false;
    for (uint32_t v = 0; v < vertices; ++v) {
      const uint16_t id = in.U16();
      uint16_t slot = 0;
      if (id != kNoId) slot = FindOrInsertSlot(groupMap, id, nextGroupSlot, overflow);
      positions[v].groupSlot = static_cast<uint8_t>(slot);
      ++slotCounts[slot];
    }
    // Ids that found no slot were given 0 and would mix with the vertices that have none, so the
    // mesh is rejected.
    if (overflow) return false;
    for (uint32_t v = 0; v < vertices; ++v) {
      const uint8_t slot = positions[v].groupSlot;
      GroupForSlot(groups, slot, slotCounts[slot]).vertices.push_back(static_cast<uint16_t>(v));
    }
  }
  if (in.Failed()) return false;

  if ((flags & kFlagFaceTextures) && faces > 0) {
    bool overflow = false;
    for (uint32_t f = 0; f < faces; ++f) {
      const uint16_t id = faceTextures[f];
      if (id == kNoId) continue;
      const uint16_t slot = FindOrInsertSlot(textureMap, id, nextTextureSlot, overflow);
      // A vertex shared by faces of different textures keeps the slot of the last such face;
      // corners touched only by faces without a texture keep their earlier value.
      for (int c = 0; c < 3; ++c) positions[indexLists[0][3 * f + c]].textureSlot = static_cast<uint8_t>(slot);
    }
    if (overflow) return false;
  }
  return true;
}

// Relies on bounds matching the positions, since the scale comes from it alone.
void ModelMesh::QuantisePositions() {
  const float x0 = bounds.min.x, y0 = bounds.min.y, z0 = bounds.min.z;
  const float x1 = bounds.max.x, y1 = bounds.max.y, z1 = bounds.max.z;
  float factor = 1.0f;
  const float values[6] = {x0, y0, z0, x1, y1, z1};
  // An empty box (no vertices) is no extent: its scale stays 1.
  bool outside = false;
  if (!bounds.IsEmpty()) {
    for (float value : values) outside = outside || value > 32767.0f || value < -32768.0f;
  }
  if (outside) {
    // One factor serves all three axes, which keeps the proportions. With a largest magnitude of
    // 65534 the factor is 0.5 and positionScale about 2, so 40000 is stored as 20000 and scales
    // back to about 40000.
    const float extent = std::max(std::fabs(std::min({x0, y0, z0})), std::max({x1, y1, z1}));
    positionScale = extent * 3.0518509e-05f;
    factor = 32767.0f / extent;
  }
  quantised.resize(positions.size());
  if (positions.empty()) {
    positions = std::vector<VertexPosition>();
    return;
  }
  // Fractions are cut toward zero: 10.9 gives 10 and -10.9 gives -10. NaN fails the first
  // comparison and becomes -32768, so it never reaches the integer conversion.
  auto fix = [factor](float value) {
    const float scaled = value * factor;
    // Out-of-range values (an empty box, a stray vertex) clamp instead of
    // overflowing the conversion.
    if (!(scaled > -32768.0f)) return int16_t{-32768};
    if (scaled > 32767.0f) return int16_t{32767};
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
  };
  for (size_t v = 0; v < positions.size(); ++v) {
    quantised[v].x = fix(positions[v].x);
    quantised[v].y = fix(positions[v].y);
    quantised[v].z = fix(positions[v].z);
    quantised[v].groupSlot = positions[v].groupSlot;
    quantised[v].textureSlot = positions[v].textureSlot;
  }
  // Assigning a fresh vector gives the memory back, which clear() would keep.
  positions = std::vector<VertexPosition>();
}

// The range counts entries of the first index list, not faces: entry 7 belongs to face 2. Where
// faces share a vertex, the last entry in the range decides its colour.
void ModelMesh::ApplyFaceColours(uint32_t first, uint32_t end, int32_t lightness, int32_t amount,
                                 int32_t brightness) {
  const int32_t* palette = BuildHslPalette();
  const std::vector<uint16_t>& list = indexLists[0];
  // An end beyond the list is cut to its size.
  const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(end, list.size()));
  for (uint32_t i = first; i < last; ++i) {
    const uint32_t face = i / 3;
    const uint32_t vertex = list[i];
    if (face >= faceColours.size() || vertex >= attributes.size()) continue;
    const uint32_t base = palette != nullptr ? static_cast<uint32_t>(palette[faceColours[face]]) & 0xFFFFFF : 0;
    const uint32_t blended = BlendColour(base, lightness, amount, brightness);
    VertexAttributes& a = attributes[vertex];
    a.colour[0] = static_cast<uint8_t>(blended >> 16);
    a.colour[1] = static_cast<uint8_t>(blended >> 8);
    a.colour[2] = static_cast<uint8_t>(blended);
    a.colour[3] = face < faceAlphas.size() ? faceAlphas[face] : 0xFF;
    // The palette colour is kept unblended beside the blended one.
    a.baseColour[0] = static_cast<uint8_t>(base >> 16);
    a.baseColour[1] = static_cast<uint8_t>(base >> 8);
    a.baseColour[2] = static_cast<uint8_t>(base);
  }
}

// Works from the last level back and stops at the first one worth keeping; level 0 always stays.
void ModelMesh::PruneDetailLevels() {
  if (indexListCount > kMeshDetailLevels) indexListCount = kMeshDetailLevels;
  while (indexListCount > 1) {
    const uint32_t k = indexListCount - 1;
    const size_t here = indexLists[k].size();
    const size_t before = indexLists[k - 1].size();
    // A level must save both at least 2% and 200 indices. From 3000, 2850 goes (150 saved) and
    // 2700 stays; from 60000, 59000 goes because it exceeds 58800. The before >= here test keeps
    // the unsigned subtraction from wrapping.
    const bool drop = here == 0 || static_cast<double>(here) > 0.98 * static_cast<double>(before) ||
                      (before >= here && before - here <= 199);
    if (!drop) break;
    indexLists[k] = std::vector<uint16_t>();
    --indexListCount;
  }
}

namespace {

void RotateVector(float p[3], const Quaternion& q) {
  Vector3 v{p[0], p[1], p[2]};
  v.Rotate(q);
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// Clamps because a turned component can land slightly beyond 1; 0.5 gives 63.5, cut to 63.
int8_t ToSignedByte(float component) {
  const float scaled = component * 127.0f;
  if (scaled >= 127.0f) return 127;
  if (scaled <= -128.0f) return -128;
  return static_cast<int8_t>(static_cast<int32_t>(scaled));
}

// Turns only the first three bytes, so a tangent's fourth keeps its value.
void RotateBytes(int8_t* bytes, const Quaternion& q) {
  float p[3] = {bytes[0] / 127.0f, bytes[1] / 127.0f, bytes[2] / 127.0f};
  RotateVector(p, q);
  for (int k = 0; k < 3; ++k) bytes[k] = ToSignedByte(p[k]);
}

}  // namespace

// Leaves bounds as it was, so it has to be brought up to date before QuantisePositions reads it.
void ModelMesh::Rotate(const Quaternion& q, bool rotateNormals) {
  for (size_t v = 0; v < positions.size(); ++v) {
    float p[3] = {positions[v].x, positions[v].y, positions[v].z};
    RotateVector(p, q);
    positions[v].x = p[0];
    positions[v].y = p[1];
    positions[v].z = p[2];
    if (rotateNormals && v < attributes.size()) {
      RotateBytes(attributes[v].normal, q);
      RotateBytes(attributes[v].tangent, q);
    }
  }
  changed = 1;
}

}  // namespace hlx
