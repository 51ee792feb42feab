// BuildQuadIndices: the 16-bit index list of `count` quads, two triangles
// each, from which the particle batches and the 2-D renderer make their quad
// index buffers. The quads' four corners follow each other in the vertex
// buffer; a quad at base vertex v = 4i takes v+2, v+1, v, v+3, v+2, v.
//
// The count is limited to the quads whose indices fit in 16 bits (16,384), so
// no index wraps past 65535. Plain function; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

inline constexpr uint32_t kMaxIndexedQuads = 16384;
// Replaces `out` with the indices of min(count, kMaxIndexedQuads) quads.
void BuildQuadIndices(uint32_t count, std::vector<uint16_t>& out);

}  // namespace hlx
