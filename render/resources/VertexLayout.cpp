/*
 * Turns a list of vertex attributes into a layout with byte offsets, strides per stream and a
 * 32-bit key, and files layouts in a registry sorted by that key. Attribute hashes are made first,
 * at Init, and SetAttributes folds them together with the computed placement, so the key must be
 * final before a layout is registered. Two tables indexed by the same format number describe the
 * formats and their sizes. Ready-made attribute lists for several vertex shapes are built once, on
 * first request.
 */
#include "render/resources/VertexLayout.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderInputNames.h"

namespace hlx {

// The row number is the format number, so the rows must stay in step with kVertexFormatBytes and
// with the numbers used in the static lists below: 2 is three floats, 12 bytes, and 17 is one
// unsigned short, 2 bytes.
const VertexAttributeFormat VertexAttributeFormatTable[kVertexFormatCount] = {
    {GL_FLOAT, 1, GL_FLOAT},
    {GL_FLOAT, 2, GL_FLOAT_VEC2},
    {GL_FLOAT, 3, GL_FLOAT_VEC3},
    {GL_FLOAT, 4, GL_FLOAT_VEC4},
    {GL_UNSIGNED_INT, 1, GL_FLOAT},
    {GL_BYTE, 1, GL_FLOAT},
    {GL_BYTE, 2, GL_FLOAT_VEC2},
    {GL_BYTE, 3, GL_FLOAT_VEC3},
    {GL_BYTE, 4, GL_FLOAT_VEC4},
    {GL_UNSIGNED_BYTE, 1, GL_FLOAT},
    {GL_UNSIGNED_BYTE, 2, GL_FLOAT_VEC2},
    {GL_UNSIGNED_BYTE, 3, GL_FLOAT_VEC3},
    {GL_UNSIGNED_BYTE, 4, GL_FLOAT_VEC4},
    {GL_SHORT, 1, GL_FLOAT},
    {GL_SHORT, 2, GL_FLOAT_VEC2},
    {GL_SHORT, 3, GL_FLOAT_VEC3},
    {GL_SHORT, 4, GL_FLOAT_VEC4},
    {GL_UNSIGNED_SHORT, 1, GL_FLOAT},
    {GL_UNSIGNED_SHORT, 2, GL_FLOAT_VEC2},
    {GL_UNSIGNED_SHORT, 3, GL_FLOAT_VEC3},
    {GL_UNSIGNED_SHORT, 4, GL_FLOAT_VEC4},
    {GL_UNSIGNED_BYTE, 4, GL_FLOAT_VEC4},
    {GL_SHORT, 2, GL_FLOAT_VEC2},
    {GL_SHORT, 4, GL_FLOAT_VEC4},
    {GL_UNSIGNED_SHORT, 2, GL_FLOAT_VEC2},
    {GL_UNSIGNED_SHORT, 4, GL_FLOAT_VEC4},
    {GL_HALF_FLOAT, 2, GL_FLOAT_VEC2},
    {GL_HALF_FLOAT, 4, GL_FLOAT_VEC4},
    {GL_FLOAT, 9, GL_FLOAT_MAT3},
    {GL_FLOAT, 16, GL_FLOAT_MAT4},
    {GL_UNSIGNED_INT, 1, GL_UNSIGNED_INT},
    {GL_UNSIGNED_INT, 2, GL_UNSIGNED_INT_VEC2},
    {GL_UNSIGNED_INT, 3, GL_UNSIGNED_INT_VEC3},
    {GL_UNSIGNED_INT, 4, GL_UNSIGNED_INT_VEC4},
};

const uint32_t kVertexFormatBytes[kVertexFormatCount] = {4, 8, 12, 16, 4, 1, 2, 3, 4, 1, 2, 3,  4,  2,  4,  6, 8,
                                                         2, 4, 6,  8,  4, 4, 8, 4, 8, 4, 8, 36, 64, 4, 8, 12, 16};

uint32_t VertexAttribute::HashName(const char* name) {
  uint32_t n = 0;
  if (name == nullptr) return n;
  // Going through int8_t extends the sign whether or not plain char is signed, so the value fed in
  // does not depend on the platform: byte 0xE9 enters as 0xFFFFFFE9.
  for (const char* p = name; *p != '\0'; ++p) n = HashCombine32(n, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p))));
  return n;
}

