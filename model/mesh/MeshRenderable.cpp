/*
 * Copies, moves, merges, transforms and uploads the drawable parts of a model: triangle meshes,
 * billboard quads and anchor points. The vertex data sits in a geometry that several renderables
 * may share, while draw state, draw records and pose belong to the single renderable. Transforms
 * write straight into that geometry and mark it changed; UploadBuffers then makes GL buffers that
 * are kept in the same geometry, so sharing copies draw from one set. A merge lets go of the
 * receiver's pass states and buffers, takes a private geometry if the current one is shared, and
 * appends the other's data with indices, slots and ranges shifted, after which the result needs a
 * new upload. Vertex flags and transforms belong before the upload of a mesh, because that step
 * moves the attribute records away and fixes the 16-bit positions.
 */
#include "model/mesh/MeshRenderable.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "model/mesh/ModelBufferRegistry.h"

namespace hlx {

// Turns about the y axis by swapping and negating, so no rounding creeps in. The point x 1, z 0
// becomes 0, -1 after one turn, -1, 0 after two and 0, 1 after three. The number is not reduced
// modulo 4: 0 and anything above 3 leave the point as it is.
void TurnQuarter(float& x, float& z, uint8_t turns) {
  const float ox = x;
  const float oz = z;
  switch (turns) {
    case 1: x = oz; z = -ox; break;
    case 2: x = -ox; z = -oz; break;
    case 3: x = -oz; z = ox; break;
    default: break;
  }
}

namespace {

// Negation of a signed byte keeps -128 in range.
int8_t Negate(int8_t value) { return value == -128 ? int8_t{127} : static_cast<int8_t>(-value); }

// The same turns as TurnQuarter on packed signed bytes, so normals stay in step with their
// positions. Negate is used because plain negation of -128 does not fit a signed byte.
void TurnBytes(int8_t& x, int8_t& z, uint8_t turns) {
  const int8_t ox = x;
  const int8_t oz = z;
  switch (turns) {
    case 1: x = oz; z = Negate(ox); break;
    case 2: x = Negate(ox); z = Negate(oz); break;
    case 3: x = Negate(oz); z = ox; break;
    default: break;
  }
}

// Treats the point as a row vector times the matrix, with the translation in row 3. The old
// coordinates are copied first because x is overwritten before y and z are computed from it.
void TransformPoint(float& x, float& y, float& z, const Matrix& m) {
  const float ox = x, oy = y, oz = z;
  x = ox * m.At(0, 0) + oy * m.At(1, 0) + oz * m.At(2, 0) + m.At(3, 0);
  y = ox * m.At(0, 1) + oy * m.At(1, 1) + oz * m.At(2, 1) + m.At(3, 1);
  z = ox * m.At(0, 2) + oy * m.At(1, 2) + oz * m.At(2, 2) + m.At(3, 2);
}

// Turns about the origin, not about the centre of the mesh, so a part that lies off the origin
// also changes its place.
void RotatePoint(float& x, float& y, float& z, const Quaternion& q) {
  Vector3 v{x, y, z};
  v.Rotate(q);
  x = v.x;
  y = v.y;
  z = v.z;
}

}  // namespace

namespace {

constexpr float kTextureDefaults[8] = {0, 0, 1, 1, 0, 0, 0, 0};

// Rounds up to a multiple of the group size: 5 floats in groups of 4 give 8, and 0 stays 0.
uint32_t WholeGroups(uint32_t count, uint32_t group) { return (count + group - 1) / group * group; }

}  // namespace

// Changes values but no sizes. The texture defaults repeat with a period of 8, which puts scale 1
// at places 2 and 3 of a group and 0 elsewhere.
void PoseBuffer::ResetToDefaults() {
  std::fill(boneMatrices.begin(), boneMatrices.end(), BoneMatrix{});
  std::fill(colour.begin(), colour.end(), 0.0f);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = kTextureDefaults[i % 8];
}

// One count that is too small remakes everything at the given counts, so another can shrink: a
// pose with 10 bones and 8 colour floats asked for 4 and 16 ends with 4 bones. The count fields
// keep the numbers asked for while the arrays are rounded up to whole groups.
void PoseBuffer::Reserve(uint32_t boneCount, uint32_t colourCount, uint32_t textureCount) {
  if (bones >= boneCount && colourFloats >= colourCount && textureFloats >= textureCount) return;
  bones = boneCount;
  colourFloats = colourCount;
  textureFloats = textureCount;
  boneMatrices.assign(boneCount, BoneMatrix{});
  colour.assign(WholeGroups(colourCount, 4), 0.0f);
  texture.assign(WholeGroups(textureCount, 8), 0.0f);
  ResetToDefaults();
}

// An empty pose first takes the other's sizes. A pose that already has sizes keeps them: the part
// both have is copied, the other's surplus is ignored and the receiver's own surplus keeps its
// values.
void PoseBuffer::CopyFrom(const PoseBuffer& other) {
  if (&other == this) return;
  if (bones == 0 && colourFloats == 0 && textureFloats == 0) {
    Reserve(other.bones, other.colourFloats, other.textureFloats);
  }
  std::copy_n(other.boneMatrices.begin(), std::min(boneMatrices.size(), other.boneMatrices.size()),
              boneMatrices.begin());
  std::copy_n(other.colour.begin(), std::min(colour.size(), other.colour.size()), colour.begin());
  std::copy_n(other.texture.begin(), std::min(texture.size(), other.texture.size()), texture.begin());
}

void PoseBuffer::Grow(uint32_t n) {
  if (bones >= n) return;
  // Reserve makes the arrays anew, so the old contents are moved aside first and copied back over
  // the defaults.
  PoseBuffer old = std::move(*this);
  *this = PoseBuffer{};
  Reserve(n, n, n);
  std::copy_n(old.boneMatrices.begin(), std::min(boneMatrices.size(), old.boneMatrices.size()), boneMatrices.begin());
  std::copy_n(old.colour.begin(), std::min(colour.size(), old.colour.size()), colour.begin());
  std::copy_n(old.texture.begin(), std::min(texture.size(), old.texture.size()), texture.begin());
}

// Goes through the whole index buffer array instead of stopping at indexBufferCount, since the
// count is the highest filled level plus one and levels below it may be without a buffer.
void GeometryBuffers::Release() {
  for (IndexBuffer& buffer : indexBuffers) IndexBuffer::Release(buffer);
  indexBufferCount = 0;
  VertexBuffer::Release(positionBuffer);
  VertexBuffer::Release(attributeBuffer);
}

GeometryBuffers& GeometryBuffers::operator=(const GeometryBuffers& other) {
  // The buffers described the geometry before; the assigned one's stay its own.
  if (&other != this) Release();
  return *this;
}

// Gives up its own buffers before taking the other's, and zeroes the other's count so that it no
// longer reports buffers it has handed over. The self check comes first, else Release would
// destroy the very buffers to be kept.
GeometryBuffers& GeometryBuffers::operator=(GeometryBuffers&& other) noexcept {
  if (&other == this) return *this;
  Release();
  for (uint32_t i = 0; i < kMeshDetailLevels; ++i) indexBuffers[i] = std::move(other.indexBuffers[i]);
  indexBufferCount = other.indexBufferCount;
  other.indexBufferCount = 0;
  positionBuffer = std::move(other.positionBuffer);
  attributeBuffer = std::move(other.attributeBuffer);
  return *this;
}

bool GeometryBuffers::HoldsBuffers() const {
  if (indexBufferCount != 0 || positionBuffer.name != 0 || attributeBuffer.name != 0) return true;
  for (const IndexBuffer& buffer : indexBuffers) {
    if (buffer.name != 0) return true;
  }
  return false;
}

// Assigning an empty slot lets go of its shares of the pass state and program. The material
// values, state keys and passCount stay; passMask is cleared, so a caller that still needs it has
// to save it, as ReleaseMergedState does.
void GpuBufferSet::Reset() {
  for (PassSlot& slot : slots) slot = PassSlot{};
  passMask = 0;
}

bool GpuBufferSet::HoldsGpuObjects() const {
  for (const PassSlot& slot : slots) {
    if (slot.state || slot.program) return true;
  }
  return false;
}

// The slot counters must restart together with the emptied maps. They restart at 1 because slot 0
// is not handed out: it is what a merge falls back to for a slot without a map entry.
void BillboardMesh::Reset() {
  buffers.Release();
  changed = 0;
  textureMap.clear();
  groupMap.clear();
  thirdMap.clear();
  groups.clear();
  nextTextureSlot = 1;
  nextGroupSlot = 1;
  nextThirdSlot = 1;
  indices.clear();
  quadColours.clear();
  quadAlphas.clear();
  vertices.clear();
}

// ---------------------------------------------------------------- MeshRenderable

namespace {

// The draw-state block a copied renderable starts from: the material
// values, the state keys and every pass slot with a share of its state and
// program, so a copy that shares the geometry (and so its buffers) draws at
// once as its source does. Render states built for the copy replace them.
void CopyDrawState(const GpuBufferSet& from, GpuBufferSet& to) {
  to.meshFlags = from.meshFlags;
  to.materialClass = from.materialClass;
  to.parameters = from.parameters;
  to.parameter = from.parameter;
  to.alphaReference = from.alphaReference;
  to.stateValue = from.stateValue;
  to.stateKey[0] = from.stateKey[0];
  to.stateKey[1] = from.stateKey[1];
  to.passCount = from.passCount;
  to.passMask = from.passMask;
  for (uint32_t i = 0; i < GpuBufferSet::kPassSlots; ++i) to.slots[i] = from.slots[i];
}

// A pose the first pose of a renderable made anew would size exactly so
// keeps its room at defaults; any other is dropped, as a new renderable
// starts without one.
void KeepPoseOfSizes(PoseBuffer& pose, uint32_t bones, uint32_t colourFloats, uint32_t textureFloats) {
  // Compares for equality, whereas Reserve would accept a larger pose: a reused renderable must
  // not end up with more room than a new one would get.
  if (pose.bones == bones && pose.colourFloats == colourFloats && pose.textureFloats == textureFloats) {
    pose.ResetToDefaults();
  } else {
    pose = PoseBuffer{};
  }
}

}  // namespace

MeshRenderable::MeshRenderable(RenderModel* owner_) : geometry(NewMeshGeometry()), owner(owner_) {}

// With share the copy points at the source's geometry and so at its buffers; without it, it gets a
// geometry of its own that can be changed freely. Pose, player and material items are not taken
// over, and the draw item is copied but starts without a node or executed flags.
MeshRenderable::MeshRenderable(const MeshRenderable& source, RenderModel* owner_, bool share)
    : drawMode(source.drawMode),
      geometry(share ? source.geometry : CopyMeshGeometry(*source.geometry)),
      textureSet(source.textureSet),
      secondParameters(source.secondParameters),
      owner(owner_),
      textureBindings(source.textureBindings),
      drawRecords(source.drawRecords),
      tagRuns(source.tagRuns),
      draw(source.draw) {
  CopyDrawState(source.state, state);
  std::copy(std::begin(source.materialScalars), std::end(source.materialScalars), materialScalars);
  draw.node = nullptr;
  draw.executedFlags = 0;
}

// Turns an existing object into a sharing copy without making a new one. A field added to the
// class has to be handled here as well as in the copy constructor, since old values would
// otherwise survive. inBufferRegistry_ is left alone on purpose of the address: the object is
// still the one registered, and its destructor must still remove it.
void MeshRenderable::BecomeSharingCopy(const MeshRenderable& source, RenderModel* owner_) {
  // Field by field what the sharing copy constructor leaves.
  std::fill(std::begin(words), std::end(words), uint64_t{0});
  word = 0;
  drawMode = source.drawMode;
  geometry = source.geometry;
  // Lets go of the old pass states and programs, and the line before it may drop the last share of
  // the old geometry. An object for which HoldsGpuObjects answers true is therefore to be reused
  // on the main thread.
  state = GpuBufferSet{};
  CopyDrawState(source.state, state);
  textureSet = source.textureSet;
  secondReference.reset();
  std::copy(std::begin(source.materialScalars), std::end(source.materialScalars), materialScalars);
  secondParameters = source.secondParameters;
  owner = owner_;
  textureBindings = source.textureBindings;
  materialItems.clear();
  drawRecords = source.drawRecords;
  tagRuns = source.tagRuns;
  const ModelMesh& g = *geometry;
  // These sizes must match the ones in SizePose, or the pose kept here would differ from the one a
  // new renderable gets.
  KeepPoseOfSizes(pose, g.nextGroupSlot, 4u * g.nextTextureSlot, 0);
  player = nullptr;
  lastTick = 2147483647;
  lastTickCopy = 2147483647;
  draw = source.draw;
  draw.node = nullptr;
  draw.executedFlags = 0;
}

// A next slot number is one above the highest in use, so it is also the number of entries needed
// to index by slot, slot 0 included. With next group slot 3 and next texture slot 2 the pose gets
// 3 bones and 8 colour floats; meshes ask for no texture floats.
void MeshRenderable::SizePose() {
  const ModelMesh& g = *geometry;
  pose.Reserve(g.nextGroupSlot, 4u * g.nextTextureSlot, 0);
}

// Takes the geometry, records, runs and pose out of the source, which is left without a geometry
// and is fit only for being destroyed or assigned anew. Registration is not carried over: the
// source's destructor removes its own address.
MeshRenderable::MeshRenderable(MeshRenderable& source, RenderModel* owner_, MoveTag)
    : geometry(std::move(source.geometry)),
      textureSet(std::move(source.textureSet)),
      secondParameters(source.secondParameters),
      owner(owner_),
      drawRecords(std::move(source.drawRecords)),
      tagRuns(std::move(source.tagRuns)),
      pose(std::move(source.pose)),
      player(source.player),
      lastTick(source.lastTick),
      lastTickCopy(source.lastTickCopy) {
  state.meshFlags = source.state.meshFlags;
  state.materialClass = source.state.materialClass;
  state.parameters = source.state.parameters;
  state.alphaReference = source.state.alphaReference;
  state.stateValue = source.state.stateValue;
  state.parameter = source.state.parameter;
  state.passMask = source.state.passMask;
  // The slots are copied, so both objects hold shares until the source is reset or destroyed.
  for (uint32_t i = 0; i < GpuBufferSet::kPassSlots; ++i) state.slots[i] = source.state.slots[i];
  std::copy(std::begin(source.materialScalars), std::end(source.materialScalars), materialScalars);
  // The low two bits of the draw mode are taken from bits 7 and 8 of the mesh flags, the rest from
  // the source. With flags 128 those bits give 1, so draw mode 6 becomes 5.
  drawMode = (source.drawMode & ~3u) | static_cast<uint32_t>((state.meshFlags >> 7) & 3u);
  // Moving a pose empties its arrays but only copies its plain counts. Without this line the
  // source would claim room it no longer has, and Reserve would return early on it.
  source.pose = PoseBuffer{};
}

// Constructs in place, so the storage must be aligned raw memory without a live object in it. The
// source stays alive, and its owner still has to destroy it.
void MeshRenderable::MoveConstruct(MeshRenderable* storage, MeshRenderable& source, RenderModel* owner) {
  new (storage) MeshRenderable(source, owner, MoveTag{});
}

// The registry is given this object's address, so the entry has to go before the object does. The
// geometry is merely released here and lives on while another renderable shares it.
MeshRenderable::~MeshRenderable() {
  if (inBufferRegistry_) ModelBufferRegistry::Get().Remove(this);
  state.Reset();
}

bool MeshRenderable::UploadBuffers(bool again) {
  ModelMesh& g = *geometry;
  GeometryBuffers& b = g.buffers;
  // The flag keeps repeated uploads from registering the object twice and tells the destructor
  // whether there is an entry to remove. Registration comes before the early return below, so a
  // renderable served by shared buffers is registered too.
  if (!inBufferRegistry_) {
    ModelBufferRegistry::Get().Add(this);
    inBufferRegistry_ = true;
  }
  // After a device reset every renderable sharing the geometry uploads it
  // again: the first one's buffers serve them all.
  if (again && b.HoldsBuffers()) return true;
  // New buffers only: the pass states built for the mesh stay.
  b.Release();
  // The position stream is the 16-bit records: a copy whose float
  // positions were never fixed gets them now, else it would be drawn with
  // no positions at all.
  if (g.quantised.empty() && !g.positions.empty()) g.QuantisePositions();
  // A failed buffer does not stop the upload; the remaining ones are still tried and the failure
  // shows in the result.
  bool ok = true;
  for (uint32_t k = 0; k < g.indexListCount && k < kMeshDetailLevels; ++k) {
    if (g.indexLists[k].empty()) continue;
    if (!CreateIndexBuffer(b.indexBuffers[k], static_cast<uint32_t>(g.indexLists[k].size() * 2),
                           g.indexLists[k].data(), GL_UNSIGNED_SHORT)) {
      ok = false;
    }
    // This is the highest filled level plus one, not a number of buffers: with lists 0 and 2
    // filled and 1 empty it ends at 3, and level 1 has no buffer.
    b.indexBufferCount = k + 1;
  }
  const uint32_t vertices = static_cast<uint32_t>(g.quantised.size());
  // The attribute records leave `attributes` and are kept beside them for
  // uploading again; a geometry that comes without its own (a copy of a
  // finished one, a second upload) is uploaded from the kept ones, so it
  // is not drawn without normals and colours.
  if (!g.attributes.empty()) {
    // Attribute records are used only when there is one per position. With 100 positions and 90
    // records none are kept, because a stream shorter than the positions would be read past its
    // end.
    g.uploadedAttributes = g.attributes.size() == vertices ? std::move(g.attributes) : std::vector<VertexAttributes>();
  } else if (g.uploadedAttributes.size() != vertices) {
    // Records kept from an earlier upload no longer match the vertex count, so they must not be
    // paired with these positions.
    g.uploadedAttributes.clear();
  }
  g.attributes = std::vector<VertexAttributes>();
  if (vertices > 0) {
    // The call stands left of && so that it runs even when an earlier buffer failed.
    ok = CreateVertexBuffer(b.positionBuffer, vertices * sizeof(QuantisedPosition), g.quantised.data()) && ok;
    if (!g.uploadedAttributes.empty()) {
      ok = CreateVertexBuffer(b.attributeBuffer, vertices * sizeof(VertexAttributes), g.uploadedAttributes.data()) &&
           ok;
    }
  }
  return ok;
}

// The geometry is tested first because a renderable that has been moved from has none.
bool MeshRenderable::HoldsGpuObjects() const {
  return state.HoldsGpuObjects() || (geometry && geometry->buffers.HoldsBuffers());
}

// Moves the float positions alone; normals and the 16-bit records stay as they were. UploadBuffers
// makes those records only when there are none, so a move has to come before they are made. The
// geometry is not copied first, so every renderable sharing it sees the change.
void MeshRenderable::TransformByMatrix(const Matrix& m) {
  for (VertexPosition& p : geometry->positions) TransformPoint(p.x, p.y, p.z, m);
  geometry->changed = 1;
}

void MeshRenderable::Translate(float dx, float dy, float dz) {
  for (VertexPosition& p : geometry->positions) {
    p.x += dx;
    p.y += dy;
    p.z += dz;
  }
  geometry->changed = 1;
}

void MeshRenderable::Rotate(const Quaternion& q, uint8_t rotateNormals) { geometry->Rotate(q, rotateNormals != 0); }

void MeshRenderable::RotateQuarterTurns(uint8_t turns, uint8_t alsoNormals) {
  if (turns == 0) return;
  ModelMesh& g = *geometry;
  for (VertexPosition& p : g.positions) TurnQuarter(p.x, p.z, turns);
  // The y components are unaffected by a turn about y, so x and z are all that has to change.
  if (alsoNormals) {
    for (VertexAttributes& a : g.attributes) {
      TurnBytes(a.normal[0], a.normal[2], turns);
      TurnBytes(a.tangent[0], a.tangent[2], turns);
    }
  }
  g.changed = 1;
}

// Packs mesh flags into the byte each vertex carries: bits 1 to 3 move down to bits 0 to 2, bits 4
// and 5 keep their place, and bit 9 or material class 1 or 2 sets bit 3. Flags 0x212 with class 0
// give 0x19. It writes to the attribute records, so it has no effect once an upload has taken
// them.
void MeshRenderable::SetVertexFlags() {
  const uint64_t m = state.meshFlags;
  uint8_t v = static_cast<uint8_t>(((m >> 1) & 1) | (((m >> 2) & 1) << 1) | (((m >> 3) & 1) << 2));
  if ((m & (1u << 9)) || state.materialClass == 1 || state.materialClass == 2) v |= 0x08;
  v |= static_cast<uint8_t>(m & 0x30);
  // With nothing to set, as for the default flags 128 and class 0, the records keep the flags they
  // have.
  if (v == 0) return;
  for (VertexAttributes& a : geometry->attributes) a.vertexFlags = v;
}

// Works on index ranges of detail level 0. A mesh without draw records is coloured as one range
// with lightness 64, the default of a record; a record whose material is not in the table keeps
// its own lightness but gets no blend or brightness.
void MeshRenderable::ApplyMaterialColours(const MaterialColourTable& table) {
  ModelMesh& g = *geometry;
  if (drawRecords.empty()) {
    g.ApplyFaceColours(0, static_cast<uint32_t>(g.indexLists[0].size()), 64, 0, 0);
    return;
  }
  for (const DrawRecord& record : drawRecords) {
    const uint32_t first = static_cast<uint32_t>(record.indexRanges[0].first);
    const uint32_t end = static_cast<uint32_t>(record.indexRanges[0].end);
    // Widened without sign: 64 stays 64, while -1 would arrive as 65535.
    const int32_t lightness = static_cast<uint16_t>(record.lightness);
    auto it = table.find(record.materialIndex);
    if (it == table.end()) {
      g.ApplyFaceColours(first, end, lightness, 0, 0);
      continue;
    }
    const MaterialEntry& e = it->second;
    // In the alternate mode the fraction counts backwards and is scaled to a byte range: 0.25
    // gives 0.75 * 255 = 191.25, cut to 191; 1 gives 0 and 0 gives 255.
    const int32_t amount = e.alternateMode ? static_cast<int32_t>((1.0f - e.blendFraction) * 255.0f) : e.blend;
    g.ApplyFaceColours(first, end, lightness, amount, e.brightness);
  }
}

namespace {

// Appends `other`'s group and texture slots into `target`'s maps; the answer
// maps other's slot numbers to target's.
void MergeSlotMap(std::vector<SlotMapEntry>& target, uint8_t& next, const std::vector<SlotMapEntry>& other,
                  uint8_t remap[256]) {
  // Slots that have no entry in the other's map, slot 0 among them, are sent to slot 0.
  for (int i = 0; i < 256; ++i) remap[i] = 0;
  bool overflow = false;
  for (const SlotMapEntry& e : other) remap[e.slot & 0xFF] = static_cast<uint8_t>(FindOrInsertSlot(target, e.id, next, overflow));
}

// The merged mesh is drawn from new buffers and pass states once it is
// built again; the old ones would describe only part of it. The pass mask
// says which views take the mesh, which a merge does not change.
void ReleaseMergedState(GpuBufferSet& state) {
  const uint32_t passMask = state.passMask;
  state.Reset();
  state.passMask = passMask;
}

// The detail levels a mesh has for merging; 0 (not yet set) counts as all.
uint32_t MergeListCount(const ModelMesh& mesh) {
  if (mesh.indexListCount == 0) return kMeshDetailLevels;
  return std::min<uint32_t>(mesh.indexListCount, kMeshDetailLevels);
}

// Whether an appended record carries on the receiver's last one: same key,
// order byte, materials and lightness, and its ranges start exactly where
// the last one's end (so one range can cover both). Records that only look
// alike but lie apart stay separate instead of swallowing what lies between.
bool ContinuesRecord(const DrawRecord& last, const DrawRecord& next, bool secondMaterial, uint32_t lists) {
  if (last.drawTag != next.drawTag || last.drawByte != next.drawByte || last.materialIndex != next.materialIndex ||
      last.lightness != next.lightness) {
    return false;
  }
  // Billboards compare the second material. Meshes do not ask for it, since their appended records
  // have that index set to 0.
  if (secondMaterial && last.secondMaterialIndex != next.secondMaterialIndex) return false;
  for (uint32_t l = 0; l < lists; ++l) {
    // Ranges are half-open, so touching means equal numbers: 0 to 36 is carried on by 36 to 72,
    // but not by 42 to 72.
    if (last.indexRanges[l].end != next.indexRanges[l].first) return false;
  }
  return last.vertexRange.end == next.vertexRange.first;
}

// Grows the ranges by the length of the next ones, which is right only after ContinuesRecord has
// found them touching: 0 to 36 and 36 to 72 become 0 to 72.
void ExtendRecord(DrawRecord& last, const DrawRecord& next, uint32_t lists) {
  for (uint32_t l = 0; l < lists; ++l) last.indexRanges[l].end += next.indexRanges[l].end - next.indexRanges[l].first;
  last.vertexRange.end += next.vertexRange.end - next.vertexRange.first;
}

}  // namespace

// Appends the other mesh, which must be a different renderable and is left unchanged. The bases
// for indices and vertices are read before the arrays grow, because everything appended afterwards
// is shifted by them.
void MeshRenderable::MergeFrom(const MeshRenderable& other, bool) {
  ReleaseMergedState(state);
  // Other holders of the geometry must not see the merge, so a shared one is copied first. This
  // also covers the case where both renderables share one geometry: the loops below then read from
  // the original while they append to the copy.
  if (geometry.use_count() > 1) geometry = CopyMeshGeometry(*geometry);
  ModelMesh& g = *geometry;
  g.buffers.Release();
  const ModelMesh& o = *other.geometry;
  // Number of vertices already here, added to each appended index: with 8 vertices, index 3
  // becomes 11. Indices are 16-bit, so the merged mesh has to stay within 65536 vertices.
  const uint32_t vertexBase = static_cast<uint32_t>(std::max(g.positions.size(), g.attributes.size()));
  uint8_t groupRemap[256];
  uint8_t textureRemap[256];
  MergeSlotMap(g.groupMap, g.nextGroupSlot, o.groupMap, groupRemap);
  MergeSlotMap(g.textureMap, g.nextTextureSlot, o.textureMap, textureRemap);
  // Both meshes keep only the detail levels they both have.
  const uint32_t lists = std::min(MergeListCount(g), MergeListCount(o));
  uint32_t listBase[kMeshDetailLevels];
  for (uint32_t l = 0; l < kMeshDetailLevels; ++l) {
    // Kept for the draw records below, whose ranges must be shifted by the length the list had
    // before the append.
    listBase[l] = static_cast<uint32_t>(g.indexLists[l].size());
    if (l >= lists) {
      g.indexLists[l].clear();
      continue;
    }
    for (uint16_t index : o.indexLists[l]) g.indexLists[l].push_back(static_cast<uint16_t>(index + vertexBase));
  }
  g.indexListCount = lists;
  g.faceColours.insert(g.faceColours.end(), o.faceColours.begin(), o.faceColours.end());
  g.faceAlphas.insert(g.faceAlphas.end(), o.faceAlphas.begin(), o.faceAlphas.end());
  g.hasFaceAlphas = g.hasFaceAlphas | o.hasFaceAlphas;
  g.hasFaceColours = g.hasFaceColours | o.hasFaceColours;
  g.attributes.insert(g.attributes.end(), o.attributes.begin(), o.attributes.end());
  // Taken by value so that the slots can be renumbered without touching the other mesh.
  for (VertexPosition p : o.positions) {
    p.groupSlot = groupRemap[p.groupSlot];
    p.textureSlot = textureRemap[p.textureSlot];
    g.positions.push_back(p);
  }
  for (const MeshGroup& group : o.groups) {
    // Groups are matched by their new slot, so the vertices of both meshes that follow the same
    // slot end up in one group.
    MeshGroup& into = GroupForSlot(g.groups, groupRemap[group.slot & 0xFF], 0);
    for (uint16_t v : group.vertices) into.vertices.push_back(static_cast<uint16_t>(v + vertexBase));
  }
  g.changed = 1;
  for (DrawRecord record : other.drawRecords) {
    for (uint32_t l = 0; l < kMeshDetailLevels; ++l) {
      if (l >= lists) {
        record.indexRanges[l] = IndexRange{};
        continue;
      }
      record.indexRanges[l].first += static_cast<int32_t>(listBase[l]);
      record.indexRanges[l].end += static_cast<int32_t>(listBase[l]);
    }
    record.vertexRange.first += static_cast<int32_t>(vertexBase);
    record.vertexRange.end += static_cast<int32_t>(vertexBase);
    record.secondMaterialIndex = 0;
    // Looks at the last record alone, so equal records with another between them stay separate.
    // Joining touching ones keeps the number of draws down.
    if (!drawRecords.empty() && ContinuesRecord(drawRecords.back(), record, false, lists)) {
      ExtendRecord(drawRecords.back(), record, lists);
    } else {
      drawRecords.push_back(record);
    }
  }
  // The receiver's own records may still have ranges in the detail levels dropped above; those
  // lists are now empty, so the ranges must be too.
  for (DrawRecord& record : drawRecords) {
    for (uint32_t l = lists; l < kMeshDetailLevels; ++l) record.indexRanges[l] = IndexRange{};
  }
  textureBindings.insert(textureBindings.end(), other.textureBindings.begin(), other.textureBindings.end());
  materialItems.insert(materialItems.end(), other.materialItems.begin(), other.materialItems.end());
}

// ---------------------------------------------------------------- BillboardRenderable

BillboardRenderable::BillboardRenderable(RenderModel* owner_)
    : geometry(NewQuadGeometry()), owner(owner_) {}

// Follows the mesh copy: share decides between the source's geometry and a private one, and the
// pose, player and material items start afresh.
BillboardRenderable::BillboardRenderable(const BillboardRenderable& source, RenderModel* owner_, bool share)
    : drawMode(source.drawMode),
      geometry(share ? source.geometry : CopyQuadGeometry(*source.geometry)),
      textureSet(source.textureSet),
      owner(owner_),
      textureBindings(source.textureBindings),
      drawRecords(source.drawRecords),
      draw(source.draw) {
  CopyDrawState(source.state, state);
  draw.node = nullptr;
  draw.executedFlags = 0;
  billboardParameters[0] = source.billboardParameters[0];
  billboardParameters[1] = source.billboardParameters[1];
}

// The counterpart of the mesh version, to be kept in step with the copy constructor above. The
// same main thread rule holds for an object that has GPU objects to let go of.
void BillboardRenderable::BecomeSharingCopy(const BillboardRenderable& source, RenderModel* owner_) {
  drawMode = source.drawMode;
  geometry = source.geometry;
  state = GpuBufferSet{};
  CopyDrawState(source.state, state);
  textureSet = source.textureSet;
  billboardParameters[0] = source.billboardParameters[0];
  billboardParameters[1] = source.billboardParameters[1];
  owner = owner_;
  textureBindings = source.textureBindings;
  materialItems.clear();
  drawRecords = source.drawRecords;
  const BillboardMesh& g = *geometry;
  KeepPoseOfSizes(pose, g.nextGroupSlot, 4u * g.nextTextureSlot, 8u * g.nextThirdSlot);
  player = nullptr;
  lastTick = 2147483647;
  lastTickCopy = 2147483647;
  draw = source.draw;
  draw.node = nullptr;
  draw.executedFlags = 0;
}

// Unlike meshes, billboards also need eight texture floats per third slot. Next slots 3, 2 and 1
// give 3 bones, 8 colour floats and 8 texture floats.
void BillboardRenderable::SizePose() {
  const BillboardMesh& g = *geometry;
  pose.Reserve(g.nextGroupSlot, 4u * g.nextTextureSlot, 8u * g.nextThirdSlot);
}

BillboardRenderable::~BillboardRenderable() {
  if (inBufferRegistry_) ModelBufferRegistry::Get().Remove(this);
  state.Reset();
}

bool BillboardRenderable::UploadBuffers() {
  BillboardMesh& g = *geometry;
  // Without indices there is nothing to draw, so this counts as success and the object is not
  // registered by this call.
  if (g.indices.empty()) return true;
  GeometryBuffers& b = g.buffers;
  b.Release();
  bool ok = CreateIndexBuffer(b.indexBuffers[0], static_cast<uint32_t>(g.indices.size() * 2), g.indices.data(),
                              GL_UNSIGNED_SHORT);
  b.indexBufferCount = 1;
  // The whole vertex, centre and corner offset included, goes into the attribute stream;
  // billboards fill no position buffer.
  ok = CreateVertexBuffer(b.attributeBuffer, static_cast<uint32_t>(g.vertices.size() * sizeof(BillboardVertex)),
                          g.vertices.data()) && ok;
  // The draw reads its index count and type from here: without them every
  // quad mesh would draw no index at all.
  draw.indexType = GL_UNSIGNED_SHORT;
  // A failed upload leaves a count of 0, so the draw covers nothing instead of reading a missing
  // buffer. The count sits in the renderable and not in the geometry, which is why copies take
  // over the source's draw item.
  draw.indexCount = ok ? static_cast<uint32_t>(g.indices.size()) : 0;
  if (!inBufferRegistry_) {
    ModelBufferRegistry::Get().Add(this);
    inBufferRegistry_ = true;
  }
  return ok;
}

bool BillboardRenderable::HoldsGpuObjects() const {
  return state.HoldsGpuObjects() || (geometry && geometry->buffers.HoldsBuffers());
}

// Moves the quad centres and leaves the corner offsets, so a scale or turn in the matrix changes
// where quads stand but not their size or facing. As with meshes, renderables sharing the geometry
// move along.
void BillboardRenderable::TransformByMatrix(const Matrix& m) {
  for (BillboardVertex& v : geometry->vertices) TransformPoint(v.centre[0], v.centre[1], v.centre[2], m);
  geometry->changed = 1;
}

void BillboardRenderable::Translate(float dx, float dy, float dz) {
  for (BillboardVertex& v : geometry->vertices) {
    v.centre[0] += dx;
    v.centre[1] += dy;
    v.centre[2] += dz;
  }
  geometry->changed = 1;
}

// The second argument is ignored because billboard vertices carry no normals to turn.
void BillboardRenderable::Rotate(const Quaternion& q, uint8_t) {
  for (BillboardVertex& v : geometry->vertices) RotatePoint(v.centre[0], v.centre[1], v.centre[2], q);
  geometry->changed = 1;
}

void BillboardRenderable::RotateQuarterTurns(uint8_t turns, uint8_t) {
  if (turns == 0) return;
  for (BillboardVertex& v : geometry->vertices) TurnQuarter(v.centre[0], v.centre[2], turns);
  geometry->changed = 1;
}

// Answers 0 when the merge is possible, otherwise the code of the first limit it would break. It
// changes neither mesh. Without checkLimits the atlas test is the only one made.
int32_t BillboardRenderable::CanMerge(const BillboardRenderable& other, bool checkLimits, bool slotLimits,
                                      const BatchAtlasLayout& layout, BatchContext* context) const {
  const BillboardMesh& g = *geometry;
  const BillboardMesh& o = *other.geometry;
  if (checkLimits) {
    // Vertices past 65536 cannot be named by 16-bit indices at all.
    if (g.indices.size() + o.indices.size() > 65535 || g.vertices.size() + o.vertices.size() > 65536) {
      return kMergeTooManyIndices;
    }
    if (slotLimits) {
      // The sums are upper bounds, since an id present in both meshes is counted twice: 30 and 27
      // make 57 and are refused even if the merged map would need fewer slots.
      if (uint32_t{g.nextGroupSlot} + o.nextGroupSlot > 56) return kMergeTooManyBoneGroups;
      if (uint32_t{g.nextTextureSlot} + o.nextTextureSlot > 32) return kMergeTooManySecondGroups;
      if (uint32_t{g.nextThirdSlot} + o.nextThirdSlot > 10) return kMergeTooManyThirdGroups;
    }
  }
  std::vector<MeshTextureBinding> bindings = textureBindings;
  bindings.insert(bindings.end(), other.textureBindings.begin(), other.textureBindings.end());
  // The estimate is tried first; the context, which may be null, is asked only when the estimate
  // says no.
  if (EstimateAtlasFit(layout, bindings)) return 0;
  if (context != nullptr && context->Fits(layout, bindings)) return 0;
  return kMergeAtlasFull;
}

// Same course as the mesh merge, with one index list and a third slot map. It tests no limits
// itself, so CanMerge has to be asked beforehand where they matter.
void BillboardRenderable::MergeFrom(const BillboardRenderable& other, bool) {
  ReleaseMergedState(state);
  if (geometry.use_count() > 1) geometry = CopyQuadGeometry(*geometry);
  BillboardMesh& g = *geometry;
  g.buffers.Release();
  const BillboardMesh& o = *other.geometry;
  const uint32_t vertexBase = static_cast<uint32_t>(g.vertices.size());
  const uint32_t indexBase = static_cast<uint32_t>(g.indices.size());
  uint8_t groupRemap[256];
  uint8_t textureRemap[256];
  uint8_t thirdRemap[256];
  MergeSlotMap(g.groupMap, g.nextGroupSlot, o.groupMap, groupRemap);
  MergeSlotMap(g.textureMap, g.nextTextureSlot, o.textureMap, textureRemap);
  MergeSlotMap(g.thirdMap, g.nextThirdSlot, o.thirdMap, thirdRemap);
  for (uint16_t index : o.indices) g.indices.push_back(static_cast<uint16_t>(index + vertexBase));
  g.quadColours.insert(g.quadColours.end(), o.quadColours.begin(), o.quadColours.end());
  g.quadAlphas.insert(g.quadAlphas.end(), o.quadAlphas.begin(), o.quadAlphas.end());
  for (BillboardVertex v : o.vertices) {
    v.groupSlot = groupRemap[v.groupSlot];
    v.textureSlot = textureRemap[v.textureSlot];
    // The field stores twice the slot, so it is halved, renumbered and doubled again: 6 stands for
    // slot 3, and if that maps to 5 the vertex gets 10.
    v.thirdSlot2 = static_cast<uint8_t>(2 * thirdRemap[(v.thirdSlot2 / 2) & 0xFF]);
    g.vertices.push_back(v);
  }
  for (const MeshGroup& group : o.groups) {
    MeshGroup& into = GroupForSlot(g.groups, groupRemap[group.slot & 0xFF], 0);
    for (uint16_t v : group.vertices) into.vertices.push_back(static_cast<uint16_t>(v + vertexBase));
  }
  g.changed = 1;
  for (DrawRecord record : other.drawRecords) {
    record.indexRanges[0].first += static_cast<int32_t>(indexBase);
    record.indexRanges[0].end += static_cast<int32_t>(indexBase);
    record.vertexRange.first += static_cast<int32_t>(vertexBase);
    record.vertexRange.end += static_cast<int32_t>(vertexBase);
    // The second material index is kept for billboards and so has to match before two records are
    // joined.
    if (!drawRecords.empty() && ContinuesRecord(drawRecords.back(), record, true, 1)) {
      ExtendRecord(drawRecords.back(), record, 1);
    } else {
      drawRecords.push_back(record);
    }
  }
  textureBindings.insert(textureBindings.end(), other.textureBindings.begin(), other.textureBindings.end());
  materialItems.insert(materialItems.end(), other.materialItems.begin(), other.materialItems.end());
}

// ---------------------------------------------------------------- ModelAnchor

void ModelAnchor::TransformByMatrix(const Matrix& m) {
  // Kind 0 has a single point in use; the other kinds use three.
  const int count = kind != 0 ? 3 : 1;
  for (int i = 0; i < count; ++i) TransformPoint(points[i].x, points[i].y, points[i].z, m);
}

void ModelAnchor::Translate(float dx, float dy, float dz) {
  const int count = kind != 0 ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
    points[i].z += dz;
  }
}

// Turns the points about the origin, as the renderables do, so anchors keep their place relative
// to the geometry when both are given the same rotation.
void ModelAnchor::Rotate(const Quaternion& q, uint8_t) {
  const int count = kind != 0 ? 3 : 1;
  for (int i = 0; i < count; ++i) RotatePoint(points[i].x, points[i].y, points[i].z, q);
}

void ModelAnchor::RotateQuarterTurns(uint8_t turns, uint8_t) {
  // Covers the whole array whatever the kind, so points not in use turn as well. No check for 0
  // turns is needed, as TurnQuarter then changes nothing.
  for (AnchorPoint& p : points) TurnQuarter(p.x, p.z, turns);
}

}  // namespace hlx
