// RenderModel::Decode: the model file's header, its mesh records, billboard
// quads and anchors. Everything reads through ModelFileReader, so a short or
// inconsistent file fails the whole model instead of reading past the data.
#include "core/buffer/ByteBuffer.h"
#include "model/RenderModel.h"
#include "model/mesh/ModelFileReader.h"

namespace hlx {

namespace {

// The first three bytes are skipped, then a 16-bit count and three 8-bit counts follow: 3 + 2 + 3
// = 8.
constexpr uint64_t kHeaderBytes = 8;
// Three centre floats and two extent floats take 20 bytes, the colour, alpha, three ids and signed
// byte the other 10. This must match the reads in DecodeBillboard, since the size check there
// relies on it.
constexpr uint64_t kQuadBytes = 30;
// A 2-byte id and three points of 14 bytes each (three floats and a 16-bit value): 2 + 3 * 14 =
// 44. A point anchor has one such point, so 16.
constexpr uint64_t kTripleAnchorBytes = 44;
constexpr uint64_t kPointAnchorBytes = 16;

struct Corner {
  float sx, sy;
  uint8_t u, v;
};
// The signs multiply the quad's two extents, and v runs against sy: the corners with sy -1 get v
// 1. The index order in DecodeBillboard depends on this corner order.
constexpr Corner kCorners[4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};

// Reads one billboard body into g and reports its quad count, from which the caller builds the
// draw record's ranges. On false, g may be partly filled and the caller must drop it.
bool DecodeBillboard(ModelFileReader& in, BillboardMesh& g, uint32_t& quadCount) {
  g.Reset();
  const uint32_t quads = in.U16();
  // Checked before the arrays are sized, so a large count in a short file cannot cause a large
  // allocation.
  if (in.Failed() || uint64_t{quads} * kQuadBytes > in.Remaining()) return false;
  quadCount = quads;
  g.indices.resize(6 * uint64_t{quads});
  g.quadColours.resize(quads);
  g.quadAlphas.resize(quads);
  g.vertices.resize(4 * uint64_t{quads});
  bool overflow = false;
  for (uint32_t i = 0; i < quads; ++i) {
    float centre[3];
    for (float& c : centre) c = in.F32();
    const float a = in.F32();
    const float b = in.F32();
    g.quadColours[i] = in.U16();
    g.quadAlphas[i] = in.U8();
    const uint16_t textureId = in.U16();
    const uint16_t groupId = in.U16();
    const uint16_t thirdId = in.U16();
    // The byte is signed: 0xFF becomes -1.0.
    const float value = static_cast<float>(static_cast<int8_t>(in.U8()));
    // An id of kNoId takes slot 0 and adds nothing to the map. Other texture and group ids are cut
    // to their low byte, so 0x0105 and 0x0005 share a slot, while the third id keeps all 16 bits.
    const uint16_t textureSlot =
        textureId == kNoId ? 0 : FindOrInsertSlot(g.textureMap, textureId & 0xFF, g.nextTextureSlot, overflow);
    const uint16_t groupSlot =
        groupId == kNoId ? 0 : FindOrInsertSlot(g.groupMap, groupId & 0xFF, g.nextGroupSlot, overflow);
    const uint16_t thirdSlot = thirdId == kNoId ? 0 : FindOrInsertSlot(g.thirdMap, thirdId, g.nextThirdSlot, overflow);
    // Twice the slot must fit its byte.
    if (thirdSlot > 127) overflow = true;
    // All four vertices hold the same centre and differ in offset and texture corner, so moving or
    // scaling the centre carries the whole quad along.
    for (uint32_t c = 0; c < 4; ++c) {
      BillboardVertex& v = g.vertices[4 * i + c];
      v = BillboardVertex{};
      v.centre[0] = centre[0];
      v.centre[1] = centre[1];
      v.centre[2] = centre[2];
      v.value = value;
      v.offset[0] = kCorners[c].sx * a;
      v.offset[1] = kCorners[c].sy * b;
      v.u = kCorners[c].u;
      v.v = kCorners[c].v;
      v.groupSlot = static_cast<uint8_t>(groupSlot);
      v.textureSlot = static_cast<uint8_t>(textureSlot);
      v.thirdSlot2 = static_cast<uint8_t>(2 * thirdSlot);
      GroupForSlot(g.groups, groupSlot, 0).vertices.push_back(static_cast<uint16_t>(4 * i + c));
    }
    const uint16_t base = static_cast<uint16_t>(4 * i);
    // Two triangles over the four corners. Quad 1 starts at vertex 4 and gets 4, 6, 5, 4, 7, 6.
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    for (int k = 0; k < 6; ++k) g.indices[6 * i + k] = static_cast<uint16_t>(base + order[k]);
  }
  // 4 x Q vertices must stay addressable by 16-bit indices.
  return !in.Failed() && !overflow && quads <= 16384;
}

bool DecodeAnchor(ModelFileReader& in, ModelAnchor& anchor, bool triple) {
  anchor.kind = triple ? 1 : 0;
  anchor.id = in.U16();
  const int count = triple ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    anchor.points[i].x = in.F32();
    anchor.points[i].y = in.F32();
    anchor.points[i].z = in.F32();
    anchor.points[i].value = in.S16();
  }
  // A point anchor repeats its one point in all three places, so code that walks the whole array
  // finds no unset values.
  if (!triple) anchor.points[1] = anchor.points[2] = anchor.points[0];
  anchor.trailing = 0;
  return !in.Failed();
}

}  // namespace