void VertexAttribute::Init(VertexAttribute& entry, int32_t stream, const char* name, uint32_t format,
                           uint8_t normalised, uint32_t usage, int32_t offset) {
  entry.stream = stream;
  // Only the pointer is kept, so the text must outlive the entry.
  entry.name = name;
  entry.format = format;
  entry.normalised = normalised;
  entry.usage = usage;
  entry.offset = offset;
  uint32_t h = HashCombine32(0, static_cast<uint32_t>(stream));
  h = HashCombine32(h, HashName(name));
  h = HashCombine32(h, format);
  h = HashCombine32(h, normalised);
  h = HashCombine32(h, usage);
  h = HashCombine32(h, static_cast<uint32_t>(offset));
  entry.hash = h;
}

VertexLayout::VertexLayout() : backendId(GetBackendId()) {}

VertexLayout::~VertexLayout() { MarkForRecordedCommands(); }

void VertexLayout::MarkForRecordedCommands() {
  // The layout is marked only if it is tracked, the main context is deferred and the caller is on
  // a thread other than the owning one. The destructor also comes through here, possibly after the
  // device has gone, hence the null tests.
  if (!tracked) return;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main != nullptr && main->IsDeferred() && !main->OnOwningThread()) RenderContext::MarkInUse(this);
}

void VertexLayout::Clear() {
  MarkForRecordedCommands();
  // The whole array is zeroed because SetAttributes restarts only the streams it meets, while
  // SameContent compares every stride; a leftover one would make equal layouts differ.
  std::memset(strides, 0, sizeof strides);
  streamCount = 0;
  key = 0;
}

// Packs the attributes in list order, taking each size from the format and not from the entry's
// own offset. Formats 2, 1 and 3 on stream 0 get offsets 0, 12 and 20, a stride of 36 and a
// streamCount of 1. The list must not point into this layout's own attributes, which assign
// replaces.
void VertexLayout::SetAttributes(const VertexAttribute* list, size_t count) {
  attributes.assign(list, list + count);
  offsets.assign(count, 0);
  streamCount = 0;
  int32_t previous = -1;
  for (size_t i = 0; i < count; ++i) {
    VertexAttribute& entry = attributes[i];
    // A stream outside 0..7 would index past the strides, and a ninth run
    // past what the draw path binds: such an entry joins the current run
    // (stream 0 when it is the first).
    const bool outside = entry.stream < 0 || entry.stream >= static_cast<int32_t>(kVertexStreams);
    const bool ninthRun = entry.stream != previous && streamCount == static_cast<int32_t>(kVertexStreams);
    if (outside || ninthRun) entry.stream = previous >= 0 ? previous : 0;
    if (entry.stream != previous) {
      strides[entry.stream] = 0;
      streamCount += 1;
    }
    offsets[i] = strides[entry.stream];
    strides[entry.stream] += entry.format < kVertexFormatCount ? kVertexFormatBytes[entry.format] : 0;
    previous = entry.stream;
  }
  uint32_t k = HashCombine32(0, static_cast<uint32_t>(count));
  for (const VertexAttribute& entry : attributes) k = HashCombine32(k, entry.hash);
  for (uint32_t offset : offsets) k = HashCombine32(k, offset);
  k = HashCombine32(k, static_cast<uint32_t>(streamCount));
  for (int32_t s = 0; s < streamCount; ++s) k = HashCombine32(k, strides[s]);
  key = k;
}

