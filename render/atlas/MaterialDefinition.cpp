/*
 * Holds the process-wide texturing mode and material flags, and works out which textures a
 * material keeps. ResolveMaterialTextures takes the mode as an argument and doesn't read the
 * stored one.
 */
#include "render/atlas/MaterialDefinition.h"

#include <atomic>

namespace hlx {
namespace {

std::atomic<int32_t> texturingMode{1};
// Bits 0, 1 and 2: the first, second and third flag, set together.
std::atomic<uint32_t> materialFlags{0};

}  // namespace

int32_t GetTexturingMode() { return texturingMode.load(std::memory_order_relaxed); }
void SetTexturingMode(int32_t mode) { texturingMode.store(mode, std::memory_order_relaxed); }

// One load supplies all three flags, so a reader never sees a mix of two SetMaterialFlags calls.
MaterialFlags GetMaterialFlags() {
  const uint32_t bits = materialFlags.load(std::memory_order_relaxed);
  return MaterialFlags{(bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0};
}

void SetMaterialFlags(const MaterialFlags& flags) {
  const uint32_t bits = (flags.first ? 1u : 0u) | (flags.second ? 2u : 0u) | (flags.third ? 4u : 0u);
  materialFlags.store(bits, std::memory_order_relaxed);
}

void ResolveMaterialTextures(const MaterialDefinition& definition, int32_t mode, int32_t ids[3], int32_t sizes[3]) {
  for (int32_t t = 0; t < 3; ++t) {
    ids[t] = -1;
    sizes[t] = 0;
  }
  const bool reduce = mode == 0 && !definition.keepAllTextures;
  // The outputs are already cleared here, so a reduced material with typeKey 0 ends up with no
  // textures.
  if (reduce && definition.typeKey == 0) return;
  if (definition.params.threeTexture) {
    // Positions are judged separately and keep their index: ids {5, -1, 9} with positive sizes
    // leave only position 1 empty. Reduction drops nothing further here.
    for (int32_t t = 0; t < 3; ++t) {
      if (definition.textureIds[t] < 0 || definition.textureSizes[t] <= 0) continue;
      ids[t] = definition.textureIds[t];
      sizes[t] = definition.textureSizes[t];
    }
    return;
  }
  if (definition.hasTexture0 && definition.texture0 >= 0) {
    ids[0] = definition.texture0;
    sizes[0] = definition.textureSize;
  }
  if (!reduce && (definition.hasTexture1 || definition.hasTexture1Alt) && definition.texture1 >= 0) {
    ids[1] = definition.texture1;
    sizes[1] = definition.textureSize;
  }
}

}  // namespace hlx
