// Writes model files for the tests from the file layout: little-endian
// records, big-endian texture coordinates. Test-side only.
#pragma once

#include <cstdint>
#include <array>
#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"

namespace hlx::test {

// Turns plain spec structs into the bytes of a model file. A test fills the public vectors of
// ModelFileWriter, then calls Bytes() for the raw file or Buffer() for a rewound ByteBuffer.
// Bytes() writes a header with the record counts, then meshes, billboards, triples and points in
// that order. Nothing checks that the fields of a spec agree with each other, so a test can also
// produce inconsistent files.
struct MeshSpec {
  uint32_t flags = 0;
  uint8_t drawByte = 0;
  uint16_t material = 0;
  uint16_t faces = 0;
  std::vector<uint16_t> colours;
  std::vector<uint8_t> alphas;
  std::vector<uint16_t> textures;
  std::vector<std::vector<uint16_t>> lists;
  int32_t forcedCount = -1;  // written as list 0's count instead of its size
  std::vector<std::array<int16_t, 3>> positions;
  std::vector<std::array<uint8_t, 2>> uvBytes;  // the two bytes of u as they lie in the file
  std::vector<uint16_t> groups;
};

struct QuadSpec {
  float centre[3] = {0, 0, 0};
  float a = 1.0f;
  float b = 1.0f;
  uint16_t colour = 0;
  uint8_t alpha = 255;
  uint16_t texture = 0xFFFF;
  uint16_t group = 0xFFFF;
  uint16_t third = 0xFFFF;
  int8_t value = 0;
};

struct BillboardSpec {
  uint8_t drawByte = 0;
  uint16_t material = 0;
  uint16_t material2 = 0;
  std::vector<QuadSpec> quads;
};

// Serves both anchor lists: a triple writes all three points and values, while an entry of
// `points` writes only points[0] and values[0] and ignores the rest.
struct AnchorSpec {
  uint16_t id = 0;
  float points[3][3] = {};
  int16_t values[3] = {};
};

class ModelFileWriter {
 public:
  std::vector<MeshSpec> meshes;
  std::vector<BillboardSpec> billboards;
  std::vector<AnchorSpec> triples;
  std::vector<AnchorSpec> points;