// Compares the fields rather than the keys, since two different layouts can share a 32-bit key.
// The usage and the attribute's own offset take no part.
bool VertexLayout::SameContent(const VertexLayout& a, const VertexLayout& b) {
  if (a.attributes.size() != b.attributes.size() || a.streamCount != b.streamCount) return false;
  if (a.offsets != b.offsets || std::memcmp(a.strides, b.strides, sizeof a.strides) != 0) return false;
  for (size_t i = 0; i < a.attributes.size(); ++i) {
    const VertexAttribute& x = a.attributes[i];
    const VertexAttribute& y = b.attributes[i];
    const bool sameName =
        (x.name == nullptr || y.name == nullptr) ? x.name == y.name : std::strcmp(x.name, y.name) == 0;
    if (!sameName || x.format != y.format || x.stream != y.stream || x.normalised != y.normalised) return false;
  }
  return true;
}

VertexLayoutRegistry& VertexLayoutRegistry::Instance() {
  static VertexLayoutRegistry registry;
  return registry;
}

// Stores the address, so the layout must stay alive and keep its key while registered. The first
// layout of a key stays; a later one with the same key only fills an entry whose pointer is null.
void VertexLayoutRegistry::Register(const VertexLayout& layout) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), layout.key,
                             [](const Entry& entry, uint32_t key) { return entry.key < key; });
  if (it != entries_.end() && it->key == layout.key) {
    if (it->layout == nullptr) it->layout = &layout;
    return;
  }
  entries_.insert(it, Entry{layout.key, &layout});
}

void VertexLayoutRegistry::Unregister(const VertexLayout& layout) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), layout.key,
                             [](const Entry& entry, uint32_t key) { return entry.key < key; });
  if (it != entries_.end() && it->key == layout.key && it->layout != nullptr) entries_.erase(it);
}

const VertexLayout* VertexLayoutRegistry::Find(uint32_t key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, uint32_t k) { return entry.key < k; });
  return it != entries_.end() && it->key == key ? it->layout : nullptr;
}

namespace {

VertexAttribute Attribute(const char* name, uint32_t format, uint32_t usage) {
  VertexAttribute entry;
  VertexAttribute::Init(entry, 0, name, format, 0, usage, 0);
  return entry;
}

StaticVertexLists BuildStaticLists() {
  StaticVertexLists lists;
  const VertexAttribute pos = Attribute("aPos", 2, kSemanticPosition);
  const VertexAttribute texCoord = Attribute("aTexCoord", 1, kSemanticTexCoord);
  const VertexAttribute colour = Attribute("aColour", 3, kSemanticColour);
  lists.cascadeIndex[0] = pos;
  lists.cascadeIndex[1] = Attribute("aCascadeIndex", 17, kSemanticGeneric);
  // Passed through SetAttributes, this entry sits at offset 14 and brings the stride to 12 + 2 + 2
  // = 16; without it the stride would be 14.
  lists.cascadeIndex[2] = Attribute("aDummy0", 17, kSemanticDisabled);
  lists.positionTexCoord[0] = pos;
  lists.positionTexCoord[1] = texCoord;
  lists.texCoord[0] = texCoord;
  lists.positionColour[0] = pos;
  lists.positionColour[1] = colour;
  lists.positionTexCoordColour[0] = pos;
  lists.positionTexCoordColour[1] = texCoord;
  lists.positionTexCoordColour[2] = colour;
  lists.fourTextureSets[0] = pos;
  lists.fourTextureSets[1] = Attribute("aTexCoord0", 1, kSemanticTexCoord);
  lists.fourTextureSets[2] = Attribute("aTexCoord1", 1, kSemanticTexCoord);
  lists.fourTextureSets[3] = Attribute("aTexCoord2", 1, kSemanticTexCoord);
  lists.fourTextureSets[4] = Attribute("aTexCoord3", 1, kSemanticTexCoord);
  // The 12-byte position and four 8-byte texture coordinates come first, so SetAttributes places
  // the weights at 44 and the colour at 60, for a stride of 76.
  lists.fourTextureSets[5] = Attribute("aTexBlendWeights", 3, kSemanticGeneric);
  lists.fourTextureSets[6] = colour;
  return lists;
}

}  // namespace

const StaticVertexLists& GetStaticVertexLists() {
  // Built on the first call, and the language makes that initialisation thread-safe. The names in
  // the lists are string literals, so their pointers stay valid for the whole run.
  static const StaticVertexLists lists = BuildStaticLists();
  return lists;
}

}  // namespace hlx
