// MapSquareLighting and PointLightGridTextureBuilder: the point lights of a
// map square published to the shaders through one lookup texture.
//
// The texture "MapSquarePointLightGridTexture" is 256 x 128 RGBA8 texels,
// one 32-bit word each. Columns 0-127, rows 0-127 hold the index cells of the
// four levels as 64 x 64 quadrants (level 0 lower left, 1 lower right, 2
// upper left, 3 upper right; a cell is a tile of the square): up to four
// light indices 1-255 in byte order red, green, blue, alpha, 0 ending the
// list. Light L (1-127) keeps its data at columns 128-132 of row L, light
// L >= 128 at columns 192-196 of row L - 128: world x, height, world z
// (truncated), radius and colour, each word most significant byte first.
//
// Each square's PointLightIndicesBlock carries the texture, its lookup
// bounds and texture unit (key 7); a process-wide registry keyed by
// (z << 8 | x) lets the renderer find the block of a visible square. Blocks
// come from a fixed pool of 64 (the heap beyond that).
//
// The world update calls the builder on the main thread whenever it has
// gathered the lights that touch a square; texture work goes to the render
// thread when the main context records for it.
//
// The builder is a device resource (category 1) over the records it made
// that are still alive: when the GL device goes their textures are released
// (the blocks share them and bind nothing meanwhile); when it is back each
// texture is made again, in place, from the record's last image.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "lighting/blocks/UniformBlock.h"
#include "render/resources/DeviceResource.h"
#include "world/update/PointLightLists.h"

namespace hlx {

class GlTexture;

inline constexpr int32_t kPointLightGridWidth = 256;
inline constexpr int32_t kPointLightGridHeight = 128;
inline constexpr const char* kPointLightGridTextureName = "MapSquarePointLightGridTexture";

// The feature block of one square's point lights. It is not one of the
// renderer's define blocks: a draw that has POINT_LIGHTING in its key finds
// the block of the square it stands in and applies it itself.
class PointLightIndicesBlock : public UniformBlock {
 public:
  explicit PointLightIndicesBlock(int32_t unit) : textureUnit(unit) {}

  // Binds the grid at its unit as "uPointLightIndicesMap"; unless the key
  // has POINT_LIGHTING_VERTEX_DATA the level and the lookup bounds; then the
  // per-light intensities as "uPointLightData" (none when there are none;
  // an array only when it differs from the one the program holds).
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  // A lost device takes the grid texture with it.
  void ReleaseDeviceObjects() override { texture.reset(); }
  // Whether a draw standing in the square has lights to take from it.
  bool HoldsLights() const { return texture != nullptr && intensities.size() > 1; }

  int32_t textureUnit = -1;  // texture key 7
  std::shared_ptr<GlTexture> texture;
  // Lookup bounds in world units: minimum x, minimum z, maximum x, maximum z.
  float bounds[4] = {0, 0, 0, 0};
  int32_t level = 0;  // the floor level the draw looks up, set by every draw before Apply
  // Indexed by light number: entry 0 stands for no light and stays 0. The
  // scene view copies the square's animated factors in every frame.
  std::vector<float> intensities;
  // The square's lights the main camera saw at the last gathering: world
  // position x, y, z and the light's range.
  std::vector<std::array<float, 4>> visibleLights;
};

// The square's record: the grid texture, its block and the held lights.
struct MapSquareLighting : PointLightGrid {
  // A square whose lights go (its node torn down, or its lights started
  // again for a new region layout) takes its block out of the registry, so
  // nothing draws the old lights from a texture no device reset remakes.
  ~MapSquareLighting() override;
  std::shared_ptr<GlTexture> texture;
  SharedRef<PointLightIndicesBlock> block;
  int32_t registryKey = -1;    // where the block is published, once built
  std::vector<uint8_t> image;  // the last image uploaded (256 x 128 texels, 4 bytes each)
};

// The registry of squares' blocks, key (z << 8 | x). Main thread. An entry
// may hold the empty reference: the square was asked for before its grid
// was built.
std::map<int32_t, SharedRef<PointLightIndicesBlock>>& PointLightBlockRegistry();

// The key of the square holding a world position: x | z << 8, both square
// coordinates truncated towards zero (x is not masked).
int32_t PointLightBlockKey(float x, float z);
// The block of the square holding a world position, or the empty reference
// (nothing is inserted).
const SharedRef<PointLightIndicesBlock>& FindPointLightBlock(const float position[3]);

// The 256 x 128 RGBA texels of a square's grid from its lights: entry k of
// `lights` is light k + 1; entries from `ownCount` on are borrowed from the
// neighbour square whose tile offset is offsets[k - ownCount].
std::vector<uint8_t> BuildPointLightGridImage(int32_t squareX, int32_t squareZ,
                                               const std::vector<const PointLight*>& lights, size_t ownCount,
                                               const std::vector<std::pair<int32_t, int32_t>>& offsets);

class PointLightGridTextureBuilder : public PointLightGridBuilder, public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  explicit PointLightGridTextureBuilder(SceneBlockHost& host) : DeviceResource(kDeviceCategory), host_(host) {}
  // The blocks it entered in the process-wide registry leave it: a later
  // world (another client of the process) must find its own squares' blocks
  // there, not this one's, whose textures went with this renderer.
  ~PointLightGridTextureBuilder() override;

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  void BuildMapSquarePointLightGrid(MapSquarePointLights& lights, SharedRef<PointLightGrid>& grid, int32_t squareX,
                                    int32_t squareY, const PointLightNodeList& allList,
                                    const PointLightNodeList& ownList, PointLightNodeList& incomingList,
                                    const std::vector<std::pair<int32_t, int32_t>>& offsets) override;

 private:
  SceneBlockHost& host_;
  std::vector<WeakRef<MapSquareLighting>> records_;  // the records made, while alive
};

}  // namespace hlx
