// ModelMesh: the geometry of one triangle mesh of a model, with the slot maps
// and vertex groups it shares in shape with BillboardMesh.
//
// A ModelMesh is held by one or more MeshRenderables through a shared
// reference (copies of a finished model share it). It owns every array below
// and the GPU buffers made from them (GeometryBuffers), so every renderable
// sharing the geometry draws the same buffers; the renderable's GpuBufferSet
// holds only its own pass states.
//
// Bounds: Decode reads through a ByteBuffer and rejects anything that would
// read past the data, an index at or past the vertex count, more than 255
// distinct texture or group ids, L outside 1..5 and a texture list that does
// not cover every face; a rejected mesh is partly filled and must be dropped.
// Slot numbers restart at 1 for every mesh; slot 0 means none.
//
// Threads: a mesh is decoded and edited by the one thread that builds its
// model; afterwards it is only read.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Aabb.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

class ByteBuffer;
struct Quaternion;

inline constexpr uint32_t kMeshDetailLevels = 5;
inline constexpr uint16_t kNoId = 0xFFFF;

// One id-to-slot entry of a texture, group or third map, kept sorted by id.
struct SlotMapEntry {
  uint16_t id = 0;
  uint16_t slot = 0;
};

// The slot of `id` in a sorted map, or 0 when absent.
uint16_t FindSlot(const std::vector<SlotMapEntry>& map, uint16_t id);
// The slot of `id`, inserting it with `next` (then incremented) when absent.
// Answers 0 and inserts nothing when `next` has passed 255.
uint16_t FindOrInsertSlot(std::vector<SlotMapEntry>& map, uint16_t id, uint8_t& next, bool& overflow);

// The vertex indices of one group slot.
struct MeshGroup {
  uint16_t slot = 0;
  std::vector<uint16_t> vertices;
};

// The group of `slot` in a list sorted by slot, created in slot order when
// missing (given room for `reserve` entries).
MeshGroup& GroupForSlot(std::vector<MeshGroup>& groups, uint16_t slot, uint32_t reserve);
// The group of `slot`, or null.
const MeshGroup* FindGroup(const std::vector<MeshGroup>& groups, uint16_t slot);

// The 24-byte attribute record of one vertex, uploaded unchanged.
struct VertexAttributes {
  uint16_t u = 0;
  uint16_t v = 0;
  int8_t normal[3] = {0, 0, 0};
  uint8_t vertexFlags = 0;
  int8_t tangent[4] = {0, 0, 0, 0};
  uint8_t colour[4] = {0, 0, 0, 0};  // blended R, G, B and the face alpha
  uint8_t baseColour[3] = {0, 0, 0};
  uint8_t level = 0;
  uint8_t unused[2] = {0, 0};
  uint8_t tileX = 0;
  uint8_t tileZ = 0;
};
static_assert(sizeof(VertexAttributes) == 24);

struct VertexPosition {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint8_t groupSlot = 0;
  uint8_t textureSlot = 0;
};

// The 8-byte position record of the position stream.
struct QuantisedPosition {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  uint8_t groupSlot = 0;
  uint8_t textureSlot = 0;
};
static_assert(sizeof(QuantisedPosition) == 8);

// The GL buffers made from one geometry: one index buffer per kept detail
// level and the two vertex streams (a quad geometry uses the first index
// buffer and the attribute stream). They are the geometry's own: a copy of
// the geometry starts without any (its buffers are made from the copy when
// it is uploaded), an assignment lets go of the buffers it had, and the
// geometry's last release lets go of them. Letting go may happen on any
// thread (the deletes go to the main render context); buffers are made on
// the main context's thread.
struct GeometryBuffers {
  IndexBuffer indexBuffers[kMeshDetailLevels];
  uint32_t indexBufferCount = 0;
  VertexBuffer positionBuffer;
  VertexBuffer attributeBuffer;

  GeometryBuffers() = default;
  GeometryBuffers(const GeometryBuffers&) {}
  GeometryBuffers& operator=(const GeometryBuffers& other);
  GeometryBuffers(GeometryBuffers&&) noexcept = default;
  GeometryBuffers& operator=(GeometryBuffers&& other) noexcept;
  ~GeometryBuffers() { Release(); }

  // Lets go of every buffer (twice is harmless).
  void Release();
  bool HoldsBuffers() const;
};

struct ModelMesh {
  static constexpr uint32_t kFlagFaceColours = 0x01;
  static constexpr uint32_t kFlagFaceAlphas = 0x02;
  static constexpr uint32_t kFlagFaceTextures = 0x04;
  static constexpr uint32_t kFlagVertexGroups = 0x08;
  static constexpr uint32_t kFlagNoDraw = 0x10;

  Aabb bounds;
  uint8_t nextGroupSlot = 1;
  uint8_t changed = 0;
  uint8_t hasFaceColours = 0;
  uint8_t hasFaceAlphas = 0;
  uint8_t mergeGroup = 0;  // set by scene builders; meshes merge only when equal
  uint8_t noDraw = 0;
  float positionScale = 1.0f;
  uint8_t nextTextureSlot = 1;
  std::vector<SlotMapEntry> textureMap;
  std::vector<SlotMapEntry> groupMap;
  std::vector<MeshGroup> groups;
  uint32_t indexListCount = 0;
  std::vector<uint16_t> indexLists[kMeshDetailLevels];
  std::vector<uint16_t> faceColours;
  std::vector<uint8_t> faceAlphas;
  std::vector<VertexAttributes> attributes;
  std::vector<VertexPosition> positions;
  std::vector<QuantisedPosition> quantised;
  // The attribute records as last uploaded: the upload takes them out of
  // `attributes`, and they stay here for uploading again (after a device
  // reset, or a copy of the finished geometry whose own buffers are made).
  std::vector<VertexAttributes> uploadedAttributes;
  GeometryBuffers buffers;

  // Reads one mesh body at the buffer's position; false rejects the mesh.
  bool Decode(ByteBuffer& buffer, uint32_t flags);
  // Fixes the float positions into 16-bit records (scaling big meshes down).
  void QuantisePositions();
  // Bakes face colours of corners [first, end) of index list 0 into the
  // vertex colour bytes.
  void ApplyFaceColours(uint32_t first, uint32_t end, int32_t lightness, int32_t amount, int32_t brightness);
  void Rotate(const Quaternion& q, bool rotateNormals);
  // Drops the coarse detail levels that would save too little: from the last
  // list down, a list within 2% or 199 indices of the one before it, or
  // empty, goes; the first list kept stops the walk.
  void PruneDetailLevels();
  uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size()); }
};

}  // namespace hlx