// Fills the lists from the buffer in file order: meshes, billboards, triple anchors, point
// anchors. The old lists are dropped first, and every failure goes through reject, so a false
// return leaves all four empty and serial and buildStage as they were.
bool RenderModel::Decode(ByteBuffer& buffer) {
  meshes.clear();
  billboards.clear();
  tripleAnchors.clear();
  pointAnchors.clear();
  auto reject = [this] {
    meshes.clear();
    billboards.clear();
    tripleAnchors.clear();
    pointAnchors.clear();
    return false;
  };
  if (buffer.Capacity() < kHeaderBytes) return reject();
  buffer.SetPosition(3);
  ModelFileReader in(buffer);
  const uint32_t meshCount = in.U16();
  const uint32_t billboardCount = in.U8();
  const uint32_t tripleCount = in.U8();
  const uint32_t pointCount = in.U8();
  if (in.Failed()) return reject();

  // Each mesh record takes at least its 7-byte header and a 6-byte body, so
  // a count the data cannot hold is refused before any room is reserved.
  if (uint64_t{meshCount} * 13 > in.Remaining()) return reject();
  meshes.reserve(meshCount);
  for (uint32_t m = 0; m < meshCount; ++m) {
    const uint32_t flags = in.U32();
    const uint8_t drawByte = in.U8();
    const uint32_t material = in.U16();
    if (in.Failed()) return reject();
    MeshHandle mesh = NewMeshRenderable(this);
    if (!mesh) return reject();
    ModelMesh& g = *mesh->geometry;
    // The mesh body is read straight from the buffer rather than through the reader, so both must
    // share one position: the next record's header begins where this call stops.
    if (!g.Decode(buffer, flags)) return reject();
    // A mesh that is not drawn carries bit 10 and gets no draw record here, so later code must
    // allow for an empty record list.
    if (g.noDraw) {
      mesh->state.meshFlags |= uint64_t{1} << 10;
    } else {
      mesh->state.meshFlags &= ~(uint64_t{1} << 10);
      mesh->drawRecords.clear();
      DrawRecord record;
      record.drawTag = drawTag;
      record.drawByte = drawByte;
      // Stored material numbers are one higher than the index: 5 becomes 4, and 0 becomes -1 for
      // no material.
      record.materialIndex = static_cast<int32_t>(material) - 1;
      record.secondMaterialIndex = 0;
      record.lightness = 64;
      for (uint32_t k = 0; k < kMeshDetailLevels; ++k) {
        record.indexRanges[k] = {0, static_cast<int32_t>(g.indexLists[k].size())};
      }
      record.vertexRange = {0, static_cast<int32_t>(g.positions.size())};
      mesh->drawRecords.push_back(record);
    }
    meshes.push_back(std::move(mesh));
  }

  // The smallest billboard record is a 5-byte header and a 2-byte quad count.
  if (uint64_t{billboardCount} * 7 > in.Remaining()) return reject();
  billboards.reserve(billboardCount);
  for (uint32_t b = 0; b < billboardCount; ++b) {
    const uint8_t drawByte = in.U8();
    const uint32_t first = in.U16();
    const uint32_t second = in.U16();
    if (in.Failed()) return reject();
    BillboardHandle billboard = NewBillboardRenderable(this);
    if (!billboard) return reject();
    uint32_t quads = 0;
    if (!DecodeBillboard(in, *billboard->geometry, quads)) return reject();
    billboard->drawRecords.clear();
    DrawRecord record;
    record.drawTag = drawTag;
    record.drawByte = drawByte;
    record.materialIndex = static_cast<int32_t>(first) - 1;
    record.secondMaterialIndex = static_cast<int32_t>(second) - 1;
    record.lightness = 64;
    record.indexRanges[0] = {0, static_cast<int32_t>(6 * quads)};
    record.vertexRange = {0, static_cast<int32_t>(4 * quads)};
    billboard->drawRecords.push_back(record);
    billboards.push_back(std::move(billboard));
  }

  // Both anchor lists are checked together, because they are the last data read: 2 triple and 3
  // point anchors need 88 + 48 = 136 bytes.
  if (uint64_t{tripleCount} * kTripleAnchorBytes + uint64_t{pointCount} * kPointAnchorBytes > in.Remaining()) {
    return reject();
  }
  tripleAnchors.reserve(tripleCount);
  for (uint32_t i = 0; i < tripleCount; ++i) {
    AnchorRef anchor = NewAnchor();
    if (!anchor || !DecodeAnchor(in, *anchor, true)) return reject();
    tripleAnchors.push_back(std::move(anchor));
  }
  pointAnchors.reserve(pointCount);
  for (uint32_t i = 0; i < pointCount; ++i) {
    AnchorRef anchor = NewAnchor();
    if (!anchor || !DecodeAnchor(in, *anchor, false)) return reject();
    pointAnchors.push_back(std::move(anchor));
  }

  // Set only once everything has been read, so a new serial stands for a complete decode.
  serial = NextSerial();
  buildStage = 1;
  return true;
}

// Runs the build steps after a successful decode; on failure none of them runs. Bounds are
// computed while positions are still as decoded, before quantising changes them, and FinishBuild
// comes last.
bool RenderModel::PrepareAfterDecode(const MaterialTable& table, ByteBuffer& buffer) {
  if (!Decode(buffer)) return false;
  ComputeBounds();
  ResolveMaterials(table);
  for (MeshHandle& mesh : meshes) mesh->SetVertexFlags();
  for (MeshHandle& mesh : meshes) mesh->geometry->QuantisePositions();
  FinishBuild();
  return true;
}

}  // namespace hlx