  // The file in a buffer read from its start, as the model decoder takes it.
  ByteBuffer Buffer() const {
    const std::vector<uint8_t> bytes = Bytes();
    ByteBuffer buffer;
    buffer.Resize(bytes.size());
    buffer.SetPosition(0);
    buffer.WriteBytes(bytes.data(), bytes.size());
    // Rewound after writing, so that reading starts at byte 0.
    buffer.SetPosition(0);
    return buffer;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = {0, 0, 0};
    U16(out, static_cast<uint16_t>(meshes.size()));
    // These counts take one byte each, so 256 billboards would be announced as 0 although all
    // their records still follow.
    out.push_back(static_cast<uint8_t>(billboards.size()));
    out.push_back(static_cast<uint8_t>(triples.size()));
    out.push_back(static_cast<uint8_t>(points.size()));
    for (const MeshSpec& m : meshes) {
      U32(out, m.flags);
      out.push_back(m.drawByte);
      U16(out, m.material);
      U16(out, m.faces);
      // Flag bits 1, 2, 4 and 8 decide whether colours, alphas, textures and groups are written.
      // No count precedes these arrays, so a wrong length shifts everything after it.
      if (m.flags & 1) for (uint16_t c : m.colours) U16(out, c);
      if (m.flags & 2) for (uint8_t a : m.alphas) out.push_back(a);
      if (m.flags & 4) for (uint16_t t : m.textures) U16(out, t);
      out.push_back(static_cast<uint8_t>(m.lists.size()));
      for (size_t i = 0; i < m.lists.size(); ++i) {
        // Only the count is forced; the indices are still written in full. With a forcedCount of 5
        // and three indices, a reader that trusts the count takes the next four bytes as indices
        // too.
        U16(out, i == 0 && m.forcedCount >= 0 ? static_cast<uint16_t>(m.forcedCount) : static_cast<uint16_t>(m.lists[i].size()));
        for (uint16_t index : m.lists[i]) U16(out, index);
      }
      U16(out, static_cast<uint16_t>(m.positions.size()));
      // A mesh without positions ends after its zero count: no per-vertex data follows, and no
      // groups either, even with flag 8 set.
      if (m.positions.empty()) continue;
      for (const auto& p : m.positions) for (int16_t c : p) U16(out, static_cast<uint16_t>(c));
      for (size_t v = 0; v < m.positions.size(); ++v) { out.push_back(0); out.push_back(127); out.push_back(0); }
      for (size_t v = 0; v < m.positions.size(); ++v) { out.push_back(127); out.push_back(0); out.push_back(0); out.push_back(127); }
      for (size_t v = 0; v < m.positions.size(); ++v) {
        // Vertices beyond the end of uvBytes get a zero u. The second pair of bytes is zero for
        // each vertex.
        if (v < m.uvBytes.size()) {
          out.push_back(m.uvBytes[v][0]);
          out.push_back(m.uvBytes[v][1]);
        } else {
          out.push_back(0);
          out.push_back(0);
        }
        out.push_back(0);
        out.push_back(0);
      }
      if (m.flags & 8) for (uint16_t g : m.groups) U16(out, g);
    }
    for (const BillboardSpec& b : billboards) {
      out.push_back(b.drawByte);
      U16(out, b.material);
      U16(out, b.material2);
      U16(out, static_cast<uint16_t>(b.quads.size()));
      // Each quad takes 30 bytes: 20 for the five floats, then 10 for the remaining fields.
      for (const QuadSpec& q : b.quads) {
        for (float c : q.centre) F32(out, c);
        F32(out, q.a);
        F32(out, q.b);
        U16(out, q.colour);
        out.push_back(q.alpha);
        U16(out, q.texture);
        U16(out, q.group);
        U16(out, q.third);
        out.push_back(static_cast<uint8_t>(q.value));
      }
    }
    for (const AnchorSpec& a : triples) {
      U16(out, a.id);
      for (int i = 0; i < 3; ++i) {
        for (float c : a.points[i]) F32(out, c);
        U16(out, static_cast<uint16_t>(a.values[i]));
      }
    }
    for (const AnchorSpec& a : points) {
      U16(out, a.id);
      for (float c : a.points[0]) F32(out, c);
      U16(out, static_cast<uint16_t>(a.values[0]));
    }
    return out;
  }

  static void Fill(ByteBuffer& buffer, const std::vector<uint8_t>& bytes) {
    buffer.Resize(bytes.size());
    buffer.SetPosition(0);
    buffer.WriteBytes(bytes.data(), bytes.size());
    buffer.SetPosition(0);
  }

 private:
  // Shifts fix the byte order whatever the host's own is: 0x1234 becomes 34 12.
  static void U16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  static void F32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is written as
    // 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    U32(out, bits);
  }
};

// A mesh of `faces` triangles over three vertices at the origin.
inline MeshSpec SimpleMesh(uint16_t faces, uint32_t flags = 0) {
  MeshSpec m;
  m.flags = flags;
  m.faces = faces;
  m.lists.push_back({});
  // Each face repeats the same triangle 0, 1, 2. Up to 21845 faces fit, since their 65535 indices
  // are the most the 16-bit list count can hold.
  for (uint16_t f = 0; f < faces; ++f) {
    m.lists[0].push_back(0);
    m.lists[0].push_back(1);
    m.lists[0].push_back(2);
  }
  m.positions = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  // Filled whatever the flags are, but written only with bits 1 and 2. Textures and groups stay
  // empty, so a caller that passes bit 4 or 8 has to fill them.
  m.colours.assign(faces, 0);
  m.alphas.assign(faces, 255);
  return m;
}

}  // namespace hlx::test
