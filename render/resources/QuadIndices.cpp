/*
 * Appends six indices per quad, with both triangles sharing corners v and v + 2.
 */
#include "render/resources/QuadIndices.h"

#include <algorithm>

namespace hlx {

void BuildQuadIndices(uint32_t count, std::vector<uint16_t>& out) {
  // The last permitted quad, i = 16383, has v = 65532, so its highest index is 65535.
  const uint32_t quads = std::min(count, kMaxIndexedQuads);
  out.clear();
  out.reserve(static_cast<size_t>(quads) * 6);
  for (uint32_t i = 0; i < quads; ++i) {
    const uint32_t v = i * 4;
    const uint16_t indices[6] = {static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v),
                                 static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v)};
    out.insert(out.end(), indices, indices + 6);
  }
}

}  // namespace hlx
