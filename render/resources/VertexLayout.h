// VertexFormat, VertexAttributeFormatTable, VertexAttribute, VertexLayout and
// VertexLayoutRegistry: how the vertices of a mesh lie in up to eight
// vertex-buffer streams, and the constant table that turns the 34 vertex
// formats into GL component types.
//
// A layout owns its attribute and offset arrays; the attribute names it
// points to are constant texts it does not own (usually those of the shader
// input name records). SetAttributes packs attributes without padding: an
// offset is the sum of the sizes of the earlier attributes of the same stream
// run, and a stream listed again after another starts a new run with its
// stride restarting at 0 (at most 8 runs; further runs are ignored). The
// 32-bit key hashes the whole content, so equal lists give equal keys.
//
// Threads: a layout is filled on the main thread; one that a program or a draw
// uses must not be refilled while the render thread may read it. Destroying
// or clearing a tracked layout off the render thread of a deferred context
// marks it in use so the commands already recorded finish first. The registry
// takes no lock (main thread only) and never owns a layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

inline constexpr uint32_t kVertexFormatCount = 34;
inline constexpr uint32_t kVertexStreams = 8;
inline constexpr uint32_t kSemanticDisabled = 15;  // the attribute keeps its bytes; its array is off

// GL description of one vertex format: component type, component count and
// the attribute's GLSL type.
struct VertexAttributeFormat {
  uint32_t componentType;
  uint32_t componentCount;
  uint32_t shaderType;
};

// Indexed by format id 0..33; callers pass valid ids.
extern const VertexAttributeFormat VertexAttributeFormatTable[kVertexFormatCount];
// Byte size of one value of each format.
extern const uint32_t kVertexFormatBytes[kVertexFormatCount];

// The step that folds one value into a 32-bit compound key.
constexpr uint32_t HashCombine32(uint32_t h, uint32_t v) {
  return h ^ (v + 0x9E3779B9u + (h << 6) + (h >> 2));
}

// One attribute of a vertex layout. The hash folds in all six values, the
// stream and the offset included, so two records that feed the same input
// from another stream or another place in the vertex never share a key. It is
// computed by Init only: changing a field afterwards leaves it as it was.
struct VertexAttribute {
  int32_t stream = 0;  // 0..7 in the layouts; -1: no stream
  const char* name = nullptr;  // not owned
  uint32_t format = 0;
  uint8_t normalised = 0;
  uint32_t usage = 0;  // usage code; kSemanticDisabled keeps the bytes with the array off
  int32_t offset = 0;  // byte offset as given; the layouts pass 0 and keep their own offsets
  uint32_t hash = 0;

  static void Init(VertexAttribute& entry, int32_t stream, const char* name, uint32_t format, uint8_t normalised,
                   uint32_t usage, int32_t offset);
  // The name's share of the hash: each byte, taken as signed, folded in.
  static uint32_t HashName(const char* name);
};

struct VertexLayout {
  uint64_t backendId = 2;
  bool tracked = true;
  std::vector<VertexAttribute> attributes;  // in location order
  std::vector<uint32_t> offsets;            // per attribute, inside a vertex of its stream
  uint32_t strides[kVertexStreams] = {0, 0, 0, 0, 0, 0, 0, 0};
  int32_t streamCount = 0;
  uint32_t key = 0;

  VertexLayout();
  ~VertexLayout();
  VertexLayout(const VertexLayout&) = default;
  VertexLayout& operator=(const VertexLayout&) = default;

  size_t AttributeCount() const { return attributes.size(); }
  // Copies the list and computes offsets, strides, stream count and key.
  void SetAttributes(const VertexAttribute* list, size_t count);
  template <size_t N>
  void SetAttributes(const VertexAttribute (&list)[N]) {
    SetAttributes(list, N);
  }
  // Strides, stream count and key to 0; the arrays stay.
  void Clear();
  // Same attribute count, names, formats, offsets, stream count and strides.
  static bool SameContent(const VertexLayout& a, const VertexLayout& b);

 private:
  void MarkForRecordedCommands();
};

class VertexLayoutRegistry {
 public:
  // The process-wide registry (created on first use, destroyed at exit).
  static VertexLayoutRegistry& Instance();
  VertexLayoutRegistry() { entries_.reserve(16); }

  // The first layout registered under a key stays.
  void Register(const VertexLayout& layout);
  // Removes the entry of the layout's key, whichever layout holds it.
  void Unregister(const VertexLayout& layout);
  const VertexLayout* Find(uint32_t key) const;
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t key;
    const VertexLayout* layout;
  };
  std::vector<Entry> entries_;  // sorted by key
};

// The start-up attribute lists of the screen-space, primitive and shadow
// programs (stream 0, not normalised).
struct StaticVertexLists {
  VertexAttribute cascadeIndex[3];
  VertexAttribute positionTexCoord[2];
  VertexAttribute texCoord[1];
  VertexAttribute positionColour[2];
  VertexAttribute positionTexCoordColour[3];
  VertexAttribute fourTextureSets[7];
};
const StaticVertexLists& GetStaticVertexLists();

}  // namespace hlx
