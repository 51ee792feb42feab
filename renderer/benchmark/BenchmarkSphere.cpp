/*
 * Builds a unit sphere as raw vertices and a triangle list in arrays the caller owns. Vertex 0 is
 * the north pole, the rings follow from north to south, and the last vertex is the south pole. The
 * position and index generators share no data: they match only because both number ring vertices
 * through RingVertex, so a change of order has to be made there.
 */
#include "renderer/benchmark/BenchmarkSphere.h"

#include <cmath>
#include <cstring>

namespace hlx {

namespace {

constexpr float kRingStep = 0.05235988f;   // 3 degrees
constexpr float kSliceStep = 0.10471976f;  // 6 degrees

void WriteVertex(uint8_t* positions, uint8_t* second, uint64_t offset, float x, float y, float z) {
  if (positions != nullptr) {
    const float p[3] = {x, y, z};
    std::memcpy(positions + offset, p, sizeof p);
  }
  if (second != nullptr) {
    const float length = std::sqrt(x * x + y * y + z * z);
    float s[2] = {0.5f, 0.5f};
    if (length > 0.0f) {
      s[0] = (x / length + 1.0f) * 0.5f;
      s[1] = (y / length + 1.0f) * 0.5f;
    }
    std::memcpy(second + offset, s, sizeof s);
  }
}

// Rings count from 1, since vertex 0 is the pole; ring 0 would wrap the unsigned subtraction. The
// modulo closes each ring: RingVertex(1, 60) is 1 again, the same as slice 0, so index loops may
// ask for k + 1 and k + 2.
uint32_t RingVertex(uint32_t ring, uint32_t slice) { return 1 + kSphereSlices * (ring - 1) + slice % kSphereSlices; }

}  // namespace

void GenerateSpherePositions(void* positions, void* second, uint32_t stride) {
  auto* p = static_cast<uint8_t*>(positions);
  auto* s = static_cast<uint8_t*>(second);
  if (p == nullptr && s == nullptr) return;
  // The poles' second attribute is fixed rather than derived.
  if (p != nullptr) WriteVertex(p, nullptr, 0, 0.0f, 1.0f, 0.0f);
  if (s != nullptr) {
    const float north[2] = {0.5f, 1.0f};
    std::memcpy(s, north, sizeof north);
  }
  for (uint32_t ring = 1; ring <= kSphereRings; ++ring) {
    const float theta = static_cast<float>(ring) * kRingStep;
    for (uint32_t slice = 0; slice < kSphereSlices; ++slice) {
      const float phi = static_cast<float>(slice) * kSliceStep;
      const uint64_t offset = uint64_t{RingVertex(ring, slice)} * stride;
      WriteVertex(p, s, offset, std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    }
  }
  const uint64_t last = uint64_t{kSphereVertexCount - 1} * stride;
  if (p != nullptr) WriteVertex(p, nullptr, last, 0.0f, -1.0f, 0.0f);
  if (s != nullptr) {
    const float south[2] = {0.5f, 0.0f};
    std::memcpy(s + last, south, sizeof south);
  }
}

void GenerateSphereIndices(uint32_t* indices) {
  if (indices == nullptr) return;
  uint32_t* out = indices;
  auto triangle = [&out](uint32_t a, uint32_t b, uint32_t c) {
    *out++ = a;
    *out++ = b;
    *out++ = c;
  };
  for (uint32_t k = 0; k < kSphereSlices; ++k) triangle(0, RingVertex(1, k + 1), RingVertex(1, k));
  for (uint32_t ring = 1; ring < kSphereRings; ++ring) {
    for (uint32_t k = 0; k < kSphereSlices; ++k) {
      const uint32_t a = RingVertex(ring, k);
      const uint32_t b = RingVertex(ring, k + 1);
      const uint32_t c = RingVertex(ring + 1, k + 1);
      const uint32_t d = RingVertex(ring + 1, k);
      triangle(a, b, c);
      triangle(a, c, d);
    }
  }
  const uint32_t south = kSphereVertexCount - 1;
  for (uint32_t k = 0; k < kSphereSlices; ++k) {
    // Starting at k + 1 only shifts where the cap begins; the wrap still covers all 60 edges. The
    // ring corners run the other way round than in the north cap, which keeps the winding equal
    // seen from outside.
    triangle(south, RingVertex(kSphereRings, k + 1), RingVertex(kSphereRings, k + 2));
  }
}

void ClearVertices(void* vertices, uint32_t count) {
  if (vertices == nullptr) return;
  std::memset(vertices, 0, uint64_t{count} * kSphereClearStride);
}

}  // namespace hlx
