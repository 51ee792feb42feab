// The unit sphere the GPU benchmark tests draw: a north pole, 59 rings of 60
// vertices 3 degrees apart from the pole, and a south pole; 7,080 triangles.
//
// The generators write into caller-owned vertex arrays with the caller's
// stride, so each test interleaves its own further attributes: a position
// (3 floats) and, when asked for, a second attribute of 2 floats (the
// normalised position mapped into 0..1). Plain functions; any thread.
#pragma once

#include <cstdint>

namespace hlx {

inline constexpr uint32_t kSphereRings = 59;
inline constexpr uint32_t kSphereSlices = 60;
inline constexpr uint32_t kSphereVertexCount = 2 + kSphereRings * kSphereSlices;                // 3,542
inline constexpr uint32_t kSphereTriangleCount = 2 * kSphereSlices * kSphereRings;             // 7,080
inline constexpr uint32_t kSphereIndexCount = 3 * kSphereTriangleCount;                        // 21,240
inline constexpr uint32_t kSphereClearStride = 76;  // the textured test's vertex

// Writes the 3,542 vertices: the position at `positions` and the second
// attribute at `second` inside the first vertex, each advanced by `stride`
// bytes per vertex. Either destination may be null; nothing else is touched.
void GenerateSpherePositions(void* positions, void* second, uint32_t stride);
// Writes the 21,240 indices; nothing without a destination.
void GenerateSphereIndices(uint32_t* indices);
// Zeroes `count` vertices of 76 bytes.
void ClearVertices(void* vertices, uint32_t count);

}  // namespace hlx
