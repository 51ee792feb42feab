// The generators of the terrain and water program kinds: the lit terrain,
// the terrain normals written for the screen-space passes, and water. Each writes the
// declarations the embedded terrain files expect, chosen by the requested
// effects, and ends with the file that holds `main`.
#pragma once

#include <memory>

#include "render/shaders/ShaderSource.h"

namespace hlx {

enum class TerrainWaterSourceClass {
  TerrainVertex,
  TerrainFragment,
  TerrainNormalVertex,
  TerrainNormalFragment,
  WaterVertex,
  WaterFragment,
};

std::unique_ptr<ShaderSource> MakeTerrainWaterSource(TerrainWaterSourceClass kind, const EffectMask& primary,
                                                const EffectMask& secondary);

}  // namespace hlx
